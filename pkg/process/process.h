// Running programs to their end: their input written, what they print captured, all of them
// served by one poll loop that also watches for a stop. The programs start as child.h says.
#ifndef QEL_PKG_PROCESS_PROCESS_H_
#define QEL_PKG_PROCESS_PROCESS_H_

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"
#include "pkg/process/child.h"
#include "pkg/process/stop-signal.h"

namespace qel::process {

struct Result {
  Status status{};
  int stopped_by = 0;  // the stop signal passed on to the program, or 0
  std::string out{};   // standard output (with kCombined, standard error too)
  std::string err{};   // standard error (kSeparate only)
};

// What Run and RunAll watch besides the programs.
struct Watch {
  // When it asks to stop, the same signal goes to every program running (to its group when it
  // has one); after `grace`, SIGKILL follows. Not owned; may be null.
  const StopSource* stop = nullptr;
  std::chrono::nanoseconds grace = std::chrono::seconds(2);
};

// Starts `command`, writes its input, reads its output to the end and waits for it, with no time
// limit. Errors when it cannot be started or watched (the program is then killed); how it ended,
// well or not, is in the result. A stop asked for before the start starts nothing.
Expected<Result> Run(const Command& command, const Watch& watch = {});

// Runs each of `commands` as Run does, at most `max_running` (0 counts as 1) at a time, starting
// the next one, in order, as soon as one ends. The results come in the order of `commands`; one
// that could not be started holds its error and the others go on. Once `watch.stop` asks to stop,
// every program running is stopped as Run stops one and none starts any more: each one not
// started gets a result with only `stopped_by` set. When the programs can no longer be watched,
// every one not yet ended is killed and holds that error. No program outlives the call.
std::vector<Expected<Result>> RunAll(std::span<const Command> commands, const Watch& watch,
                                     std::size_t max_running);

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
// RunAll with `poll_fn` in place of ::poll.
std::vector<Expected<Result>> RunAllWithPoll(std::span<const Command> commands, const Watch& watch,
                                             std::size_t max_running, PollFn poll_fn);
}  // namespace internal

}  // namespace qel::process

#endif  // QEL_PKG_PROCESS_PROCESS_H_
