/*
 * Runs an HTTP server on its own thread that answers GET and POST with a fixed status and
 * Location, and counts these requests. Start binds the port before the thread begins, so the port
 * is known on return; the destructor stops the server and joins the thread.
 */
#include "testing/redirector.h"

#include <httplib.h>

#include <atomic>
#include <thread>

namespace qel::testutil {

struct Redirector::Impl {
  httplib::Server server;
  std::thread serving;
  // Atomic because the server's threads add to it while the test reads it.
  std::atomic<int> requests{0};
  int port = 0;
};

Redirector::Redirector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Expected<std::unique_ptr<Redirector>> Redirector::Start(std::string location, int status) {
  auto impl = std::make_unique<Impl>();
  Impl* i = impl.get();
  auto redirect = [i, location, status](const httplib::Request&, httplib::Response& res) {
    ++i->requests;
    res.status = status;
    res.set_header("Location", location);
  };
  // Unlike `.`, this class matches line breaks too.
  const std::string any = "[\\s\\S]*";
  i->server.Get(any, redirect).Post(any, redirect);
  i->port = i->server.bind_to_any_port("127.0.0.1");
  if (i->port <= 0) return Fail(Error("cannot listen on 127.0.0.1 at any port"));
  i->serving = std::thread([i] { i->server.listen_after_bind(); });
  return std::unique_ptr<Redirector>(new Redirector(std::move(impl)));
}

Redirector::~Redirector() {
  // The library's stop() is lost when it comes before the serving loop has begun.
  while (!impl_->server.is_running()) std::this_thread::yield();
  impl_->server.stop();
  impl_->serving.join();
}

std::string Redirector::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

int Redirector::requests() const { return impl_->requests.load(); }

}  // namespace qel::testutil
