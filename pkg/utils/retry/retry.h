// A retry policy: call an action until it succeeds or the repetitions are used up, waiting a
// fixed time after every call.
//
//   Error err = retry::Times(n).Wait(std::chrono::seconds(2)).Try(poll);
//
// The action runs at least once and at most retry + 1 times; the loop ends at the first call that
// returns no error. The wait follows every call, the last and the successful one included; a zero
// or negative wait means no sleeping. Try returns the last call's error unchanged, or the
// sleeper's error when a wait was cut short.
#ifndef QEL_PKG_UTILS_RETRY_RETRY_H_
#define QEL_PKG_UTILS_RETRY_RETRY_H_

#include <chrono>
#include <cstdint>
#include <functional>

#include "pkg/env/sleeper.h"
#include "pkg/errors/error.h"

namespace qel::retry {

// One attempt; `attempt` counts from 0.
using Action = std::function<Error(uint64_t attempt)>;

// How the loop waits (pkg/env/sleeper.h): an error cuts the wait short and ends the loop, and Try
// returns that error at once.
using qel::Sleeper;
using qel::SleepFor;

struct Model {
  uint64_t retry = 0;                    // repetitions after the first call
  std::chrono::nanoseconds waitTime{0};  // wait after each call
  Sleeper sleep = SleepFor;              // how waiting is done

  // Sets the repetition count; returns this Model.
  Model& Times(uint64_t count);
  // Sets the wait; returns this Model.
  Model& Wait(std::chrono::nanoseconds wait);
  // Runs the loop. Without an action, returns "no action specified" at once.
  Error Try(const Action& action) const;
};

// A new Model with `count` repetitions and no wait.
Model Times(uint64_t count);

}  // namespace qel::retry

#endif  // QEL_PKG_UTILS_RETRY_RETRY_H_
