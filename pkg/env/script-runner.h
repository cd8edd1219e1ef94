// How an operation runs the request script it wrote: `bash -o pipefail -- SCRIPT`, started by the
// seam's spawner, bash looked up anew for every run in the seam's PATH (see process::FindProgram).
//
// pipefail makes a failed curl in front of jq fail the run; `--` keeps a script path that begins
// with a dash a path. The script gets this process's environment and working directory and the
// null device as standard input. A run has no time limit: it ends when bash has exited and its
// output has been read.
#ifndef QEL_PKG_ENV_SCRIPT_RUNNER_H_
#define QEL_PKG_ENV_SCRIPT_RUNNER_H_

#include <string>
#include <string_view>

#include "pkg/env/env.h"
#include "pkg/errors/error.h"
#include "pkg/process/process.h"

namespace qel {
namespace runner {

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

// The bash that a run would start, searched for in the colon-separated `path_list`, or the
// error a run would report when there is none.
Expected<std::string> FindBash(std::string_view path_list);

}  // namespace runner

// Runs the script at `script_path` once with env.spawner and returns what it printed and how it
// ended. The captured bytes are there also when the run fails.
runner::RunResult RunScript(const Env& env, std::string_view script_path, runner::Capture capture);

}  // namespace qel

#endif  // QEL_PKG_ENV_SCRIPT_RUNNER_H_
