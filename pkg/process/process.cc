#include "pkg/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "pkg/errors/sys-error.h"

namespace qel::process {
namespace {

using Clock = std::chrono::steady_clock;

// How long a watch for a program's exit waits between looks when no process descriptor is to be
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

// The poll loop behind Run and RunAll. It starts the commands in order while fewer than the limit
// run, feeds each program its input, reads its outputs to their ends, waits for it, and watches
// for a stop. After a stop it passes the signal on to every program running, waits for them within
// the grace time, kills those left (their groups) when it runs out, and starts no more.
class Exchange {
 public:
  Exchange(std::span<const Command> commands, const Watch& watch, std::size_t max_running,
           internal::PollFn poll_fn)
      : commands_(commands),
        watch_(watch),
        max_running_(std::max<std::size_t>(max_running, 1)),
        poll_(poll_fn),
        watching_(watch.stop != nullptr),
        results_(commands.size()) {}

  std::vector<Expected<Result>> Run() {
    while (true) {
      StartMore();
      if (running_.empty()) break;  // every command has been started, or none will be
      if (Review()) continue;
      if (Error e = PollOnce()) {
        Abandon(e);
        break;
      }
    }
    std::vector<Expected<Result>> results;
    results.reserve(results_.size());
    for (std::optional<Expected<Result>>& r : results_) results.push_back(std::move(*r));
    return results;
  }

 private:
  // A program started and not yet waited for.
  struct Running {
    Running(std::size_t index, Child child, std::string_view input)
        : index(index), child(std::move(child)), input(input) {}
    bool PipesOpen() {
      return child.in().get() >= 0 || child.out().get() >= 0 || child.err().get() >= 0;
    }
    std::size_t index;  // of its command
    Child child;
    std::string_view input;  // what is left to write
    Result result{};
    bool exited = false;  // the program has exited (not yet waited for)
    bool pidfd_tried = false;
    Fd pidfd{};  // readable once the program has exited
  };
  // A running program's place in the poll set, after the stop descriptor.
  enum Slot { kIn, kOut, kErr, kExit, kSlots };

  // Starts commands until the limit is reached, none is left, or a stop has been asked for.
  void StartMore() {
    while (stopped_by_ == 0 && running_.size() < max_running_ && next_ < commands_.size()) {
      if (watch_.stop != nullptr) {
        if (int signo = watch_.stop->signal(); signo != 0) {
          Stop(signo);
          return;
        }
      }
      const std::size_t index = next_++;
      const Command& command = commands_[index];
      Expected<Child> child = Child::Start(command);
      if (!child) {
        results_[index] = Fail(child.error());
        continue;
      }
      auto r = std::make_unique<Running>(index, std::move(*child),
                                         command.input ? std::string_view(*command.input) : "");
      if (r->child.in().get() >= 0) {
        ::fcntl(r->child.in().get(), F_SETFL, O_NONBLOCK);
        if (r->input.empty()) r->child.in().Reset();
      }
      running_.push_back(std::move(r));
    }
  }

  // Whether nothing but the one program running is left for the loop to serve.
  bool Alone() const { return !watching_ && running_.size() == 1 && next_ == commands_.size(); }

  // Whether the loop watches for `r`'s exit: after a stop, or once its pipes are closed while
  // anything else is to be served meanwhile.
  bool ExitWatched(Running& r) const {
    return !r.exited && (stopped_by_ != 0 || (!r.PipesOpen() && !Alone()));
  }

  // Whether `r` is done with and can be waited for: after a stop, once it has exited and either
  // its pipes are closed or it has been killed; otherwise once its pipes are closed and it has
  // exited, or it is all that is left, so that waiting for it holds nothing up.
  bool Done(Running& r) const {
    if (stopped_by_ != 0) return r.exited && (killed_ || !r.PipesOpen());
    return !r.PipesOpen() && (r.exited || Alone());
  }

  // Looks at every program running: whether it has exited where that is watched, and finishes
  // those done; kills those left once the grace time after a stop has run out. Returns whether
  // anything changed, so that the loop looks again before it polls.
  bool Review() {
    bool changed = false;
    for (std::size_t i = 0; i < running_.size();) {
      Running& r = *running_[i];
      if (ExitWatched(r)) {
        Expected<bool> exited = r.child.Exited();
        if (!exited) {
          Abandon(i, exited.error());
          changed = true;
          continue;
        }
        r.exited = *exited;
        if (!r.exited && !r.pidfd_tried) {
          r.pidfd_tried = true;
          r.pidfd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, r.child.pid(), 0)));
        }
      }
      if (Done(r)) {
        Finish(i);
        changed = true;
        continue;
      }
      ++i;
    }
    if (stopped_by_ != 0 && !killed_ && !running_.empty() && Clock::now() >= deadline_) {
      killed_ = true;
      changed = true;
      for (std::size_t i = 0; i < running_.size();) {
        if (Error e = running_[i]->child.Signal(SIGKILL)) {
          Abandon(i, e);
          continue;
        }
        ++i;
      }
    }
    return changed;
  }

  Error PollOnce() {
    int timeout = -1;
    if (stopped_by_ != 0 && !killed_) timeout = PollMillis(deadline_ - Clock::now());
    fds_.clear();
    fds_.push_back({watching_ ? watch_.stop->fd() : -1, POLLIN, 0});
    for (const std::unique_ptr<Running>& r : running_) {
      const bool exit_watched = ExitWatched(*r);
      fds_.push_back({r->child.in().get(), POLLOUT, 0});
      fds_.push_back({r->child.out().get(), POLLIN, 0});
      fds_.push_back({r->child.err().get(), POLLIN, 0});
      fds_.push_back({exit_watched ? r->pidfd.get() : -1, POLLIN, 0});
      if (exit_watched && r->pidfd.get() < 0) {
        int look = static_cast<int>(kExitLookInterval.count());
        timeout = timeout < 0 ? look : std::min(timeout, look);
      }
    }
    if (poll_(fds_.data(), fds_.size(), timeout) < 0) {
      if (errno == EINTR) return Error();
      return Error(std::string("poll: ") + SystemDescription(errno));
    }

    for (std::size_t i = 0; i < running_.size(); ++i) {
      const pollfd* p = &fds_[1 + i * kSlots];
      Running& r = *running_[i];
      if (p[kIn].revents != 0) WriteInput(r);
      if (p[kOut].revents != 0) Read(r.child.out(), r.result.out);
      if (p[kErr].revents != 0) Read(r.child.err(), r.result.err);
    }
    if (fds_[0].revents != 0) {
      watching_ = false;
      if (int signo = watch_.stop->signal(); signo != 0) Stop(signo);
    }
    return Error();
  }

  // Passes `signo` on to every program running and settles every command not started.
  void Stop(int signo) {
    watching_ = false;
    stopped_by_ = signo;
    deadline_ = Clock::now() + watch_.grace;
    for (; next_ < commands_.size(); ++next_) results_[next_] = Result{.stopped_by = signo};
    for (std::size_t i = 0; i < running_.size();) {
      running_[i]->result.stopped_by = signo;
      if (Error e = running_[i]->child.Signal(signo)) {
        Abandon(i, e);
        continue;
      }
      ++i;
    }
  }

  // Reads what is left of the program's outputs, waits for it, and records its result.
  void Finish(std::size_t i) {
    std::unique_ptr<Running> r = std::move(running_[i]);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    DrainNow(r->child.out(), r->result.out);
    DrainNow(r->child.err(), r->result.err);
    // Whatever of a stopped program's group is still there goes too.
    if (r->result.stopped_by != 0) (void)r->child.Signal(SIGKILL);
    Expected<Status> status = r->child.Wait();
    if (!status) {
      results_[r->index] = Fail(status.error());
      return;
    }
    r->result.status = *status;
    results_[r->index] = std::move(r->result);
  }

  // Gives up the program at `i` with `error`: ~Child kills it (its group) and waits for it.
  void Abandon(std::size_t i, const Error& error) {
    results_[running_[i]->index] = Fail(error);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // Gives up every command not yet ended with `error`.
  void Abandon(const Error& error) {
    while (!running_.empty()) Abandon(running_.size() - 1, error);
    for (; next_ < commands_.size(); ++next_) results_[next_] = Fail(error);
  }

  void WriteInput(Running& r) {
    ssize_t n = ::write(r.child.in().get(), r.input.data(), r.input.size());
    if (n > 0) r.input.remove_prefix(static_cast<size_t>(n));
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || r.input.empty()) r.child.in().Reset();
  }

  void Read(Fd& fd, std::string& sink) {
    ssize_t n = ::read(fd.get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      sink.append(buffer_.data(), static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      fd.Reset();
    }
  }

  std::span<const Command> commands_;
  const Watch& watch_;
  const std::size_t max_running_;
  internal::PollFn poll_;
  bool watching_;        // the stop source is watched
  int stopped_by_ = 0;   // the stop signal, once one has come
  bool killed_ = false;  // SIGKILL has been sent after the grace time
  Clock::time_point deadline_{};
  std::size_t next_ = 0;  // the next command to start
  std::vector<std::unique_ptr<Running>> running_;
  std::vector<std::optional<Expected<Result>>> results_;  // by command; set once settled
  std::vector<pollfd> fds_;
  std::array<char, 65536> buffer_;
};

}  // namespace

namespace internal {

std::vector<Expected<Result>> RunAllWithPoll(std::span<const Command> commands, const Watch& watch,
                                             std::size_t max_running, PollFn poll_fn) {
  const bool feeds = std::ranges::any_of(
      commands, [](const Command& c) { return c.input.has_value() && !c.input->empty(); });
  PipeSignalHold hold(feeds);
  return Exchange(commands, watch, max_running, poll_fn).Run();
}

Expected<Result> RunWithPoll(const Command& command, const Watch& watch, PollFn poll_fn) {
  return std::move(RunAllWithPoll(std::span(&command, 1), watch, 1, poll_fn).front());
}

}  // namespace internal

Expected<Result> Run(const Command& command, const Watch& watch) {
  return internal::RunWithPoll(command, watch, ::poll);
}

std::vector<Expected<Result>> RunAll(std::span<const Command> commands, const Watch& watch,
                                     std::size_t max_running) {
  return internal::RunAllWithPoll(commands, watch, max_running, ::poll);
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
