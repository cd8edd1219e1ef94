#include "pkg/env/env.h"

#include "pkg/process/process.h"

namespace qel {

retry::Sleeper StoppableSleeper(const process::StopSource* stop) {
  return [stop](std::chrono::nanoseconds duration) -> Error {
    Expected<int> signo = process::WaitOrStop(duration, stop);
    if (!signo) return signo.error();
    if (*signo != 0) return Error("stopped by signal: " + process::SignalName(*signo));
    return Error();
  };
}

}  // namespace qel
