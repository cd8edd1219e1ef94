/*
 * Decides how long to wait before the next request, or that no time is left for one. Faulted and
 * AlsoFaulted take in failed answers and any wait the service asked for, Answered ends a row of
 * faults, and Next turns that state into a step. Backoff grows with the faults in a row, while an
 * asked wait is kept as a moment on the steady clock.
 */
#include "gate/schedule.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <random>

#include "gate/retry-after.h"

namespace qel::gate {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// `base` times `share`, rounded to the nanosecond.
nanoseconds Scaled(nanoseconds base, double share) {
  return nanoseconds(std::llround(static_cast<double>(base.count()) * share));
}

}  // namespace

Expected<RandomSource> SeededRandom() {
  try {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    auto engine = std::make_shared<std::mt19937_64>(seed);
    // The engine is shared, so copies of this source continue one sequence instead of each
    // repeating it.
    return RandomSource([engine] { return std::uniform_real_distribution<double>()(*engine); });
  } catch (const std::exception& e) {
    return Fail(Error(std::string("no source of random numbers: ") + e.what()));
  }
}

Schedule::Schedule(ScheduleSettings settings, steady_clock::time_point deadline, Clock& clock,
                   RandomSource random)
    : settings_(settings), deadline_(deadline), clock_(clock), random_(std::move(random)) {
  settings_.delay = std::max<seconds>(settings_.delay, kShortestWait);
  settings_.jitter_percent = std::clamp(settings_.jitter_percent, 0, 100);
}

// Only the backoff starts over; a wait the service asked for still holds until its moment passes.
void Schedule::Answered() { faults_in_a_row_ = 0; }

std::optional<seconds> Schedule::Faulted(std::string_view retry_after) {
  // Enough doublings to reach any cap from any delay of at least a second.
  faults_in_a_row_ = std::min(faults_in_a_row_ + 1, 64);
  return AlsoFaulted(retry_after);
}

std::optional<seconds> Schedule::AlsoFaulted(std::string_view retry_after) {
  const steady_clock::time_point now = clock_.Now();
  std::optional<seconds> asked = ParseRetryAfter(retry_after, clock_.WallNow());
  // Only a later moment replaces the one held, so a shorter ask cannot cut a longer one short.
  if (asked && *asked > seconds(0) && (!not_before_ || now + *asked > *not_before_)) {
    not_before_ = now + *asked;
    asked_ = *asked;
  }
  return asked;
}

nanoseconds Schedule::Backoff() const {
  const nanoseconds cap = std::max<nanoseconds>(kLongestBackoff, settings_.delay);
  nanoseconds wait = settings_.delay;
  // The first fault keeps the plain delay: with 10 s, three faults in a row give 40 s, if the cap
  // allows.
  for (int i = 1; i < faults_in_a_row_ && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

NextStep Schedule::Next() {
  const steady_clock::time_point now = clock_.Now();
  const steady_clock::time_point last_start = deadline_ - kTimeForLastRequest;
  if (now > last_start) return {.kind = NextStep::Kind::kTimeUp};
  const bool held = not_before_ && *not_before_ > now;
  if (held && *not_before_ > last_start) {
    return {.kind = NextStep::Kind::kAskedPastDeadline, .asked = asked_};
  }
  const nanoseconds floor = held ? *not_before_ - now : nanoseconds(0);
  const nanoseconds backoff = Backoff();
  const double jitter = settings_.jitter_percent / 100.0;
  const double draw = jitter > 0 ? std::clamp(random_(), 0.0, 1.0) : 0.5;
  nanoseconds wait;
  if (floor >= backoff) {
    wait = floor + Scaled(floor, jitter * draw);  // lengthened only
  } else {
    // Jitter goes both ways here: 30 s at 20 percent gives 24 s for a draw of 0 and 36 s for 1,
    // but never less than the asked wait.
    wait = std::max(floor, backoff + Scaled(backoff, jitter * (2 * draw - 1)));
  }
  // The deadline bound comes last and may leave less than kShortestWait. It cannot undercut an
  // asked wait, since one past last_start has already returned.
  wait = std::min<nanoseconds>(std::max<nanoseconds>(wait, kShortestWait), last_start - now);
  NextStep step{.kind = NextStep::Kind::kWait, .wait = wait};
  if (held) step.asked = asked_;
  return step;
}

}  // namespace qel::gate
