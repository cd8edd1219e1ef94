// When qel-gate sends its next request: the wait between polls, the backoff after repeated
// faults, the wait a service asks for with Retry-After, and the jitter that keeps a fleet of
// gates started together from polling in step.
//
// The schedule only decides; the caller sleeps, sends and reports back what it got. It reads the
// time from the clock it is given and draws from the random source it is given, nothing else.
// One schedule may serve one run's loop or several runs followed together: a Retry-After that any
// request got holds back every request after it, and a good answer to any of them ends the
// backoff.
#ifndef QEL_GATE_SCHEDULE_H_
#define QEL_GATE_SCHEDULE_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "pkg/env/clock.h"
#include "pkg/errors/error.h"

namespace qel::gate {

// A number drawn at random, evenly over [0, 1] (1 itself may come, or not).
using RandomSource = std::function<double()>;

// A source of its own, seeded from std::random_device: never from the clock, which would give a
// fleet of gates started together one and the same sequence. An error when the system has no
// source of random numbers.
Expected<RandomSource> SeededRandom();

// The time a request needs before the deadline: none starts later than this before it.
inline constexpr std::chrono::seconds kTimeForLastRequest{1};
// The shortest wait between two requests (unless the deadline is nearer).
inline constexpr std::chrono::seconds kShortestWait{1};
// The backoff grows no longer than this, or than the delay when that is longer.
inline constexpr std::chrono::seconds kLongestBackoff{60};

struct ScheduleSettings {
  std::chrono::seconds delay{5};  // the wait between polls while all goes well (at least 1 s)
  int jitter_percent = 20;        // each wait is spread over ± this share of it; 0 to 100
};

// What to do after a request.
struct NextStep {
  enum class Kind {
    kWait,               // wait `wait`, then send the next request
    kTimeUp,             // less than kTimeForLastRequest is left: send nothing more
    kAskedPastDeadline,  // the service asked to wait past the last moment a request may start:
                         // send nothing more
  };
  Kind kind = Kind::kWait;
  std::chrono::nanoseconds wait{};  // kWait: at least kShortestWait, unless the deadline is near
  // The wait in whole seconds that a Retry-After asked for, when it holds the next request back:
  // always for kAskedPastDeadline, and for kWait while that wait is not over.
  std::optional<std::chrono::seconds> asked{};
};

class Schedule {
 public:
  // `deadline` on the clock's steady time; `random` is drawn from only when there is jitter.
  Schedule(ScheduleSettings settings, std::chrono::steady_clock::time_point deadline, Clock& clock,
           RandomSource random);

  // A request got an answer that is no transient fault: the backoff returns to the delay. A
  // wait asked for earlier still holds.
  void Answered();

  // A request met a transient fault: no answer, HTTP 5xx, 408 or 429, or an answer that could
  // not be read. Each one in a row doubles the wait (the delay after the first, then twice,
  // four times, ...) up to max(kLongestBackoff, delay). `retry_after` is the value of the
  // Retry-After header of an HTTP 429 or 503 answer, or empty: when it reads as a wait (see
  // retry-after.h), no request starts before that wait is over; otherwise it is ignored. Gives
  // the wait it read, in whole seconds.
  std::optional<std::chrono::seconds> Faulted(std::string_view retry_after = {});
  // Another request of the same round as one told by Faulted met a transient fault too: its
  // Retry-After holds as there, but the backoff grows once a round, not once a request.
  std::optional<std::chrono::seconds> AlsoFaulted(std::string_view retry_after = {});

  // What to do now, after the last request: how long to wait, or to stop. The wait is the
  // backoff spread at random over ±jitter percent of it; never shorter than a wait asked with
  // Retry-After (jitter only lengthens that one: up to +jitter percent), never shorter than
  // kShortestWait, and never so long that less than kTimeForLastRequest is left before the
  // deadline.
  NextStep Next();

  // The wait before jitter, given the faults in a row so far.
  std::chrono::nanoseconds Backoff() const;

 private:
  ScheduleSettings settings_;
  std::chrono::steady_clock::time_point deadline_;
  Clock& clock_;
  RandomSource random_;
  int faults_in_a_row_ = 0;
  // The earliest moment a request may start, as a Retry-After asked, and the wait it asked.
  std::optional<std::chrono::steady_clock::time_point> not_before_{};
  std::chrono::seconds asked_{};
};

}  // namespace qel::gate

#endif  // QEL_GATE_SCHEDULE_H_
