/*
 * Runs an action repeatedly under a policy that chained setters fill in on one Model.
 */
#include "pkg/utils/retry/retry.h"

namespace qel::retry {

Model& Model::Times(uint64_t count) {
  retry = count;
  return *this;
}

Model& Model::Wait(std::chrono::nanoseconds wait) {
  waitTime = wait;
  return *this;
}

Error Model::Try(const Action& action) const {
  if (!action) return Error("no action specified");
  Error result;
  // `result` starts out as no error, so `attempt == 0` is what lets the first call happen.
  for (uint64_t attempt = 0; (attempt == 0 || result) && attempt <= retry; ++attempt) {
    result = action(attempt);
    if (waitTime > std::chrono::nanoseconds::zero()) {
      if (Error stopped = sleep(waitTime)) return stopped;
    }
  }
  return result;
}

Model Times(uint64_t count) { return Model{}.Times(count); }

}  // namespace qel::retry
