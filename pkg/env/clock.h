// The time as a program reads it: a steady clock to measure waits, the calendar for reports.
#ifndef QEL_PKG_ENV_CLOCK_H_
#define QEL_PKG_ENV_CLOCK_H_

#include <chrono>

namespace qel {

class Clock {
 public:
  virtual ~Clock() = default;
  // A clock that never jumps, for deadlines and elapsed times.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // The calendar time, for timestamps.
  virtual std::chrono::system_clock::time_point WallNow() = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point WallNow() override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace qel

#endif  // QEL_PKG_ENV_CLOCK_H_
