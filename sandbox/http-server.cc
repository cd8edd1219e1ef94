#include "sandbox/http-server.h"

// The library's own defaults suit a handful of clients: a backlog of 5 and a worker per core.
// They are set here, its only includer, before its header; since the library itself is built
// separately, the server below also applies both to its socket and its worker pool.
#define CPPHTTPLIB_LISTEN_BACKLOG (::qel::sandbox::kListenBacklog)
#define CPPHTTPLIB_THREAD_POOL_COUNT (::qel::sandbox::kWorkers)
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>

namespace qel::sandbox {
namespace {

// Header entries that the HTTP library adds to every request itself.
constexpr const char* kLibraryHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                           "LOCAL_PORT"};

HttpRequest Convert(const httplib::Request& req) {
  HttpRequest r{.method = req.method, .target = req.target, .headers = {}, .body = req.body};
  const std::string added[] = {req.remote_addr, std::to_string(req.remote_port), req.local_addr,
                               std::to_string(req.local_port)};
  std::set<std::string> dropped;
  for (const auto& [name, value] : req.headers) {
    bool library_added = false;
    for (size_t i = 0; i < std::size(kLibraryHeaders); ++i) {
      if (name == kLibraryHeaders[i] && value == added[i] && !dropped.contains(name)) {
        library_added = true;
        dropped.insert(name);
      }
    }
    if (!library_added) r.headers.emplace_back(name, value);
  }
  return r;
}

std::string AddressText(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

// Shuts down the socket of `req`'s connection, so its client gets no answer at all. The library
// does not hand out the socket, so it is found among this process's descriptors by its two
// addresses, which no other connection shares. The library closes the descriptor afterwards.
bool DropConnection(const httplib::Request& req) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_in local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET) {
      continue;
    }
    if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port &&
        AddressText(local) == req.local_addr && AddressText(peer) == req.remote_addr) {
      return ::shutdown(fd, SHUT_RDWR) == 0;
    }
  }
  return false;
}

// What the serving code needs of the library's server, plain or TLS alike.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual httplib::Server& server() = 0;
  // Gives the bound socket a queue of `backlog` pending connections.
  virtual bool SetBacklog(int backlog) = 0;
  // Closes the listening socket: see HaltableServer.
  virtual void Halt() = 0;
};

// The library's stop() does nothing until the serving thread has marked itself running, so a
// stop that comes right after the start would be lost. Halt() closes the listening socket
// whenever it comes: a serving loop that has not begun yet then never begins. `Base` is
// httplib::Server or httplib::SSLServer.
template <class Base>
class HaltableServer final : public Base, public Listener {
 public:
  using Base::Base;

  httplib::Server& server() override { return *this; }

  // Listening again on a listening socket only changes its queue.
  bool SetBacklog(int backlog) override {
    socket_t sock = this->svr_sock_.load();
    return sock != INVALID_SOCKET && ::listen(sock, backlog) == 0;
  }

  void Halt() override {
    socket_t sock = this->svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) {
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
    }
  }
};

// The server for `tls`: plain HTTP without a certificate. Null when the certificate or its key
// cannot be loaded.
std::unique_ptr<Listener> NewListener(const TlsFiles& tls) {
  if (tls.cert.empty()) return std::make_unique<HaltableServer<httplib::Server>>();
  auto server =
      std::make_unique<HaltableServer<httplib::SSLServer>>(tls.cert.c_str(), tls.key.c_str());
  if (!server->is_valid()) return nullptr;
  return server;
}

}  // namespace

struct HttpServer::Impl {
  Impl(Service& service, RequestLog* log, Fault fault, TokenBucket* rate_limit, const TlsFiles& tls)
      : service(service),
        log(log),
        fault(std::move(fault)),
        rate_limit(rate_limit),
        tls(tls),
        listener(NewListener(tls)) {}

  Service& service;
  RequestLog* log;
  Fault fault;
  TokenBucket* rate_limit;
  const TlsFiles tls;
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  const std::unique_ptr<Listener> listener;  // null when the certificate could not be loaded

  std::mutex mu;
  std::condition_variable wake;
  bool stopping = false;    // guarded by mu
  bool log_failed = false;  // guarded by mu

  // Waits `delay`, or less when the server stops meanwhile.
  void Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mu);
    wake.wait_for(lock, delay, [&] { return stopping; });
  }

  void Log(const HttpRequest& request, std::chrono::milliseconds time, const Answer* answer) {
    if (log == nullptr) return;
    Answered answered{.time = time, .answer = answer, .workflow_of = [this](std::string_view id) {
                        return service.WorkflowOf(id);
                      }};
    if (Error e = log->Append(LogLine(request, answered))) {
      std::lock_guard lock(mu);
      if (!log_failed) std::cerr << "qel-sandbox: request log: " << e.text() << std::endl;
      log_failed = true;
    }
  }

  // The answer before any fault: a refusal of the rate limit, or the Service's.
  Answer Unfaulted(const HttpRequest& request) {
    if (rate_limit != nullptr) {
      TokenBucket::Admission admission = rate_limit->Take();
      if (!admission.admitted) return TooManyRequests(admission.retry_after());
    }
    return service.Handle(request);
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    HttpRequest request = Convert(req);
    Delivery d = ApplyFault(fault, Unfaulted(request));
    if (d.drop) {
      Log(request, time, nullptr);
      if (DropConnection(req)) return;
      std::cerr << "qel-sandbox: could not drop a connection; answering 500 instead" << std::endl;
      res.status = 500;
      return;
    }
    Log(request, time, &d.answer);
    if (d.delay.count() > 0) Pause(d.delay);
    res.status = d.answer.status;
    if (d.answer.retry_after) {
      res.set_header("Retry-After", RetryAfterValue(d.answer, std::chrono::system_clock::now()));
    }
    res.set_content(d.answer.body, d.answer.content_type);
  }
};

HttpServer::HttpServer(Service& service, RequestLog* log, Fault fault, TokenBucket* rate_limit,
                       const TlsFiles& tls)
    : impl_(std::make_unique<Impl>(service, log, std::move(fault), rate_limit, tls)) {
  if (!impl_->listener) return;
  httplib::Server& s = impl_->listener->server();
  s.new_task_queue = [] { return new httplib::ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT); };
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
  };
  // Any path: a request that went astray is answered and logged like the others.
  const std::string any = "[\\s\\S]*";
  s.Get(any, handler).Post(any, handler).Put(any, handler).Patch(any, handler);
  s.Delete(any, handler).Options(any, handler);
  // Idle kept-alive connections hold up Stop() for at most this long.
  s.set_keep_alive_timeout(1);
  // Headers and body go out in separate writes; without this the body can wait for a delayed ACK.
  s.set_tcp_nodelay(true);
  // The library's default also sets SO_REUSEPORT, which would let a second server take a port
  // that is in use and share its connections. Only SO_REUSEADDR, so a busy port is refused.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

HttpServer::~HttpServer() { Stop(); }

Expected<int> HttpServer::Bind(int port) {
  if (!impl_->listener) {
    return Fail(Error("cannot serve HTTPS with the certificate " + impl_->tls.cert +
                      " and the key " + impl_->tls.key +
                      ": each must be a readable PEM file, the key the certificate's own"));
  }
  Listener& listener = *impl_->listener;
  httplib::Server& s = listener.server();
  const std::string host = "127.0.0.1";
  int bound = 0;
  if (port == 0) {
    bound = s.bind_to_any_port(host);
    if (bound <= 0) return Fail(Error("cannot listen on 127.0.0.1 at any port"));
  } else {
    if (!s.bind_to_port(host, port)) {
      return Fail(
          Error("cannot listen on 127.0.0.1:" + std::to_string(port) + " (is the port in use?)"));
    }
    bound = port;
  }
  if (!listener.SetBacklog(CPPHTTPLIB_LISTEN_BACKLOG)) {
    return Fail(Error("cannot queue connections on 127.0.0.1:" + std::to_string(bound)));
  }
  return bound;
}

Error HttpServer::Serve() {
  if (!impl_->listener) return Error("the server was never bound");
  if (impl_->listener->server().listen_after_bind()) return Error();
  std::lock_guard lock(impl_->mu);
  return impl_->stopping ? Error() : Error("the server stopped accepting connections");
}

void HttpServer::Stop() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->listener) impl_->listener->Halt();
}

}  // namespace qel::sandbox
