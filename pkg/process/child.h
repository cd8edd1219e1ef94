// A program started with posix_spawn, and what it is started with.
//
// A child gets: the program given (no search), its argument vector, this process's environment
// with the changes asked for, the null device or a pipe as standard input, pipes for what is
// captured, no other open descriptor, an empty signal mask, and the default disposition for every
// signal but those this process ignores, which stay ignored.
#ifndef QEL_PKG_PROCESS_CHILD_H_
#define QEL_PKG_PROCESS_CHILD_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/errors/error.h"
#include "pkg/process/fd.h"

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

}  // namespace qel::process

#endif  // QEL_PKG_PROCESS_CHILD_H_
