/*
 * Finds bash, runs the script with it and turns the outcome into one RunResult. Errors from the
 * search or the start end up in `failure`, so callers have a single place to look.
 */
#include "pkg/runner/runner.h"

#include <cstdlib>

namespace qel::runner {

Expected<std::string> FindBash(std::string_view path_list) {
  return process::FindProgram("bash", path_list);
}

RunResult RunScript(std::string_view script_path, Capture capture, const process::Watch& watch) {
  RunResult result;
  // getenv gives null when PATH is unset, which a string_view can't be built from.
  const char* path_env = std::getenv("PATH");
  Expected<std::string> bash = FindBash(path_env ? path_env : "");
  if (!bash) {
    result.failure = bash.error();
    return result;
  }
  Expected<process::Result> run =
      process::Run({.program = *bash,
                    .argv = {"bash", "-o", "pipefail", "--", std::string(script_path)},
                    .capture = capture,
                    .own_group = watch.stop != nullptr},
                   watch);
  if (!run) {
    result.failure = run.error();
    return result;
  }
  // Computed before the moves below take the captured texts out of `run`.
  result.failure = process::Failure(*run);
  result.stopped_by = run->stopped_by;
  result.output = std::move(run->out);
  result.stderr_text = std::move(run->err);
  return result;
}

}  // namespace qel::runner
