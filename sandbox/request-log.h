// The request log: one JSON line per request, exactly as received, with what it was answered, for
// tests to inspect.
//
// Each line is one JSON object, members in this order:
//   time_ms     milliseconds since the sandbox started, when the request had been received
//   method      the request method
//   target      the request target as sent (path and raw query)       + target_b64
//   path        the path, percent-decoded                              + path_b64
//   query       [{"key","key_b64","value","value_b64"}, ...] in order, percent-decoded
//   headers     [{"name","value","value_b64"}, ...], as the HTTP layer delivers them: the HTTP
//               library percent-decodes header values while parsing, so a value holding "%XX"
//               is logged decoded; tests check such values at the client instead
//   body        the body                                               + body_b64
//   variables   the body's "variables" member when the body is a JSON object that has one
//               (member order kept), else null
//   operation   "RunChaosExperiment" or "ListWorkflowRun" when the body is a GraphQL request
//               that selects one (see graphql.h), whatever it was answered; else null
//   workflow_id the workflow a RunChaosExperiment asks to run, or the workflow of the run a
//               ListWorkflowRun asks about when the sandbox knows that run; else null
//   notify_id   the run a ListWorkflowRun asks about (its first notify id), or the notify id a
//               RunChaosExperiment answer gave the client; else null
//   status      the HTTP status answered, or null when the connection was dropped
//   retry_after the seconds the Retry-After header answered asked to wait (in either form: as
//               seconds, or as the HTTP date that many seconds ahead), or null without one
// Text members hold the bytes as UTF-8 with every invalid byte replaced by U+FFFD; each "_b64"
// member beside one holds the exact bytes in base64. The ids are logged only when they are JSON
// strings, as UTF-8 text. A client is known by its workflow_id and notify_id: the lines of one
// client's launch and polls share them. The API key travels in the headers, so a log holds a
// secret: the file is created readable by its owner only.
#ifndef QEL_SANDBOX_REQUEST_LOG_H_
#define QEL_SANDBOX_REQUEST_LOG_H_

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "sandbox/request.h"

namespace qel::sandbox {

// What the log says about a request beside the request itself.
struct Answered {
  std::chrono::milliseconds time{0};  // since the sandbox started
  const Answer* answer = nullptr;     // what was sent; null when the connection was dropped
  // The workflow of the run with a notify id, when there is such a run; may be empty.
  std::function<std::optional<std::string>(std::string_view notify_id)> workflow_of{};
};

// The log line for `request`, answered as `answered` says, ending with a line feed.
std::string LogLine(const HttpRequest& request, const Answered& answered);

// An append-only log file. Thread-safe.
class RequestLog {
 public:
  // Opens `path` for appending, creating it with permission bits 0600 when it does not exist.
  static Expected<std::unique_ptr<RequestLog>> Open(const std::string& path);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Writes `line` with one system call per chunk, without buffering, so a reader sees it as soon
  // as this returns.
  Error Append(std::string_view line);

 private:
  RequestLog(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  std::mutex mu_;
  int fd_;
  std::string path_;
};

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_REQUEST_LOG_H_
