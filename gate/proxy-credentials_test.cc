#include "gate/proxy-credentials.h"

#include <gtest/gtest.h>

#include <map>

namespace qel::gate {
namespace {

using Secrets = std::vector<std::string>;

Secrets Of(std::map<std::string, std::string> vars) {
  return ProxyCredentials([vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

TEST(ProxyCredentialsTest, TheUserInformationOfEveryProxyVariable) {
  EXPECT_EQ(Of({}), Secrets{});
  EXPECT_EQ(Of({{"HTTPS_PROXY", "http://127.0.0.1:3128"}, {"NO_PROXY", "a@b"}}), Secrets{});
  EXPECT_EQ(Of({{"HTTPS_PROXY", "http://qel:pr0xy@127.0.0.1:3128"}}),
            (Secrets{"qel:pr0xy", "pr0xy", "qel"}));
  // Without a scheme; the last "@" ends it, so a password may hold one; decoded too.
  EXPECT_EQ(Of({{"https_proxy", "us%65r:p@ss@[::1"}}),
            (Secrets{"us%65r:p@ss", "user:p@ss", "us%65r", "user", "p@ss"}));
  EXPECT_EQ(Of({{"ALL_PROXY", "socks5://only-user@h"}, {"http_proxy", "http://:pw@h"}}),
            (Secrets{"only-user", ":pw", "pw"}));
  EXPECT_EQ(Of({{"all_proxy", "http://a:b@h"}, {"HTTPS_PROXY", "http://a:b@h"}}),
            (Secrets{"a:b", "a", "b"}));
}

TEST(ProxyCredentialsTest, HiddenWhereverTheyShow) {
  const Secrets secrets = Of({{"HTTPS_PROXY", "http://qel:pr%30xy@[::1"}});
  EXPECT_EQ(HideSecrets("curl: (5) Unsupported proxy syntax in 'http://qel:pr%30xy@[::1'", secrets),
            "curl: (5) Unsupported proxy syntax in 'http://***@[::1'");
  EXPECT_EQ(HideSecrets("user qel, password pr0xy, again pr0xy", secrets),
            "user ***, password ***, again ***");
  EXPECT_EQ(HideSecrets("nothing here", secrets), "nothing here");
  // Not inside another word: a user "u" leaves "curl" alone, never "'u'" or "u:".
  EXPECT_EQ(HideSecrets("curl: (5) bad proxy 'http://u:p@h' for u",
                        Of({{"HTTPS_PROXY", "http://u:p@h"}})),
            "curl: (5) bad proxy 'http://***@h' for ***");
  EXPECT_EQ(HideSecrets("u:x u@y xu u_", Secrets{"u"}), "***:x ***@y xu u_");
}

}  // namespace
}  // namespace qel::gate
