// One HTTP request as the sandbox received it, and the answer it gives.
#ifndef QEL_SANDBOX_REQUEST_H_
#define QEL_SANDBOX_REQUEST_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::sandbox {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method{};  // "POST", "GET", ...
  std::string target{};  // the request target exactly as sent: path, then "?" and the query
  Pairs headers{};     // names as sent; values as the HTTP layer delivers them (see http-server.h)
  std::string body{};  // raw bytes
};

// The request target split into its parts.
struct Target {
  std::string path{};  // before the first "?", percent-decoded
  Pairs query{};       // the "&"-separated items after it, in order, each split at its first "="
                       // (no "=": empty value); keys and values percent-decoded, "+" kept as "+"
};

Target ParseTarget(std::string_view target);

// The value of the header `name` (compared without regard to letter case), when it occurs exactly
// once; nothing when it is missing or repeated.
std::optional<std::string> SingleHeader(const Pairs& headers, std::string_view name);

// The value of query key `key` (compared exactly), when it occurs exactly once.
std::optional<std::string> SingleQueryValue(const Pairs& query, std::string_view key);

struct Answer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body{};
  std::optional<std::chrono::seconds> retry_after{};  // sent as the Retry-After header
  bool retry_after_date = false;  // ... as the HTTP date that many seconds ahead, not as seconds
};

// The Retry-After header's value of `answer` (which has a retry_after), `now` being the calendar
// time it is sent: the seconds ("30"), or the HTTP date in its preferred form ("Sun, 06 Nov 1994
// 08:49:37 GMT") of the first whole second at least that many seconds after `now`.
std::string RetryAfterValue(const Answer& answer, std::chrono::system_clock::time_point now);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_REQUEST_H_
