// Runs a request script as `bash -o pipefail -- SCRIPT` and captures what it prints.
//
// bash is looked up anew for every run in PATH (see process::FindProgram). pipefail makes a failed
// curl in front of jq fail the run; `--` keeps a script path that begins with a dash a path. The
// script gets this process's environment and working directory and the null device as standard
// input. A run has no time limit: it ends when bash has exited and its output has been read.
#ifndef QEL_PKG_RUNNER_RUNNER_H_
#define QEL_PKG_RUNNER_RUNNER_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/process/process.h"

namespace qel::runner {

// kCombined (everything in RunResult::output, in the order written) or kSeparate.
using process::Capture;

struct RunResult {
  // None when bash exited with status 0. Otherwise "exit status N", "signal: NAME" (with
  // " (core dumped)" when a core was written), "stopped by signal: NAME", or a text naming bash
  // when none could be started.
  Error failure;
  int stopped_by = 0;       // the stop signal passed on to the script, or 0
  std::string output;       // standard output (with kCombined, standard error too)
  std::string stderr_text;  // standard error (kSeparate only)
};

// Runs `bash -o pipefail -- script_path`. The captured bytes are there also when the run fails.
// With a stop source in `watch`, the script runs in a process group of its own, which a stop
// reaches as a whole (see process::Watch).
RunResult RunScript(std::string_view script_path, Capture capture,
                    const process::Watch& watch = {});

// The bash that a run would start, searched for in the colon-separated `path_list`, or the
// error a run would report when there is none.
Expected<std::string> FindBash(std::string_view path_list);

}  // namespace qel::runner

#endif  // QEL_PKG_RUNNER_RUNNER_H_
