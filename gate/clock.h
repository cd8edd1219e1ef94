// The time as qel-gate reads it: a steady clock to measure the wait, the calendar for reports.
#ifndef QEL_GATE_CLOCK_H_
#define QEL_GATE_CLOCK_H_

#include <chrono>

namespace qel::gate {

class Clock {
 public:
  virtual ~Clock() = default;
  // A clock that never jumps, for the deadline and the elapsed time.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // The calendar time, for the reports' timestamps.
  virtual std::chrono::system_clock::time_point WallNow() = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point WallNow() override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace qel::gate

#endif  // QEL_GATE_CLOCK_H_
