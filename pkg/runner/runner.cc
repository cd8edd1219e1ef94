#include "pkg/runner/runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "pkg/errors/sys-error.h"

extern char** environ;

namespace qel::runner {
namespace {

constexpr std::string_view kProgram = "bash";

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

Error MakePipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe: " + SystemDescription(errno));
  p.read.Reset(fds[0]);
  p.write.Reset(fds[1]);
  return Error();
}

// Reads both pipes until each reports end of file, so neither child stream can fill up and block.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open = err_fd >= 0 ? 2 : 1;
  if (err_fd < 0) fds[1].fd = -1;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

Error StatusError(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return code == 0 ? Error() : Error("exit status " + std::to_string(code));
  }
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + SignalName(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return Error(std::move(text));
  }
  return Error("exit status unknown (" + std::to_string(status) + ")");
}

}  // namespace

std::string SignalName(int signo) {
  static constexpr std::array<const char*, 32> kNames = {
      nullptr,
      "hangup",
      "interrupt",
      "quit",
      "illegal instruction",
      "trace/breakpoint trap",
      "aborted",
      "bus error",
      "floating point exception",
      "killed",
      "user defined signal 1",
      "segmentation fault",
      "user defined signal 2",
      "broken pipe",
      "alarm clock",
      "terminated",
      "stack fault",
      "child exited",
      "continued",
      "stopped (signal)",
      "stopped",
      "stopped (tty input)",
      "stopped (tty output)",
      "urgent I/O condition",
      "CPU time limit exceeded",
      "file size limit exceeded",
      "virtual timer expired",
      "profiling timer expired",
      "window changed",
      "I/O possible",
      "power failure",
      "bad system call",
  };
  if (signo > 0 && static_cast<size_t>(signo) < kNames.size()) return kNames[signo];
  return "signal " + std::to_string(signo);
}

Expected<std::string> FindBash(std::string_view path_list) {
  // An unset or empty PATH names no directory; otherwise every entry counts, empty ones too.
  size_t start = 0;
  while (!path_list.empty() && start <= path_list.size()) {
    size_t colon = path_list.find(':', start);
    if (colon == std::string_view::npos) colon = path_list.size();
    std::string_view dir = path_list.substr(start, colon - start);
    start = colon + 1;
    std::string candidate = dir.empty() ? "." : std::string(dir);
    candidate += '/';
    candidate += kProgram;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0) {
      return candidate;
    }
  }
  return Fail(Error("exec: \"bash\": executable file not found in $PATH"));
}

RunResult RunScript(std::string_view script_path, Capture capture) {
  RunResult result;
  const char* path_env = std::getenv("PATH");
  Expected<std::string> bash = FindBash(path_env ? path_env : "");
  if (!bash) {
    result.error = bash.error();
    return result;
  }

  Pipe out, err;
  if (Error e = MakePipe(out)) return {e, {}, {}};
  if (capture == Capture::kSeparate) {
    if (Error e = MakePipe(err)) return {e, {}, {}};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(
      &actions, capture == Capture::kSeparate ? err.write.get() : out.write.get(), 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string script(script_path);
  char arg0[] = "bash", opt[] = "-o", pipefail[] = "pipefail", dashes[] = "--";
  char* argv[] = {arg0, opt, pipefail, dashes, script.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, bash->c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.error = Error("cannot start bash (" + *bash + "): " + SystemDescription(rc));
    return result;
  }

  out.write.Reset();
  err.write.Reset();
  Drain(out.read.get(), err.read.get(), result.output, result.errors);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = Error("wait for bash: " + SystemDescription(errno));
      return result;
    }
  }
  result.error = StatusError(status);
  return result;
}

}  // namespace qel::runner
