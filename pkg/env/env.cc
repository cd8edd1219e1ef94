/*
 * Backs the seam's variable lookup, waiting and stop polling with the real process; both stop
 * helpers keep only the StopSource pointer, so a non-null source must outlive the callables they
 * return.
 */
#include "pkg/env/env.h"

#include <cstdlib>

#include "pkg/process/process.h"

namespace qel {

std::optional<std::string> ProcessVariable(std::string_view name) {
  // The copy supplies the terminating null that getenv needs and a string_view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Sleeper StoppableSleeper(const process::StopSource* stop) {
  return [stop](std::chrono::nanoseconds duration) -> Error {
    Expected<int> signo = process::WaitOrStop(duration, stop);
    if (!signo) return signo.error();
    if (*signo != 0) return Error("stopped by signal: " + process::SignalName(*signo));
    return Error();
  };
}

StopSignal StopSignalOf(const process::StopSource* stop) {
  if (stop == nullptr) return [] { return 0; };
  return [stop] { return stop->signal(); };
}

}  // namespace qel
