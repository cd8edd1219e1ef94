// Runs a request script with bash and captures what it prints.
//
// bash is looked up anew for every run in the directories of PATH, in order; an empty entry means
// the working directory, and only a bash that is not a directory and has an execute bit counts.
// It is started as `bash -o pipefail -- SCRIPT`: pipefail so that a failed curl in front of jq
// fails the run, and `--` so that a script path beginning with a dash stays a path. The child gets
// the tool's environment and working directory, the null device as standard input and no other
// inherited descriptor. The run has no time limit; it ends when bash has exited and both of its
// output streams have been read to the end.
#ifndef QEL_PKG_RUNNER_RUNNER_H_
#define QEL_PKG_RUNNER_RUNNER_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel::runner {

// How standard output and standard error are captured.
enum class Capture {
  kCombined,  // one stream, in the order written; everything lands in RunResult::output
  kSeparate,  // two buffers: RunResult::output and RunResult::errors
};

struct RunResult {
  // No error when bash exited with status 0. Otherwise "exit status N", "signal: NAME" (with
  // " (core dumped)" when a core was written), or a text naming bash when none could be started.
  Error error;
  std::string output;  // standard output (with kCombined, standard error too)
  std::string errors;  // standard error (kSeparate only)
};

// Runs `bash -o pipefail -- script_path`. The captured bytes are there also when the run fails.
RunResult RunScript(std::string_view script_path, Capture capture);

// The bash that a run would start, searched for in the colon-separated `path_list`, or the
// error a run would report when there is none.
Expected<std::string> FindBash(std::string_view path_list);

// The conventional lower-case name of signal `signo` ("killed", "terminated", ...), or
// "signal N" for one without a name.
std::string SignalName(int signo);

}  // namespace qel::runner

#endif  // QEL_PKG_RUNNER_RUNNER_H_
