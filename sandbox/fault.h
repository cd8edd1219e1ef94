// Deliberate misbehaviour, so that clients can be tested against a service that goes wrong.
//
// A fault applies to every answer, refusals included, unless it is given as every:N:MODE or
// first:N:MODE. Modes (the text given to --fault):
//   http-500         status 500, a plain-text body
//   http-400         status 400 (a request the service will not take), a JSON error body
//   http-429         status 429 (too many requests), a JSON error body, no Retry-After
//   http-429:S       the same with Retry-After: S (seconds, 0 to 86400)
//   http-429:date:S  the same with a Retry-After in the HTTP-date form, S seconds ahead
//   http-503         status 503 (unavailable), a JSON error body, no Retry-After
//   http-503:S       the same with Retry-After: S
//   http-503:date:S  the same with a Retry-After in the HTTP-date form
//   html             status 200, an HTML error page with Content-Type text/html
//   empty            status 200, Content-Type application/json, an empty body
//   truncated-json   status 200, the normal JSON answer cut after half of its bytes
//   slow:MILLISECONDS  the normal answer, after that delay (0 to 600000)
//   close            the connection is dropped without any answer
//   every:N:MODE     MODE (one of the above) for every Nth ListWorkflowRun answer only (the Nth,
//                    the 2Nth, ...; N from 1 to 1000000), so that a client's polls meet a
//                    passing fault; other answers are left alone
//   first:N:MODE     MODE for the first N answers, whatever they answer (launches included; N
//                    from 1 to 1000000); every later answer is left alone
#ifndef QEL_SANDBOX_FAULT_H_
#define QEL_SANDBOX_FAULT_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "sandbox/request.h"

namespace qel::sandbox {

struct Fault {
  enum class Kind {
    kNone,
    kHttp500,
    kHttp400,
    kHttp429,
    kHttp503,
    kHtml,
    kEmpty,
    kTruncatedJson,
    kSlow,
    kClose
  };
  Kind kind = Kind::kNone;
  std::chrono::milliseconds delay{0};                 // kSlow only
  std::optional<std::chrono::seconds> retry_after{};  // kHttp429 and kHttp503 only
  bool retry_after_date = false;                      // ... sent as an HTTP date
  // every:N: N, else 0.
  std::uint64_t every = 0;
  // first:N: N, else 0.
  std::uint64_t first = 0;
  // The count of answers so far that every:N or first:N looks at, shared by the copies of one
  // parsed fault.
  std::shared_ptr<std::atomic<std::uint64_t>> counted{};
};

// Parses a mode as listed above.
Expected<Fault> ParseFault(std::string_view text);

// What the HTTP layer does with one answer.
struct Delivery {
  Answer answer{};
  std::chrono::milliseconds delay{0};  // wait this long before answering
  bool drop = false;                   // send nothing and close the connection
};

// The delivery of `answer` under `fault`. Thread-safe.
Delivery ApplyFault(const Fault& fault, Answer answer);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_FAULT_H_
