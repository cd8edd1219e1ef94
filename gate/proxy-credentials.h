// The credentials a proxy variable of curl's environment may hold, which no line qel-gate writes
// may show: curl repeats such a variable in some of its errors ("Unsupported proxy syntax in
// 'http://user:password@...'").
#ifndef QEL_GATE_PROXY_CREDENTIALS_H_
#define QEL_GATE_PROXY_CREDENTIALS_H_

#include <span>
#include <string>
#include <vector>

#include "pkg/env/env.h"

namespace qel::gate {

// The variables curl takes a proxy from: https_proxy, HTTPS_PROXY, http_proxy, all_proxy and
// ALL_PROXY.
inline constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy",
                                                  "all_proxy", "ALL_PROXY"};

// The user information of every proxy variable set: what comes before the last "@" (after the
// scheme's "://"), and its user and password, each as written and percent-decoded; the longest
// first, none empty, none twice.
std::vector<std::string> ProxyCredentials(const Getenv& getenv);

// `text` with every occurrence of each of `secrets`, in order, replaced by "***", unless it is
// only part of a longer word (a letter, a digit or one of "-._~" right before or after it).
std::string HideSecrets(std::string text, std::span<const std::string> secrets);

}  // namespace qel::gate

#endif  // QEL_GATE_PROXY_CREDENTIALS_H_
