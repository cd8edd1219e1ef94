// The HTTP layer of qel-sandbox: receives requests on 127.0.0.1 over HTTP or HTTPS, hands them to
// a Service, logs them, and sends the answers, misbehaving as the configured fault says.
//
// Every request reaches the Service and the log, whatever its method or path, so that a client
// that went to the wrong place shows up in the log too. What the log sees of a request is what
// the HTTP library delivers: the request target unchanged, the body unchanged, header values
// with the blanks around them removed (HTTP does not count them as part of the value), and
// headers ordered by name without regard to letter case, repeats in the order received.
// Answers may be compressed when the client asks for it (curl's --compressed does).
//
// With a rate limit, a request that the bucket refuses is answered 429 without reaching the
// Service (so it starts no run); the fault then applies to that answer as to any other.
//
// Built for a crowd: the listening socket queues up to kListenBacklog connections that have not
// been accepted yet, and kWorkers connections are served at once, so a hundred clients connecting
// together are all answered.
#ifndef QEL_SANDBOX_HTTP_SERVER_H_
#define QEL_SANDBOX_HTTP_SERVER_H_

#include <memory>
#include <string>

#include "pkg/errors/error.h"
#include "sandbox/fault.h"
#include "sandbox/rate-limit.h"
#include "sandbox/request-log.h"
#include "sandbox/service.h"

namespace qel::sandbox {

inline constexpr int kListenBacklog = 1024;
inline constexpr int kWorkers = 128;

// The PEM files of the server's certificate (its chain, the server's own first) and its private
// key. Both empty: plain HTTP.
struct TlsFiles {
  std::string cert{};
  std::string key{};
};

class HttpServer {
 public:
  // `log` may be null (no request log), and `rate_limit` (no limit); `service`, `log` and
  // `rate_limit` must outlive the server. The log's times count from the server's construction.
  // With `tls`, it speaks HTTPS only; a certificate or key that cannot be loaded fails Bind().
  HttpServer(Service& service, RequestLog* log, Fault fault, TokenBucket* rate_limit = nullptr,
             const TlsFiles& tls = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port) and listens; connections queue from then on.
  // Returns the bound port.
  Expected<int> Bind(int port);

  // Accepts and answers connections until Stop(). Returns an error when serving failed.
  Error Serve();

  // Makes Serve() return, cutting short any delay of a slow fault. Safe from any thread, and
  // more than once.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_HTTP_SERVER_H_
