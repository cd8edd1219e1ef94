/*
 * Tests the retry loop without really sleeping: Recorder supplies both the action and the sleeper,
 * and logs what the loop does with them. A parameter table covers the combinations of repetitions,
 * wait and outcome; single tests cover a missing action, setter chaining and an interrupted wait.
 */
#include "pkg/utils/retry/retry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::retry {
namespace {

using std::chrono::nanoseconds;

// Records every call and every wait; fails until `succeed_at` (never when negative).
struct Recorder {
  int64_t succeed_at = -1;
  std::vector<uint64_t> attempts;
  std::vector<nanoseconds> waits;
  size_t stop_at_wait = 0;  // the wait (counting from 1) that is cut short; 0 for none

  // The sleeper put into the Model captures `this`, as does the action from Act, so the Recorder
  // must outlive both and must not be moved.
  Model Policy(uint64_t times, nanoseconds wait) {
    Model m = retry::Times(times).Wait(wait);
    m.sleep = [this](nanoseconds d) {
      waits.push_back(d);
      // The wait is logged before the comparison, so the size is this wait's number counting from
      // 1, and a `stop_at_wait` of 0 never matches.
      return waits.size() == stop_at_wait ? Error("stopped") : Error();
    };
    return m;
  }
  Action Act() {
    return [this](uint64_t attempt) {
      attempts.push_back(attempt);
      if (succeed_at >= 0 && attempt >= static_cast<uint64_t>(succeed_at)) return Error();
      // The attempt number in the text shows which call's error Try handed back: "fail 3" after
      // attempts 0 to 3.
      return Error("fail " + std::to_string(attempt));
    };
  }
};

struct Case {
  const char* name;
  uint64_t times;
  int64_t wait_ns;
  int64_t succeed_at;
  std::vector<uint64_t> attempts;
  // With a positive wait this equals the number of attempts, as the successful call is followed by
  // a wait too; with a zero or negative wait it is 0.
  size_t waits;
  const char* error;  // nullptr for success
};

class TryTest : public testing::TestWithParam<Case> {};

TEST_P(TryTest, CallsWaitsAndResult) {
  const Case& c = GetParam();
  Recorder r;
  r.succeed_at = c.succeed_at;
  Error err = r.Policy(c.times, nanoseconds(c.wait_ns)).Try(r.Act());
  EXPECT_EQ(r.attempts, c.attempts);
  EXPECT_EQ(r.waits.size(), c.waits);
  for (nanoseconds w : r.waits) EXPECT_EQ(w, nanoseconds(c.wait_ns));
  if (c.error) {
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), c.error);
  } else {
    EXPECT_FALSE(err) << err.text();
  }
}

// The last argument turns each case's name into a test name suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Policy, TryTest,
    testing::Values(
        Case{"ZeroRetriesFailing", 0, 5, -1, {0}, 1, "fail 0"},
        Case{"ZeroRetriesSucceeding", 0, 5, 0, {0}, 1, nullptr},
        Case{"SucceedsOnThirdCall", 3, 5, 2, {0, 1, 2}, 3, nullptr},
        Case{"AlwaysFails", 3, 5, -1, {0, 1, 2, 3}, 4, "fail 3"},
        Case{"FirstCallSucceeds", 3, 5, 0, {0}, 1, nullptr},
        Case{"ZeroWaitNeverSleeps", 2, 0, -1, {0, 1, 2}, 0, "fail 2"},
        Case{"NegativeWaitNeverSleeps", 2, -7, -1, {0, 1, 2}, 0, "fail 2"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(TryTest, NoActionIsAnError) {
  Recorder r;
  // An empty std::function is refused before the loop starts, hence no recorded wait.
  Error err = r.Policy(3, nanoseconds(5)).Try(Action());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "no action specified");
  EXPECT_TRUE(r.waits.empty());
}

TEST(ModelTest, SettersChainOnTheSameModel) {
  Model m;
  Model& same = m.Times(4).Wait(nanoseconds(9));
  // Comparing addresses proves that the setters return the Model itself and not a copy.
  EXPECT_EQ(&same, &m);
  EXPECT_EQ(m.retry, 4u);
  EXPECT_EQ(m.waitTime, nanoseconds(9));
  EXPECT_EQ(retry::Times(7).waitTime, nanoseconds(0));
}

// A wait cut short (a signal, say) ends the loop at once with the sleeper's error, even though
// repetitions are left and the action failed.
TEST(TryTest, WaitCutShortEndsTheLoop) {
  Recorder r;
  // With 5 repetitions, six calls are possible. The second wait is cut short after attempt 1, so
  // "stopped" takes the place of "fail 1" and four calls never happen.
  r.stop_at_wait = 2;
  Error err = r.Policy(5, nanoseconds(10)).Try(r.Act());
  EXPECT_EQ(err.text(), "stopped");
  EXPECT_EQ(r.attempts, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(r.waits.size(), 2u);
}

}  // namespace
}  // namespace qel::retry
