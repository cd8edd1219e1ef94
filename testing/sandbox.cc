#include "testing/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "pkg/errors/sys-error.h"
#include "pkg/text/utf8.h"
#include "sandbox/bytes.h"

namespace qel::testutil {
namespace {

// Waits for `pid` and describes how it ended.
std::string WaitAndDescribe(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "waitpid: " + SystemDescription(errno);
  }
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "signal " + std::to_string(WTERMSIG(status));
}

// Reads one line from `fd`, without its line feed; an error when the stream ends before one.
Expected<std::string> ReadLine(int fd) {
  std::string line;
  char c;
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error("read: " + SystemDescription(errno)));
    if (n == 0) return Fail(Error("end of output"));
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

std::string SandboxBinary() {
  const char* build = std::getenv("QEL_BUILD_DIR");
  if (build != nullptr && *build != '\0') return std::string(build) + "/sandbox/qel-sandbox";
  return QEL_SANDBOX_BINARY;
}

Expected<Sandbox> Sandbox::Start(const std::vector<std::string>& extra_args) {
  Expected<TempDir> dir = TempDir::Create("qel-sandbox-");
  if (!dir) return Fail(dir.error());
  const std::string binary = SandboxBinary();
  const std::string log_path = dir->Join("requests.jsonl");

  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<std::string> args = {binary, "--port", "0", "--lifetime", "600", "--log", log_path};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Fail(Error("pipe: " + SystemDescription(errno)));
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return Fail(Error("fork: " + SystemDescription(e)));
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out[1], 1) < 0) ::_exit(127);
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv.data());
    static constexpr char kMessage[] = "qel-sandbox fixture: cannot run the sandbox program\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(127);
  }

  ::close(out[1]);
  Sandbox sandbox(std::move(*dir), pid);
  sandbox.log_path_ = log_path;
  Expected<std::string> line = ReadLine(out[0]);
  ::close(out[0]);
  if (!line) {
    sandbox.pid_ = -1;
    return Fail(Error(binary + " printed no URL (" + line.error().text() + "); it ended with " +
                      WaitAndDescribe(pid)));
  }
  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  if (!line->starts_with(kPrefix)) return Fail(Error("unexpected first line: " + *line));
  sandbox.url_ = *line;
  sandbox.port_ = std::atoi(line->c_str() + kPrefix.size());
  return sandbox;
}

Sandbox::Sandbox(Sandbox&& other) noexcept
    : dir_(std::move(other.dir_)),
      pid_(other.pid_),
      port_(other.port_),
      url_(std::move(other.url_)),
      log_path_(std::move(other.log_path_)) {
  other.pid_ = -1;
}

Sandbox& Sandbox::operator=(Sandbox&& other) noexcept {
  if (this != &other) {
    (void)Stop();
    dir_ = std::move(other.dir_);
    pid_ = other.pid_;
    port_ = other.port_;
    url_ = std::move(other.url_);
    log_path_ = std::move(other.log_path_);
    other.pid_ = -1;
  }
  return *this;
}

Sandbox::~Sandbox() { (void)Stop(); }

std::string Sandbox::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

Expected<int> Sandbox::Stop() { return Reap(/*terminate=*/true); }

Expected<int> Sandbox::Wait() { return Reap(/*terminate=*/false); }

Expected<int> Sandbox::Reap(bool terminate) {
  if (pid_ < 0) return Fail(Error("the sandbox is not running"));
  pid_t pid = pid_;
  pid_ = -1;
  if (terminate) ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(Error("waitpid: " + SystemDescription(errno)));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return Fail(Error("the sandbox ended by signal " + std::to_string(WTERMSIG(status))));
}

std::vector<nlohmann::json> Sandbox::log_lines() const {
  std::vector<nlohmann::json> lines;
  std::ifstream in(log_path_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) parsed = text::ToValidUtf8(line);
    lines.push_back(std::move(parsed));
  }
  return lines;
}

std::string LoggedBytes(const nlohmann::json& object, std::string_view member) {
  if (!object.is_object()) return "";
  auto it = object.find(std::string(member) + "_b64");
  if (it == object.end() || !it->is_string()) return "";
  return sandbox::Base64Decode(it->get<std::string>()).value_or("");
}

std::optional<std::string> LoggedHeader(const nlohmann::json& line, std::string_view name) {
  if (!line.is_object() || !line.contains("headers") || !line["headers"].is_array()) {
    return std::nullopt;
  }
  for (const nlohmann::json& h : line["headers"]) {
    if (!h.is_object() || !h.contains("name") || !h["name"].is_string()) continue;
    const std::string& n = h["name"].get_ref<const std::string&>();
    if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), name.size()) == 0) {
      return LoggedBytes(h, "value");
    }
  }
  return std::nullopt;
}

}  // namespace qel::testutil
