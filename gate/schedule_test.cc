#include "gate/schedule.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gate/retry-after.h"
#include "testing/fake-env.h"

namespace qel::gate {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using Kind = NextStep::Kind;

class ScheduleTest : public ::testing::Test {
 protected:
  // A schedule on a new clock, its deadline `timeout` away; its random source gives `draw_`.
  Schedule Make(seconds delay, int jitter_percent, seconds timeout = seconds(3600)) {
    clock_ = std::make_unique<testutil::FakeClock>();
    return Schedule({.delay = delay, .jitter_percent = jitter_percent}, clock_->Now() + timeout,
                    *clock_, [this] {
                      ++draws_;
                      return draw_;
                    });
  }
  void Advance(nanoseconds d) { clock_->Advance(d); }

  // Its calendar time starts at Fri, 02 Jan 2026 03:04:05 GMT.
  std::unique_ptr<testutil::FakeClock> clock_;
  double draw_ = 0.5;
  int draws_ = 0;
};

struct BackoffCase {
  seconds delay;
  int faults;  // in a row
  seconds wait;
};

TEST_F(ScheduleTest, BackoffDoublesUpToItsCapAndAGoodAnswerEndsIt) {
  const std::vector<BackoffCase> cases = {
      {seconds(5), 0, seconds(5)},         {seconds(5), 1, seconds(5)},
      {seconds(5), 2, seconds(10)},        {seconds(5), 3, seconds(20)},
      {seconds(5), 4, seconds(40)},        {seconds(5), 5, seconds(60)},
      {seconds(5), 6, seconds(60)},        {seconds(5), 200, seconds(60)},
      {seconds(1), 7, seconds(60)},        {seconds(1), 6, seconds(32)},
      {seconds(45), 2, seconds(60)},                                       // the cap, not 90
      {seconds(90), 1, seconds(90)},       {seconds(90), 3, seconds(90)},  // a delay above the cap
      {seconds(86400), 9, seconds(86400)},
  };
  for (const BackoffCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay.count()) + " s, " + std::to_string(c.faults) + " faults");
    Schedule s = Make(c.delay, 0, seconds(864000));
    for (int i = 0; i < c.faults; ++i) s.Faulted();
    EXPECT_EQ(s.Backoff(), c.wait);
    NextStep step = s.Next();
    EXPECT_EQ(step.kind, Kind::kWait);
    EXPECT_EQ(step.wait, c.wait);
    EXPECT_EQ(step.asked, std::nullopt);
    s.Answered();
    EXPECT_EQ(s.Next().wait, c.delay);
    s.Faulted();
    EXPECT_EQ(s.Next().wait, c.delay);  // the first fault after a good answer waits the delay
  }
  EXPECT_EQ(draws_, 0);  // no jitter, no draws
}

struct JitterCase {
  seconds delay;
  int faults;
  int jitter_percent;
  double draw;
  nanoseconds wait;
};

TEST_F(ScheduleTest, JitterSpreadsTheWaitOverItsShare) {
  const std::vector<JitterCase> cases = {
      {seconds(5), 0, 20, 0.0, seconds(4)},  {seconds(5), 0, 20, 1.0, seconds(6)},
      {seconds(5), 0, 20, 0.5, seconds(5)},  {seconds(5), 0, 20, 0.25, milliseconds(4500)},
      {seconds(5), 0, 0, 0.0, seconds(5)},   {seconds(5), 0, 0, 1.0, seconds(5)},
      {seconds(5), 2, 20, 0.0, seconds(8)},  // the backoff is spread too
      {seconds(5), 9, 20, 1.0, seconds(72)}, {seconds(2), 0, 100, 1.0, seconds(4)},
      {seconds(1), 0, 20, 0.0, seconds(1)},  // never below one second
      {seconds(2), 0, 100, 0.0, seconds(1)}, {seconds(2), 0, 80, 0.1, seconds(1)},
  };
  for (const JitterCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay.count()) + " s, " + std::to_string(c.faults) +
                 " faults, jitter " + std::to_string(c.jitter_percent) + ", draw " +
                 std::to_string(c.draw));
    Schedule s = Make(c.delay, c.jitter_percent);
    for (int i = 0; i < c.faults; ++i) s.Faulted();
    draw_ = c.draw;
    draws_ = 0;
    NextStep step = s.Next();
    EXPECT_EQ(step.kind, Kind::kWait);
    EXPECT_EQ(step.wait, c.wait);
    EXPECT_EQ(draws_, c.jitter_percent > 0 ? 1 : 0);
  }
}

struct DeadlineCase {
  milliseconds now;  // since the start; the deadline is at 60 s
  double draw;
  Kind kind;
  nanoseconds wait;
};

TEST_F(ScheduleTest, KeepsOneSecondBeforeTheDeadlineForALastRequest) {
  const std::vector<DeadlineCase> cases = {
      {milliseconds(50'000), 1.0, Kind::kWait, seconds(6)},
      {milliseconds(54'000), 1.0, Kind::kWait, seconds(5)},
      {milliseconds(57'500), 0.5, Kind::kWait, milliseconds(1500)},
      {milliseconds(58'500), 0.0, Kind::kWait, milliseconds(500)},  // shorter than a second
      {milliseconds(59'000), 0.5, Kind::kWait, seconds(0)},         // the last request, at once
      {milliseconds(59'001), 0.5, Kind::kTimeUp, seconds(0)},
      {milliseconds(75'000), 0.5, Kind::kTimeUp, seconds(0)},
  };
  for (const DeadlineCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.now.count()) + " ms");
    Schedule s = Make(seconds(5), 20, seconds(60));
    Advance(c.now);
    draw_ = c.draw;
    NextStep step = s.Next();
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.wait, c.wait);
  }
}

struct RetryAfterCase {
  std::string header;
  int faults_before;  // in a row, before the one with the header
  int jitter_percent;
  double draw;
  std::optional<seconds> read;  // what Faulted gives
  nanoseconds wait;
  std::optional<seconds> asked;
};

TEST_F(ScheduleTest, WaitsAtLeastWhatRetryAfterAsks) {
  const std::optional<seconds> none;
  const std::vector<RetryAfterCase> cases = {
      {"30", 0, 0, 0.5, seconds(30), seconds(30), seconds(30)},
      // Jitter only lengthens a wait that Retry-After set: up to +20%, never less.
      {"30", 0, 20, 0.0, seconds(30), seconds(30), seconds(30)},
      {"30", 0, 20, 0.5, seconds(30), seconds(33), seconds(30)},
      {"30", 0, 20, 1.0, seconds(30), seconds(36), seconds(30)},
      {"Fri, 02 Jan 2026 03:04:35 GMT", 0, 20, 0.0, seconds(30), seconds(30), seconds(30)},
      {"Fri Jan  2 03:04:35 2026", 0, 0, 0.0, seconds(30), seconds(30), seconds(30)},
      // Shorter than the backoff: the backoff with its jitter, but never below the ask.
      {"2", 0, 20, 0.0, seconds(2), seconds(4), seconds(2)},
      {"3", 0, 50, 0.0, seconds(3), seconds(3), seconds(3)},
      {"15", 2, 20, 0.0, seconds(15), seconds(16), seconds(15)},  // third fault: 20 s - 20%
      // Nothing to wait for: the backoff applies, and the fault still counts.
      {"0", 0, 0, 0.5, seconds(0), seconds(5), none},
      {"Thu, 01 Jan 2026 00:00:00 GMT", 1, 0, 0.5, seconds(0), seconds(10), none},
      {"soon", 1, 0, 0.5, none, seconds(10), none},
      {"-30", 0, 20, 0.0, none, seconds(4), none},
      {"", 2, 0, 0.5, none, seconds(20), none},
  };
  for (const RetryAfterCase& c : cases) {
    SCOPED_TRACE("Retry-After: " + c.header + ", jitter " + std::to_string(c.jitter_percent) +
                 ", draw " + std::to_string(c.draw));
    Schedule s = Make(seconds(5), c.jitter_percent);
    for (int i = 0; i < c.faults_before; ++i) s.Faulted();
    EXPECT_EQ(s.Faulted(c.header), c.read);
    draw_ = c.draw;
    NextStep step = s.Next();
    EXPECT_EQ(step.kind, Kind::kWait);
    EXPECT_EQ(step.wait, c.wait);
    EXPECT_EQ(step.asked, c.asked);
  }
}

TEST_F(ScheduleTest, TheAskedWaitRunsFromTheAnswer) {
  Schedule s = Make(seconds(5), 0);
  s.Faulted("10");
  Advance(seconds(3));
  NextStep step = s.Next();
  EXPECT_EQ(step.wait, seconds(7));
  EXPECT_EQ(step.asked, seconds(10));
  Advance(step.wait);
  s.Answered();
  step = s.Next();  // the ask is over
  EXPECT_EQ(step.wait, seconds(5));
  EXPECT_EQ(step.asked, std::nullopt);
}

struct PastDeadlineCase {
  std::string header;
  milliseconds now;  // when the answer comes, since the start; the deadline is at 60 s
  Kind kind;
  nanoseconds wait;
  std::optional<seconds> asked;
};

TEST_F(ScheduleTest, AnAskPastTheDeadlineEndsTheWait) {
  const std::vector<PastDeadlineCase> cases = {
      {"120", milliseconds(0), Kind::kAskedPastDeadline, seconds(0), seconds(120)},
      {"Fri, 02 Jan 2026 03:06:05 GMT", milliseconds(0), Kind::kAskedPastDeadline, seconds(0),
       seconds(120)},
      {"2147483648", milliseconds(0), Kind::kAskedPastDeadline, seconds(0), kLongestRetryAfter},
      // A request must start a second before the deadline at the latest.
      {"60", milliseconds(0), Kind::kAskedPastDeadline, seconds(0), seconds(60)},
      {"59", milliseconds(1), Kind::kAskedPastDeadline, seconds(0), seconds(59)},
      {"59", milliseconds(0), Kind::kWait, seconds(59), seconds(59)},  // jitter cut to fit
      {"10", milliseconds(48'000), Kind::kWait, seconds(11), seconds(10)},
      // No time left at all: time is up whatever was asked.
      {"30", milliseconds(59'500), Kind::kTimeUp, seconds(0), std::nullopt},
  };
  for (const PastDeadlineCase& c : cases) {
    SCOPED_TRACE("Retry-After: " + c.header + " at " + std::to_string(c.now.count()) + " ms");
    Schedule s = Make(seconds(5), 20, seconds(60));
    Advance(c.now);
    s.Faulted(c.header);
    draw_ = 1.0;
    NextStep step = s.Next();
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.wait, c.wait);
    EXPECT_EQ(step.asked, c.asked);
  }
}

TEST_F(ScheduleTest, OneAskHoldsBackEveryRequestThatShareTheSchedule) {
  // Runs followed together: one got 429 with a long ask, another a shorter one, a third a good
  // answer. The longest ask holds; the good answer ends the backoff only.
  Schedule s = Make(seconds(5), 0);
  s.Faulted("20");
  s.Faulted("8");
  s.Answered();
  NextStep step = s.Next();
  EXPECT_EQ(step.wait, seconds(20));
  EXPECT_EQ(step.asked, seconds(20));
  EXPECT_EQ(s.Backoff(), seconds(5));
}

TEST(SeededRandom, DrawsFromZeroToOneAndNoTwoSourcesAlike) {
  Expected<RandomSource> a = SeededRandom();
  Expected<RandomSource> b = SeededRandom();
  ASSERT_TRUE(a && b);
  std::set<double> seen;
  std::vector<double> from_a, from_b;
  for (int i = 0; i < 1000; ++i) {
    from_a.push_back((*a)());
    from_b.push_back((*b)());
    EXPECT_GE(from_a.back(), 0.0);
    EXPECT_LT(from_a.back(), 1.0);
    seen.insert(from_a.back());
  }
  EXPECT_NE(from_a, from_b);  // seeded apart, as gates started in the same instant must be
  EXPECT_GT(seen.size(), 990u);
}

}  // namespace
}  // namespace qel::gate
