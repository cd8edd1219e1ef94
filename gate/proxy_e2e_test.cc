// qel-gate through a real proxy: tinyproxy on 127.0.0.1, asking for credentials, tunnels to the
// HTTPS sandbox and to nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/gate-e2e.h"
#include "testing/lines.h"
#include "testing/proxy.h"

namespace qel::gate {
namespace {

using testutil::Occurrences;

constexpr char kUser[] = "qel-proxy-user";
constexpr char kPassword[] = "pr0xy-s3cret-7c1d";

class GateProxyE2ETest : public GateTlsE2ETest {
 protected:
  void StartBoth() {
    ASSERT_NO_FATAL_FAILURE(StartHttps({"--run-seconds", "0"}));
    Expected<testutil::Proxy> proxy = testutil::Proxy::Start(
        {.connect_ports = {sandbox_->port()}, .user = kUser, .password = kPassword});
    ASSERT_TRUE(proxy) << proxy.error().text();
    proxy_.emplace(std::move(*proxy));
  }

  // The proxy's URL with its credentials, for HTTPS_PROXY.
  std::string ProxyUrl(int port) const {
    return "http://" + std::string(kUser) + ":" + kPassword + "@127.0.0.1:" + std::to_string(port);
  }

  std::vector<std::string> Follow(const std::string& notify) const {
    std::vector<std::string> args = Target();
    args.insert(args.end(), {"--notify-id", notify, "--delay", "1", "--jitter", "0", "--timeout",
                             "3", "--cacert", ca_->cert()});
    return args;
  }

  static void ExpectNoCredentials(const testutil::RunOutput& r) {
    for (const std::string& text : {r.out, r.err}) {
      EXPECT_EQ(text.find(kUser), std::string::npos) << text;
      EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    }
  }

  std::optional<testutil::Proxy> proxy_;
};

// HTTPS_PROXY takes every request through the proxy, one CONNECT each, and the key stays inside
// the tunnel: the proxy's log never shows it. NO_PROXY=127.0.0.1 goes around it.
TEST_F(GateProxyE2ETest, HttpsProxyIsUsedAndNoProxyGoesAroundIt) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  const std::vector<std::string> launch = Launch("demo-complete", {"--cacert", ca_->cert()});
  auto through = Gate(launch, NetworkEnv({{"HTTPS_PROXY", ProxyUrl(proxy_->port())}}));
  EXPECT_EQ(through.exit_code, 0) << through.err;
  ExpectNoCredentials(through);
  const size_t tunnelled = sandbox_->log_lines().size();
  EXPECT_GE(tunnelled, 2u);  // the launch and at least one poll

  auto around = Gate(
      launch, NetworkEnv({{"HTTPS_PROXY", ProxyUrl(proxy_->port())}, {"NO_PROXY", "127.0.0.1"}}));
  EXPECT_EQ(around.exit_code, 0) << around.err;
  EXPECT_GT(sandbox_->log_lines().size(), tunnelled);

  Expected<std::string> log = proxy_->Stop();
  ASSERT_TRUE(log) << log.error().text();
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(sandbox_->port()) + " HTTP/1.1";
  EXPECT_EQ(Occurrences(*log, connect), tunnelled) << *log;
  EXPECT_EQ(log->find(kKey), std::string::npos) << *log;
}

// A proxy that is down is a transient fault: each poll is told and tried again until --timeout,
// and no line shows the credentials of HTTPS_PROXY, nor of one curl cannot even read.
TEST_F(GateProxyE2ETest, AProxyThatIsDownIsTransientAndItsCredentialsNeverShow) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  const int port = proxy_->port();
  ASSERT_TRUE(proxy_->Stop());
  auto down = Gate(Follow("n-1"), NetworkEnv({{"HTTPS_PROXY", ProxyUrl(port)}}));
  EXPECT_EQ(down.exit_code, 2) << down.err;
  const std::string refused =
      ": poll failed: curl: (7) Failed to connect to 127.0.0.1 port " + std::to_string(port);
  EXPECT_GE(Occurrences(down.err, refused), 2u) << down.err;
  EXPECT_NE(down.err.find("qel-gate: error: no poll of run n-1 reached the service within the "
                          "timeout of 3 s; the last failed: curl: (7) Failed to connect to 127.0.0.1 port " +
                          std::to_string(port)),
            std::string::npos)
      << down.err;
  ExpectNoCredentials(down);

  const std::string broken = "http://" + std::string(kUser) + ":" + kPassword + "@[::1";
  auto unreadable = Gate(Launch("demo-complete", {"--cacert", ca_->cert()}),
                         NetworkEnv({{"https_proxy", broken}}));
  EXPECT_EQ(unreadable.exit_code, 2) << unreadable.err;
  EXPECT_EQ(unreadable.err,
            "qel-gate: error: the launch failed: curl: (5) Unsupported proxy syntax in "
            "'http://***@[::1'\n");
  ExpectNoCredentials(unreadable);
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

// A proxy that refuses the tunnel will refuse it again: other credentials, or a port it does not
// tunnel to, end the gate at the first poll with what to fix, and the service hears nothing.
TEST_F(GateProxyE2ETest, AProxyThatRefusesTheTunnelEndsTheGateAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  Expected<testutil::Proxy> elsewhere = testutil::Proxy::Start({.connect_ports = {1}});
  ASSERT_TRUE(elsewhere) << elsewhere.error().text();
  struct Case {
    std::string name, proxy, line;
  } cases[] = {
      {"wrong password",
       "http://" + std::string(kUser) + ":wrong-pw@127.0.0.1:" + std::to_string(proxy_->port()),
       "qel-gate: error: the poll failed: the proxy refused its credentials (curl: (56) CONNECT "
       "tunnel failed, response 40"},
      {"a port it does not tunnel to", elsewhere->url(),
       "qel-gate: error: the poll failed: the proxy refused to reach the service (curl: (56) "
       "CONNECT tunnel failed, response 403); ask for the service's host to be allowed through "
       "the proxy, or set NO_PROXY to reach it directly\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Gate(Follow("n-1"), NetworkEnv({{"HTTPS_PROXY", c.proxy}}));
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_EQ(Occurrences(r.err, "curl: (56)"), 1u) << r.err;  // not tried again
    ExpectNoCredentials(r);
  }
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

}  // namespace
}  // namespace qel::gate
