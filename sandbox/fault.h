// Deliberate misbehaviour, so that clients can be tested against a service that goes wrong.
//
// A fault applies to every answer, refusals included. Modes (the text given to --fault):
//   http-500         status 500, a plain-text body
//   html             status 200, an HTML error page with Content-Type text/html
//   empty            status 200, Content-Type application/json, an empty body
//   truncated-json   status 200, the normal JSON answer cut after half of its bytes
//   slow:MILLISECONDS  the normal answer, after that delay (0 to 600000)
//   close            the connection is dropped without any answer
#ifndef QEL_SANDBOX_FAULT_H_
#define QEL_SANDBOX_FAULT_H_

#include <chrono>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "sandbox/request.h"

namespace qel::sandbox {

struct Fault {
  enum class Kind { kNone, kHttp500, kHtml, kEmpty, kTruncatedJson, kSlow, kClose };
  Kind kind = Kind::kNone;
  std::chrono::milliseconds delay{0};  // kSlow only
};

// Parses a mode as listed above.
Expected<Fault> ParseFault(std::string_view text);

// What the HTTP layer does with one answer.
struct Delivery {
  Answer answer{};
  std::chrono::milliseconds delay{0};  // wait this long before answering
  bool drop = false;                   // send nothing and close the connection
};

// The delivery of `answer` under `fault`.
Delivery ApplyFault(const Fault& fault, Answer answer);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_FAULT_H_
