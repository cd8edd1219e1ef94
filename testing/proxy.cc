/*
 * Runs tinyproxy as a child process on a loopback port and collects its log. Proxy::Start writes
 * the configuration into a temporary folder, launches the program and reads its output itself up
 * to the line that says it is ready. Then it hands the child to Running, whose thread reads the
 * rest. Both Proxy::Stop and the destructor of Running finish through End, which joins that thread
 * before it waits for the child.
 */
#include "testing/proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "pkg/errors/sys-error.h"
#include "pkg/process/process.h"
#include "testing/files.h"
#include "testing/subprocess.h"

namespace qel::testutil {
namespace {

// What tinyproxy logs once its socket listens.
constexpr std::string_view kReady = "Accepting connections.";
// A port taken meanwhile by another process: another free one is tried, this many times.
constexpr int kAttempts = 5;

std::string Config(const ProxySettings& settings, int port) {
  std::string conf = "Port " + std::to_string(port) +
                     "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 100\n"
                     "LogLevel Info\n";
  for (int p : settings.connect_ports) conf += "ConnectPort " + std::to_string(p) + "\n";
  // The two values stand bare with a space between them, so neither may contain white space.
  // Without a user the password is ignored.
  if (!settings.user.empty()) conf += "BasicAuth " + settings.user + " " + settings.password + "\n";
  return conf;
}

}  // namespace

// The program and the thread that keeps reading its log, so that it never blocks on a full pipe.
struct Proxy::Running {
  explicit Running(process::Child child) : child(std::move(child)) {
    // The thread keeps `this`, so the object must not change its address. Proxy holds it by
    // unique_ptr, and moving a Proxy leaves it in place.
    reader = std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(this->child.out().get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the pipe; any error but an interrupted read ends the thread as well.
        if (n <= 0) return;
        std::lock_guard lock(mu);
        log.append(buf, static_cast<size_t>(n));
      }
    });
  }
  ~Running() {
    // After End the thread is no longer joinable, so a stopped proxy is not ended twice.
    if (reader.joinable()) (void)End();
  }

  Expected<std::string> End() {
    Error signalled = child.Signal(SIGTERM);
    // The join below needs the program to end, so a failed SIGTERM is followed by SIGKILL, and the
    // first error is still the one returned.
    if (signalled) (void)child.Signal(SIGKILL);
    reader.join();  // the pipe ends with the program
    Expected<process::Status> status = child.Wait();
    if (signalled) return Fail(signalled);
    if (!status) return Fail(status.error());
    std::lock_guard lock(mu);
    return log;
  }

  process::Child child;
  std::mutex mu;
  std::string log;  // guarded by mu; what it logged after the line that said it was ready
  std::thread reader;
};

// Binding to port 0 lets the kernel choose, and getsockname tells its choice. The port is free
// again on return, so another process may take it before the caller does.
Expected<int> FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error("socket: " + SystemDescription(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  // Saved before close, which may overwrite errno.
  const int bind_errno = errno;
  ::close(fd);
  if (port < 0) return Fail(Error("bind 127.0.0.1:0: " + SystemDescription(bind_errno)));
  return port;
}

Proxy::Proxy(TempDir dir) : dir_(std::move(dir)) {}
Proxy::Proxy(Proxy&& other) noexcept = default;
Proxy& Proxy::operator=(Proxy&& other) noexcept = default;
// Defaulted here, where Running is complete: unique_ptr needs the full type to delete it.
Proxy::~Proxy() = default;

std::string Proxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

Expected<Proxy> Proxy::Start(const ProxySettings& settings) {
  // Without a ConnectPort line tinyproxy would tunnel to every port, so an empty list is refused.
  if (settings.connect_ports.empty()) return Fail(Error("a proxy needs a port to tunnel to"));
  Expected<TempDir> dir = TempDir::Create("qel-proxy-");
  if (!dir) return Fail(dir.error());
  Proxy proxy(std::move(*dir));
  const char* path = std::getenv("PATH");
  Expected<std::string> setpriv = process::FindProgram("setpriv", path ? path : "");
  if (!setpriv) return Fail(setpriv.error());
  const std::string conf = proxy.dir_.Join("tinyproxy.conf");
  std::string said;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Expected<int> port = FreePort();
    if (!port) return Fail(port.error());
    if (!WriteFile(conf, Config(settings, *port))) return Fail(Error("cannot write " + conf));
    Expected<process::Child> child =
        process::Child::Start({.program = *setpriv,
                               .argv = {"setpriv", "--pdeathsig", "TERM", "--", "timeout", "600",
                                        "tinyproxy", "-d", "-c", conf},
                               .capture = process::Capture::kCombined});
    if (!child) return Fail(child.error());
    // The final error thus quotes the last attempt only.
    said.clear();
    for (Expected<std::string> line = ReadLine(child->out().get()); line;
         line = ReadLine(child->out().get())) {
      said += *line + "\n";
      // Only the end is compared, since the log line begins with its level and time.
      if (line->ends_with(kReady)) {
        proxy.port_ = *port;
        proxy.running_ = std::make_unique<Running>(std::move(*child));
        return proxy;
      }
    }
    (void)child->Wait();  // it ended without listening: most likely the port was taken
  }
  return Fail(Error("tinyproxy did not start; it said: " + said));
}

Expected<std::string> Proxy::Stop() {
  if (!running_) return Fail(Error("the proxy is not running"));
  Expected<std::string> log = running_->End();
  // Dropped even when End failed, so a second Stop reports that nothing is running.
  running_.reset();
  return log;
}

}  // namespace qel::testutil
