// Sending one request to the service and getting its answer: the seam between the follow loop and
// curl.
#ifndef QEL_GATE_TRANSPORT_H_
#define QEL_GATE_TRANSPORT_H_

#include <chrono>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace qel::gate {

struct Request {
  std::string url{};                     // the endpoint URL with its query
  std::string api_key{};                 // sent as the x-api-key header
  std::string body{};                    // the JSON body, sent as application/json
  std::chrono::milliseconds max_time{};  // the longest the whole exchange may take (> 0)
};

struct Reply {
  int status = 0;             // the HTTP status
  std::string body{};         // the answer's body
  std::string retry_after{};  // the Retry-After header's value as sent, or empty
};

// Why a request got no answer.
struct NoReply {
  enum class Kind {
    kTransient,  // no answer this time (refused, dropped, timed out): trying again may help
    kBroken,     // no request can succeed (curl missing or refusing its arguments, a bad URL)
    kStopped,    // a stop signal ended it
  };
  Kind kind = Kind::kTransient;
  std::string text{};  // one line: what went wrong
  int signal = 0;      // kStopped: the signal
};

using PostResult = std::expected<Reply, NoReply>;

// The most requests a transport has on their way at once.
inline constexpr std::size_t kMaxRequestsAtOnce = 8;

class Transport {
 public:
  virtual ~Transport() = default;
  // POSTs `request` once.
  virtual PostResult Post(const Request& request) = 0;
  // POSTs each of `requests` once, at most kMaxRequestsAtOnce at a time, and gives the results
  // in the order of `requests`. Once one is stopped, every other one is stopped too (NoReply
  // kStopped), sent or not. By default, one after another through Post.
  virtual std::vector<PostResult> PostAll(std::span<const Request> requests);
};

}  // namespace qel::gate

#endif  // QEL_GATE_TRANSPORT_H_
