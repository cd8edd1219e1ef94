/*
 * Runs a script through the seam's spawner and folds lookup, start and exit failures into one
 * RunResult, so callers check a single failure field.
 */
#include "pkg/env/script-runner.h"

namespace qel {

Expected<std::string> runner::FindBash(std::string_view path_list) {
  return process::FindProgram("bash", path_list);
}

runner::RunResult RunScript(const Env& env, std::string_view script_path, runner::Capture capture) {
  runner::RunResult result;
  Expected<std::string> bash = runner::FindBash(env.getenv("PATH").value_or(""));
  if (!bash) {
    result.failure = bash.error();
    return result;
  }
  Expected<process::Result> run =
      env.spawner.Run({.program = *bash,
                       .argv = {"bash", "-o", "pipefail", "--", std::string(script_path)},
                       .capture = capture});
  // An error here leaves the output empty; a script that ran and failed goes on to
  // process::Failure and keeps its output.
  if (!run) {
    result.failure = run.error();
    return result;
  }
  result.failure = process::Failure(*run);
  result.stopped_by = run->stopped_by;
  result.output = std::move(run->out);
  result.stderr_text = std::move(run->err);
  return result;
}

}  // namespace qel
