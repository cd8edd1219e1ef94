#include "pkg/env/script-runner.h"

namespace qel {

runner::RunResult BashScriptRunner::Run(const std::string& path, runner::Capture capture) {
  return runner::RunScript(path, capture, watch_);
}

}  // namespace qel
