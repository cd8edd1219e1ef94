// How an operation runs the request script it wrote.
#ifndef QEL_PKG_ENV_SCRIPT_RUNNER_H_
#define QEL_PKG_ENV_SCRIPT_RUNNER_H_

#include <string>

#include "pkg/runner/runner.h"

namespace qel {

class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  // Runs the script at `path` once and returns what it printed and how it ended.
  virtual runner::RunResult Run(const std::string& path, runner::Capture capture) = 0;
};

// Runs scripts for real, with bash (see pkg/runner). With a stop source, each script runs in a
// process group of its own, which a stop signal reaches (then SIGKILL after `watch.grace`).
class BashScriptRunner final : public ScriptRunner {
 public:
  BashScriptRunner() = default;
  explicit BashScriptRunner(process::Watch watch) : watch_(watch) {}
  runner::RunResult Run(const std::string& path, runner::Capture capture) override;

 private:
  process::Watch watch_;
};

}  // namespace qel

#endif  // QEL_PKG_ENV_SCRIPT_RUNNER_H_
