// The request log: one JSON line per request, exactly as received, for tests to inspect.
//
// Each line is one JSON object, members in this order:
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
//   status      the HTTP status answered, or null when the connection was dropped
// Text members hold the bytes as UTF-8 with every invalid byte replaced by U+FFFD; each "_b64"
// member beside one holds the exact bytes in base64. The API key travels in the headers, so a
// log holds a secret: the file is created readable by its owner only.
#ifndef QEL_SANDBOX_REQUEST_LOG_H_
#define QEL_SANDBOX_REQUEST_LOG_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "sandbox/request.h"

namespace qel::sandbox {

// The log line for `request`, answered with `status`, ending with a line feed.
std::string LogLine(const HttpRequest& request, std::optional<int> status);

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
