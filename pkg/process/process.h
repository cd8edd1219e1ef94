// Starting a program and capturing what it prints, with posix_spawn and one poll loop.
//
// A child gets: the program given (no search), its argument vector, this process's environment
// with the changes asked for, the null device or a pipe as standard input, pipes for what is
// captured, no other open descriptor, an empty signal mask, and the default disposition for every
// signal but those this process ignores, which stay ignored.
#ifndef QEL_PKG_PROCESS_PROCESS_H_
#define QEL_PKG_PROCESS_PROCESS_H_

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/errors/error.h"
#include "pkg/process/fd.h"
#include "pkg/process/stop-signal.h"

namespace qel::process {

// How standard output and standard error are captured.
enum class Capture {
  kCombined,    // one pipe for both, so the bytes keep the order in which they were written
  kSeparate,    // a pipe each
  kOutputOnly,  // standard output only; standard error is this process's own
};

struct Command {
  std::string program{};               // path of the program, used as given
  std::vector<std::string> argv{};     // its argument vector, argv[0] included
  std::optional<std::string> input{};  // bytes for standard input; none: the null device
  Capture capture = Capture::kSeparate;
  std::string cwd{};  // working directory; empty: this process's
  // Variables set, or replaced, in a copy of this process's environment.
  std::vector<std::pair<std::string, std::string>> env{};
  bool own_group = false;  // in a new process group, led by the child
};

// How a program ended.
struct Status {
  int exit_code = -1;        // its exit status, or -1 when a signal ended it
  int signal = 0;            // the signal that ended it, or 0
  bool core_dumped = false;  // whether that signal wrote a core
};

struct Result {
  Status status{};
  int stopped_by = 0;  // the stop signal passed on to the program, or 0
  std::string out{};   // standard output (with kCombined, standard error too)
  std::string err{};   // standard error (kSeparate only)
};

// What Run watches besides the program.
struct Watch {
  // When it asks to stop, the same signal goes to the program (to its group when it has one);
  // after `grace`, SIGKILL follows. Not owned; may be null.
  const StopSource* stop = nullptr;
  std::chrono::nanoseconds grace = std::chrono::seconds(2);
};

// A started program. Destroying one that has not been waited for kills it (its group when it has
// one) and waits for it.
class Child {
 public:
  // Starts `command`. With `command.input`, in() is the write end of its standard input, to be
  // written and closed by the caller.
  static Expected<Child> Start(const Command& command);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  Fd& in() { return in_; }
  Fd& out() { return out_; }
  Fd& err() { return err_; }

  // Sends `signo` to the program, or to its whole group when it has one. Never reaches another
  // process: until Wait, the program's id stays taken even after it has exited.
  Error Signal(int signo);
  // Whether the program has exited, without waiting for it.
  Expected<bool> Exited();
  // Waits for the program to end and releases it; once only.
  Expected<Status> Wait();

 private:
  Child(pid_t pid, bool own_group) : pid_(pid), own_group_(own_group) {}
  void KillAndWait();
  pid_t pid_ = -1;  // -1 once waited for or moved from
  bool own_group_ = false;
  std::string name_;  // argv[0], for error texts
  Fd in_, out_, err_;
};

// Starts `command`, writes its input, reads its output to the end and waits for it, with no time
// limit. Errors when it cannot be started or watched (the program is then killed); how it ended,
// well or not, is in the result. A stop asked for before the start starts nothing.
Expected<Result> Run(const Command& command, const Watch& watch = {});

// How a run ended, as an error: none for exit status 0, else "exit status N", "signal: NAME"
// (with " (core dumped)" when a core was written), or "stopped by signal: NAME".
Error Failure(const Result& result);

// The conventional lower-case name of signal `signo` ("killed", "terminated", ...), or
// "signal N" for one without a name.
std::string SignalName(int signo);

// `name` in the directories of the colon-separated `path_list`, in order, the way a shell looks
// for a command: an empty entry is the working directory, and only a file that is not a directory
// and has an execute bit counts. Errors in the words of a failed command lookup.
Expected<std::string> FindProgram(std::string_view name, std::string_view path_list);

namespace internal {
// Run with `poll_fn` in place of ::poll, for tests of its failures.
using PollFn = int (*)(pollfd*, nfds_t, int);
Expected<Result> RunWithPoll(const Command& command, const Watch& watch, PollFn poll_fn);
}  // namespace internal

}  // namespace qel::process

#endif  // QEL_PKG_PROCESS_PROCESS_H_
