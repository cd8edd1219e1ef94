// Waiting: how the seam sleeps, and the real sleep.
#ifndef QEL_PKG_ENV_SLEEPER_H_
#define QEL_PKG_ENV_SLEEPER_H_

#include <chrono>
#include <functional>

#include "pkg/errors/error.h"

namespace qel {

// Blocks the calling thread for a duration. An error means the wait was cut short and whoever
// waits must stop: a stop signal, or a failure. Tests inject one that only records.
using Sleeper = std::function<Error(std::chrono::nanoseconds)>;

// Sleeps for real (nanosleep, resumed after interruptions); never fails.
Error SleepFor(std::chrono::nanoseconds duration);

}  // namespace qel

#endif  // QEL_PKG_ENV_SLEEPER_H_
