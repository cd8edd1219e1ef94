/*
 * Starts a program with posix_spawn, then signals, watches and reaps it. Start makes the pipes,
 * records in a SpawnSetup what the new process does before exec, spawns it, and hands this
 * process's pipe ends to the Child. From then on pid_ decides what the methods may do: it names a
 * program not yet waited for and becomes -1 at Wait or a move. Exited looks without reaping, so
 * Signal and Wait stay possible after it.
 */
#include "pkg/process/child.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pkg/errors/sys-error.h"

extern char** environ;

namespace qel::process {
namespace {

Error CallError(const char* call, int errnum) {
  return Error(std::string(call) + ": " + SystemDescription(errnum));
}

Error MakePipe(Fd& read, Fd& write) {
  int fds[2];
  // Close-on-exec keeps these ends out of programs that other threads start meanwhile; the copies
  // made by dup2 lack the flag and survive exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return CallError("pipe", errno);
  read.Reset(fds[0]);
  write.Reset(fds[1]);
  return Error();
}

// posix_spawn's file actions and attributes, released when they go out of scope. Every call
// reports its failure.
class SpawnSetup {
 public:
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    // Init can fail between its two steps, so each flag lets only what was initialised be
    // destroyed.
    if (has_actions_) posix_spawn_file_actions_destroy(&actions_);
    if (has_attr_) posix_spawnattr_destroy(&attr_);
  }

  Error Init() {
    if (int rc = posix_spawn_file_actions_init(&actions_)) {
      return CallError("posix_spawn_file_actions_init", rc);
    }
    has_actions_ = true;
    if (int rc = posix_spawnattr_init(&attr_)) return CallError("posix_spawnattr_init", rc);
    has_attr_ = true;
    return Error();
  }
  Error Open(int fd, const char* path, int flags) {
    return Check(posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0),
                 "posix_spawn_file_actions_addopen");
  }
  Error Dup2(int from, int to) {
    return Check(posix_spawn_file_actions_adddup2(&actions_, from, to),
                 "posix_spawn_file_actions_adddup2");
  }
  Error CloseFrom(int from) {
    return Check(posix_spawn_file_actions_addclosefrom_np(&actions_, from),
                 "posix_spawn_file_actions_addclosefrom_np");
  }
  Error Chdir(const std::string& dir) {
    return Check(posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()),
                 "posix_spawn_file_actions_addchdir_np");
  }
  // An empty signal mask; the default disposition for every signal not ignored here; a new
  // process group when `own_group`.
  Error Attributes(bool own_group) {
    sigset_t none, to_default;
    sigemptyset(&none);
    sigfillset(&to_default);
    // Exec keeps an ignored signal ignored, but listing it in the set would reset it, so ignored
    // ones are taken out. The null action makes sigaction only a query.
    for (int signo = 1; signo < NSIG; ++signo) {
      struct sigaction current {};
      if (::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        sigdelset(&to_default, signo);
      }
    }
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      // Group 0 stands for the child's own pid, which is what lets Signal reach the group as
      // -pid_.
      if (Error e = Check(posix_spawnattr_setpgroup(&attr_, 0), "posix_spawnattr_setpgroup")) {
        return e;
      }
    }
    if (Error e = Check(posix_spawnattr_setsigmask(&attr_, &none), "posix_spawnattr_setsigmask")) {
      return e;
    }
    if (Error e = Check(posix_spawnattr_setsigdefault(&attr_, &to_default),
                        "posix_spawnattr_setsigdefault")) {
      return e;
    }
    return Check(posix_spawnattr_setflags(&attr_, flags), "posix_spawnattr_setflags");
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  static Error Check(int rc, const char* call) { return rc == 0 ? Error() : CallError(call, rc); }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool has_actions_ = false, has_attr_ = false;
};

// This process's environment with `changes` set or replaced in place, as "NAME=VALUE" texts.
std::vector<std::string> Environment(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  // With A=1, PATH=/bin, A=2 and the change A=3, the first A becomes A=3 and the second is cleared
  // and dropped, giving A=3, PATH=/bin. Changes apply in order, so the last one for a name wins.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : changes) {
    std::string entry = name + "=" + value;
    bool replaced = false;
    for (std::string& old : env) {
      // The '=' check keeps PATH from matching PATHEXT=x, and the size check keeps that index in
      // range.
      if (old.size() > name.size() && old.starts_with(name) && old[name.size()] == '=') {
        if (!replaced)
          old = entry;
        else
          old.clear();  // a duplicate of the name; dropped below
        replaced = true;
      }
    }
    if (!replaced) env.push_back(std::move(entry));
  }
  std::erase_if(env, [](const std::string& s) { return s.empty(); });
  return env;
}

// The pointers lead into `strings`, which must stay alive and unchanged while they are used; the
// null ends the array as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

Status DecodeStatus(int status) {
  Status s;
  if (WIFEXITED(status)) s.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
    s.core_dumped = WCOREDUMP(status);
  }
  return s;
}

}  // namespace

Expected<Child> Child::Start(const Command& command) {
  if (command.argv.empty()) return Fail(Error("cannot start " + command.program + ": no argv[0]"));
  // The ends meant for the child stay in these locals and close on return. If out_write stayed
  // open here, reading out_read would never reach its end.
  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (command.input) {
    if (Error e = MakePipe(in_read, in_write)) return Fail(e);
  }
  if (Error e = MakePipe(out_read, out_write)) return Fail(e);
  if (command.capture == Capture::kSeparate) {
    if (Error e = MakePipe(err_read, err_write)) return Fail(e);
  }

  SpawnSetup setup;
  if (Error e = setup.Init()) return Fail(e);
  Error e = command.input ? setup.Dup2(in_read.get(), 0) : setup.Open(0, "/dev/null", O_RDONLY);
  if (!e) e = setup.Dup2(out_write.get(), 1);
  if (!e && command.capture == Capture::kCombined) e = setup.Dup2(out_write.get(), 2);
  if (!e && command.capture == Capture::kSeparate) e = setup.Dup2(err_write.get(), 2);
  // Actions run in the order added, so this must follow the copies to 0, 1 and 2, whose sources it
  // closes. It also covers descriptors this process opened without close-on-exec.
  if (!e) e = setup.CloseFrom(3);
  // The directory changes before exec, so a relative `program` is resolved from `cwd`.
  if (!e && !command.cwd.empty()) e = setup.Chdir(command.cwd);
  if (!e) e = setup.Attributes(command.own_group);
  if (e) return Fail(e);

  std::vector<std::string> args = command.argv;
  std::vector<char*> argv = Pointers(args);
  std::vector<std::string> env;
  std::vector<char*> envp;
  if (!command.env.empty()) {
    env = Environment(command.env);
    envp = Pointers(env);
  }
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, command.program.c_str(), setup.actions(), setup.attr(), argv.data(),
                         command.env.empty() ? environ : envp.data());
  if (rc != 0) {
    std::string name = command.argv[0] == command.program
                           ? command.program
                           : command.argv[0] + " (" + command.program + ")";
    return Fail(Error("cannot start " + name + ": " + SystemDescription(rc)));
  }
  Child child(pid, command.own_group);
  child.name_ = command.argv[0];
  child.in_ = std::move(in_write);
  child.out_ = std::move(out_read);
  child.err_ = std::move(err_read);
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      name_(std::move(other.name_)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The program held so far must be ended before pid_ is overwritten, or nothing could wait for
    // it any more.
    KillAndWait();
    pid_ = std::exchange(other.pid_, -1);
    own_group_ = other.own_group_;
    name_ = std::move(other.name_);
    in_ = std::move(other.in_);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Child::~Child() { KillAndWait(); }

// SIGKILL cannot be caught or ignored, so the wait that follows comes to an end. Errors are
// dropped, as a destructor has no way to return them.
void Child::KillAndWait() {
  if (pid_ < 0) return;
  (void)Signal(SIGKILL);
  (void)Wait();
}

Error Child::Signal(int signo) {
  // Needed for more than the message: with pid_ at -1 and no group, kill would signal every
  // process this one may signal.
  if (pid_ < 0) return Error("no running program to signal");
  if (::kill(own_group_ ? -pid_ : pid_, signo) != 0 && errno != ESRCH) {
    return CallError("kill", errno);
  }
  return Error();
}

Expected<bool> Child::Exited() {
  if (pid_ < 0) return Fail(Error("no running program to watch"));
  // waitid with WNOHANG also returns 0 for a program still running; si_pid, zeroed beforehand,
  // tells the two apart. WNOWAIT leaves the exit status for Wait.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return Fail(Error("wait for " + name_ + ": " + SystemDescription(errno)));
  }
  return info.si_pid != 0;
}

Expected<Status> Child::Wait() {
  if (pid_ < 0) return Fail(Error("no running program to wait for"));
  // Cleared before the wait, so even a failed one leaves no id behind that the system could give
  // to another process.
  const pid_t pid = std::exchange(pid_, -1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(Error("wait for " + name_ + ": " + SystemDescription(errno)));
  }
  return DecodeStatus(status);
}

}  // namespace qel::process
