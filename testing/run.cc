/*
 * Runs a command line in bash with a pipe for each standard stream. RunBash sets up the pipes, the
 * child's descriptors, signals and environment, and spawns it; Exchange then moves all data, and
 * only after that is the child waited for. The parent closes its copies of the child's pipe ends
 * before Exchange, because an output reaches its end only when no writer is left.
 */
#include "testing/run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>

#include "pkg/errors/sys-error.h"

extern char** environ;

namespace qel::testutil {
namespace {

// A pipe whose ends close when it goes out of scope.
struct Pipe {
  // -1 marks a closed end. Closing twice does no harm, and Exchange loops until its three ends are
  // all -1.
  int read = -1, write = -1;
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  Error Open() {
    int fds[2];
    // Close-on-exec keeps these descriptors out of other programs started meanwhile; the copies
    // that dup2 makes for the child lose the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe: " + SystemDescription(errno));
    read = fds[0];
    write = fds[1];
    return Error();
  }
};

// The caller's environment with `changes` applied, as "NAME=VALUE" texts.
std::vector<std::string> Environment(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string> vars;
  // Keeps the original order beside the map: A=1, B=2 with the changes A=3, C=4 gives A=3, B=2,
  // C=4. Of a name that the environment holds twice the first entry counts, of repeated changes
  // the last.
  std::vector<std::string> order;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    if (vars.emplace(name, std::string(entry)).second) order.push_back(name);
  }
  for (const auto& [name, value] : changes) {
    if (vars.insert_or_assign(name, name + "=" + value).second) order.push_back(name);
  }
  std::vector<std::string> out;
  for (const std::string& name : order) out.push_back(vars[name]);
  return out;
}

// Feeds `input` to `in_fd` and reads `out_fd` and `err_fd` to their ends, all at once, so that no
// pipe can fill up and stall the child.
void Exchange(Pipe& in, Pipe& out, Pipe& err, std::string_view input, RunOutput& result) {
  ::fcntl(in.write, F_SETFL, O_NONBLOCK);
  // With nothing to write, the child sees the end of its input at once.
  if (input.empty()) in.CloseWrite();
  char buf[65536];
  // Ends when both outputs are closed, not when bash exits: a background process that inherited
  // one of them keeps the loop going.
  while (in.write >= 0 || out.read >= 0 || err.read >= 0) {
    // poll skips a negative descriptor and sets its revents to 0, so closed ends can stay in the
    // array.
    std::array<pollfd, 3> fds{pollfd{in.write, POLLOUT, 0}, pollfd{out.read, POLLIN, 0},
                              pollfd{err.read, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      ssize_t n = ::write(in.write, input.data(), input.size());
      // A write may take only a part: of 100000 bytes it may accept 65536, and the other 34464
      // wait for the next round.
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      // A child that closed its input makes the write fail with EPIPE, which ends the feeding but
      // not the reading.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) in.CloseWrite();
    }
    std::pair<Pipe*, std::string*> sources[] = {{&out, &result.out}, {&err, &result.err}};
    for (size_t i = 0; i < 2; ++i) {
      if (fds[i + 1].revents == 0) continue;
      ssize_t n = ::read(sources[i].first->read, buf, sizeof buf);
      if (n > 0) {
        sources[i].second->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        sources[i].first->CloseRead();
      }
    }
  }
}

}  // namespace

Expected<RunOutput> RunBash(std::string_view command_line, const RunOptions& options) {
  Pipe in, out, err;
  for (Pipe* p : {&in, &out, &err}) {
    if (Error e = p->Open()) return Fail(e);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // File actions run in the order added, so the pipes are copied to 0, 1 and 2 before everything
  // from 3 up is closed.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked or ignored signal would otherwise be inherited through exec.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = Environment(options.env);
  std::vector<char*> envp;
  // The pointers refer into `env`, which must stay unchanged until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string command(command_line);
  char arg0[] = "bash", dash_c[] = "-c";
  char* argv[] = {arg0, dash_c, command.data(), nullptr};

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, "bash", &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return Fail(Error("cannot start bash: " + SystemDescription(rc)));

  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();
  RunOutput result;
  {
    // A child that exits without reading all of its input must not kill the test with SIGPIPE:
    // the signal is held back while writing, and one that this write raised is taken away.
    sigset_t pipe_signal, old_mask, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    sigpending(&pending);
    // A SIGPIPE that was already pending belongs to the caller and is left alone.
    bool was_pending = sigismember(&pending, SIGPIPE);
    Exchange(in, out, err, options.input, result);
    sigpending(&pending);
    if (!was_pending && sigismember(&pending, SIGPIPE)) {
      // A zero timeout takes the pending signal without waiting. This must happen before the old
      // mask returns, or the signal would be delivered.
      timespec zero{0, 0};
      ::sigtimedwait(&pipe_signal, nullptr, &zero);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(Error("waitpid: " + SystemDescription(errno)));
  }
  // `exit 3` gives exit_code 3 and signal 0; an end by SIGTERM gives -1 and 15.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace qel::testutil
