/*
 * Waits with nanosleep, which writes the time not yet slept back into `left`, so an interrupted
 * wait resumes instead of starting over.
 */
#include "pkg/env/sleeper.h"

#include <errno.h>
#include <time.h>

namespace qel {

Error SleepFor(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return Error();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec left{static_cast<time_t>(secs.count()), static_cast<long>((duration - secs).count())};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return Error();
}

}  // namespace qel
