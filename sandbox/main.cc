// qel-sandbox: a local stand-in for the experiment service's GraphQL query endpoint.
//
// Exit status: 0 after SIGINT, SIGTERM or the end of --lifetime, and for --help; 1 when it cannot
// start or stops serving by itself; 2 for a bad command line (sandbox/options.h).
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/execute.h"
#include "sandbox/catalog.h"
#include "sandbox/http-server.h"
#include "sandbox/options.h"
#include "sandbox/rate-limit.h"
#include "sandbox/request-log.h"
#include "sandbox/service.h"

namespace qel::sandbox {
namespace {

int Complain(const std::string& text, int status) {
  std::cerr << "qel-sandbox: " << text << std::endl;
  return status;
}

// Waits for SIGINT or SIGTERM (true), the end of `lifetime` when it is not zero (true), or
// SIGUSR1, which the serving thread raises when it ends by itself (false). The signals in `set`
// are blocked in every thread, so they are taken here and nowhere else.
bool AwaitStop(const sigset_t& set, std::chrono::seconds lifetime) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + lifetime;
  while (true) {
    int sig;
    if (lifetime.count() == 0) {
      sig = ::sigwaitinfo(&set, nullptr);
    } else {
      auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return true;
      auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
      timespec ts{static_cast<time_t>(secs.count()),
                  static_cast<long>(std::chrono::nanoseconds(left - secs).count())};
      sig = ::sigtimedwait(&set, nullptr, &ts);
      if (sig < 0 && errno == EAGAIN) return true;
    }
    if (sig == SIGINT || sig == SIGTERM) return true;
    if (sig == SIGUSR1) return false;
  }
}

int Serve(const Options& options) {
  Service::Settings settings{.credentials = options.credentials,
                             .catalog = BuiltinCatalog(),
                             .run_seconds = options.run_seconds};
  if (!options.catalog_path.empty()) {
    Expected<Catalog> catalog = LoadCatalogFile(options.catalog_path, BuiltinCatalog());
    if (!catalog) return Complain(catalog.error().text(), 1);
    settings.catalog = std::move(*catalog);
  }
  std::unique_ptr<RequestLog> log;
  if (!options.log_path.empty()) {
    Expected<std::unique_ptr<RequestLog>> opened = RequestLog::Open(options.log_path);
    if (!opened) return Complain(opened.error().text(), 1);
    log = std::move(*opened);
  }

  // Block the stop signals before any thread starts, so that every thread inherits the mask.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Service service(std::move(settings));
  std::optional<TokenBucket> rate_limit;
  if (options.rate_limit > 0) rate_limit.emplace(options.rate_limit);
  HttpServer server(service, log.get(), options.fault, rate_limit ? &*rate_limit : nullptr,
                    {.cert = options.tls_cert, .key = options.tls_key});
  Expected<int> port = server.Bind(options.port);
  if (!port) return Complain(port.error().text(), 1);

  // The socket is listening: from here on connections wait in its queue.
  std::cout << (options.tls_cert.empty() ? "http" : "https") << "://127.0.0.1:" << *port
            << kEndpointPath << std::endl;

  Error served;
  std::thread serving([&] {
    served = server.Serve();
    ::kill(::getpid(), SIGUSR1);
  });
  bool asked = AwaitStop(stop_signals, options.lifetime);
  server.Stop();
  serving.join();
  if (!asked || served) {
    return Complain(served ? served.text() : "the server stopped by itself", 1);
  }
  return 0;
}

}  // namespace
}  // namespace qel::sandbox

int main(int argc, char** argv) {
  std::vector<std::string> args = qel::cli::ArgsOf(argc, argv);
  return qel::sandbox::RunCommandLine(args, qel::cli::StandardIo(), qel::sandbox::Serve);
}
