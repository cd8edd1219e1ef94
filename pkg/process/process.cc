#include "pkg/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "pkg/errors/sys-error.h"

namespace qel::process {
namespace {

using Clock = std::chrono::steady_clock;

// How long a watch for the program's exit waits between looks when no process descriptor is to be
// had (a kernel or a seccomp filter without pidfd_open; the C library's wrapper is not used, as
// some versions of its header lack C linkage).
constexpr std::chrono::milliseconds kExitLookInterval(10);

int PollMillis(std::chrono::nanoseconds left) {
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

// Holds SIGPIPE back on this thread while it writes to a program that may stop reading, and takes
// away one that those writes raised, so that a write fails with EPIPE instead.
class PipeSignalHold {
 public:
  explicit PipeSignalHold(bool active) : active_(active) {
    if (!active_) return;
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_mask_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE);
  }
  ~PipeSignalHold() {
    if (!active_) return;
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE)) {
      timespec zero{0, 0};
      ::sigtimedwait(&pipe_, nullptr, &zero);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }

 private:
  bool active_;
  bool was_pending_ = false;
  sigset_t pipe_, old_mask_;
};

// Reads what `fd` holds now, without waiting, and closes it.
void DrainNow(Fd& fd, std::string& sink) {
  if (fd.get() < 0) return;
  ::fcntl(fd.get(), F_SETFL, O_NONBLOCK);
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd.get(), buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) sink.append(buf, static_cast<size_t>(n));
  }
  fd.Reset();
}

// The poll loop of Run: feeds the input, reads both outputs to their ends and watches for a stop.
// After a stop it passes the signal on, waits for the program within the grace time, and kills it
// (its group) when that runs out.
class Exchange {
 public:
  Exchange(Child& child, std::string_view input, const Watch& watch, internal::PollFn poll_fn,
           Result& result)
      : child_(child),
        input_(input),
        watch_(watch),
        poll_(poll_fn),
        result_(result),
        watching_(watch.stop != nullptr) {}

  Error Run() {
    if (child_.in().get() >= 0) {
      ::fcntl(child_.in().get(), F_SETFL, O_NONBLOCK);
      if (input_.empty()) child_.in().Reset();
    }
    while (true) {
      const bool stopping = result_.stopped_by != 0;
      if (!exited_ && (stopping || (watching_ && !PipesOpen()))) {
        Expected<bool> exited = child_.Exited();
        if (!exited) return exited.error();
        exited_ = *exited;
        if (!exited_ && !pidfd_tried_) {
          pidfd_tried_ = true;
          pidfd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, child_.pid(), 0)));
        }
      }
      if (stopping) {
        if (exited_ && (killed_ || !PipesOpen())) break;
        if (!killed_ && Clock::now() >= deadline_) {
          if (Error e = child_.Signal(SIGKILL)) return e;
          killed_ = true;
          continue;
        }
      } else if (!PipesOpen() && (!watching_ || exited_)) {
        break;
      }
      if (Error e = PollOnce()) return e;
    }
    DrainNow(child_.out(), result_.out);
    DrainNow(child_.err(), result_.err);
    return Error();
  }

 private:
  enum Slot { kIn, kOut, kErr, kStop, kExit, kSlots };

  bool PipesOpen() {
    return child_.in().get() >= 0 || child_.out().get() >= 0 || child_.err().get() >= 0;
  }

  Error PollOnce() {
    const bool stopping = result_.stopped_by != 0;
    const bool exit_watched = !exited_ && (stopping || (watching_ && !PipesOpen()));
    std::array<pollfd, kSlots> fds{};
    fds[kIn] = {child_.in().get(), POLLOUT, 0};
    fds[kOut] = {child_.out().get(), POLLIN, 0};
    fds[kErr] = {child_.err().get(), POLLIN, 0};
    fds[kStop] = {watching_ ? watch_.stop->fd() : -1, POLLIN, 0};
    fds[kExit] = {exit_watched ? pidfd_.get() : -1, POLLIN, 0};

    int timeout = -1;
    if (stopping && !killed_) timeout = PollMillis(deadline_ - Clock::now());
    if (exit_watched && pidfd_.get() < 0) {
      int look = static_cast<int>(kExitLookInterval.count());
      timeout = timeout < 0 ? look : std::min(timeout, look);
    }
    if (poll_(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) return Error();
      return Error(std::string("poll: ") + SystemDescription(errno));
    }

    if (fds[kIn].revents != 0) WriteInput();
    if (fds[kOut].revents != 0) Read(child_.out(), result_.out);
    if (fds[kErr].revents != 0) Read(child_.err(), result_.err);
    if (fds[kStop].revents != 0) {
      watching_ = false;
      if (int signo = watch_.stop->signal(); signo != 0) {
        result_.stopped_by = signo;
        deadline_ = Clock::now() + watch_.grace;
        if (Error e = child_.Signal(signo)) return e;
      }
    }
    return Error();
  }

  void WriteInput() {
    ssize_t n = ::write(child_.in().get(), input_.data(), input_.size());
    if (n > 0) input_.remove_prefix(static_cast<size_t>(n));
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || input_.empty()) child_.in().Reset();
  }

  void Read(Fd& fd, std::string& sink) {
    ssize_t n = ::read(fd.get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      sink.append(buffer_.data(), static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      fd.Reset();
    }
  }

  Child& child_;
  std::string_view input_;
  const Watch& watch_;
  internal::PollFn poll_;
  Result& result_;
  bool watching_;        // the stop source is watched
  bool exited_ = false;  // the program has exited (not yet waited for)
  bool killed_ = false;  // SIGKILL has been sent after the grace time
  bool pidfd_tried_ = false;
  Fd pidfd_;  // readable once the program has exited
  Clock::time_point deadline_{};
  std::array<char, 65536> buffer_;
};

}  // namespace

namespace internal {

Expected<Result> RunWithPoll(const Command& command, const Watch& watch, PollFn poll_fn) {
  Result result;
  if (watch.stop != nullptr && (result.stopped_by = watch.stop->signal()) != 0) return result;
  Expected<Child> child = Child::Start(command);
  if (!child) return Fail(child.error());
  Error err;
  {
    PipeSignalHold hold(command.input.has_value() && !command.input->empty());
    err = Exchange(*child, command.input.value_or(""), watch, poll_fn, result).Run();
  }
  if (err) return Fail(err);  // ~Child kills the program and waits for it
  // Whatever of a stopped program's group is still there goes too.
  if (result.stopped_by != 0) (void)child->Signal(SIGKILL);
  Expected<Status> status = child->Wait();
  if (!status) return Fail(status.error());
  result.status = *status;
  return result;
}

}  // namespace internal

Expected<Result> Run(const Command& command, const Watch& watch) {
  return internal::RunWithPoll(command, watch, ::poll);
}

Error Failure(const Result& result) {
  if (result.stopped_by != 0) return Error("stopped by signal: " + SignalName(result.stopped_by));
  const Status& s = result.status;
  if (s.signal != 0) {
    std::string text = "signal: " + SignalName(s.signal);
    if (s.core_dumped) text += " (core dumped)";
    return Error(std::move(text));
  }
  if (s.exit_code == 0) return Error();
  if (s.exit_code < 0) return Error("exit status unknown");
  return Error("exit status " + std::to_string(s.exit_code));
}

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

Expected<std::string> FindProgram(std::string_view name, std::string_view path_list) {
  // An unset or empty PATH names no directory; otherwise every entry counts, empty ones too.
  size_t start = 0;
  while (!path_list.empty() && start <= path_list.size()) {
    size_t colon = path_list.find(':', start);
    if (colon == std::string_view::npos) colon = path_list.size();
    std::string_view dir = path_list.substr(start, colon - start);
    start = colon + 1;
    std::string candidate = dir.empty() ? "." : std::string(dir);
    candidate += '/';
    candidate += name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0) {
      return candidate;
    }
  }
  return Fail(Error("exec: \"" + std::string(name) + "\": executable file not found in $PATH"));
}

}  // namespace qel::process
