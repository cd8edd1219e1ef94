#include "sandbox/rate-limit.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace qel::sandbox {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// A clock that moves only when told.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  TokenBucket::Clock AsClock() {
    return [this] { return now; };
  }
};

// Takes `n` tokens one after another and returns how many were admitted.
int Admitted(TokenBucket& bucket, int n) {
  int admitted = 0;
  for (int i = 0; i < n; ++i) admitted += bucket.Take().admitted ? 1 : 0;
  return admitted;
}

TEST(TokenBucketTest, StartsFullWithItsCapacity) {
  for (int rate : {1, 3, 100}) {
    FakeClock clock;
    TokenBucket bucket(rate, clock.AsClock());
    EXPECT_EQ(Admitted(bucket, rate + 5), rate) << rate;
  }
}

TEST(TokenBucketTest, RefillsAtItsRateUpToItsCapacity) {
  FakeClock clock;
  TokenBucket bucket(4, clock.AsClock());
  ASSERT_EQ(Admitted(bucket, 4), 4);
  // Four tokens a second: one every 250 ms, refilled continuously.
  clock.now += milliseconds(249);
  EXPECT_FALSE(bucket.Take().admitted);
  clock.now += milliseconds(1);
  EXPECT_TRUE(bucket.Take().admitted);
  EXPECT_FALSE(bucket.Take().admitted);
  clock.now += milliseconds(500);
  EXPECT_EQ(Admitted(bucket, 5), 2);
  // A long pause fills it again, but never beyond its capacity.
  clock.now += std::chrono::hours(24);
  EXPECT_EQ(Admitted(bucket, 10), 4);
  // Refusals take nothing: the token that comes due is there for the next request.
  for (int i = 0; i < 10; ++i) {
    clock.now += milliseconds(20);
    EXPECT_FALSE(bucket.Take().admitted) << i;
  }
  clock.now += milliseconds(50);
  EXPECT_TRUE(bucket.Take().admitted);
}

TEST(TokenBucketTest, ARefusalSaysHowLongUntilATokenIsFree) {
  struct Case {
    int rate;
    nanoseconds after_emptying;  // how long after the bucket was emptied the request comes
    nanoseconds wait;
    long long retry_after;
  } cases[] = {
      {1, nanoseconds(0), seconds(1), 1},              // exactly one second: 1
      {1, milliseconds(1), milliseconds(999), 1},      // less than a second: 1
      {1, nanoseconds(999999999), nanoseconds(1), 1},  // a nanosecond: still 1
      {2, nanoseconds(0), milliseconds(500), 1},       // never below 1
      {3, nanoseconds(0), nanoseconds(333333334), 1},  // 1/3 s, rounded up to 1 ns
      {1000, nanoseconds(0), milliseconds(1), 1},
      {1000000, nanoseconds(0), std::chrono::microseconds(1), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " after " + std::to_string(c.after_emptying.count()));
    FakeClock clock;
    TokenBucket bucket(c.rate, clock.AsClock());
    for (int i = 0; i < c.rate; ++i) ASSERT_TRUE(bucket.Take().admitted);
    clock.now += c.after_emptying;
    TokenBucket::Admission refused = bucket.Take();
    ASSERT_FALSE(refused.admitted);
    EXPECT_EQ(refused.wait, c.wait);
    EXPECT_EQ(refused.retry_after().count(), c.retry_after);
    // Once that wait has passed, the next request is admitted.
    clock.now += refused.wait;
    EXPECT_TRUE(bucket.Take().admitted);
  }
}

TEST(TokenBucketTest, RetryAfterRoundsUpToWholeSecondsAndIsAtLeastOne) {
  struct Case {
    nanoseconds wait;
    long long seconds;
  } cases[] = {
      {nanoseconds(0), 1},
      {nanoseconds(1), 1},
      {milliseconds(999), 1},
      {seconds(1), 1},
      {seconds(1) + nanoseconds(1), 2},
      {milliseconds(2500), 3},
      {seconds(2), 2},
      {seconds(59) + milliseconds(1), 60},
  };
  for (const Case& c : cases) {
    TokenBucket::Admission a{.admitted = false, .wait = c.wait};
    EXPECT_EQ(a.retry_after().count(), c.seconds) << c.wait.count();
  }
}

TEST(TokenBucketTest, TooManyRequestsIsA429WithRetryAfterAndAJsonError) {
  Answer a = TooManyRequests(seconds(3));
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.content_type, "application/json");
  EXPECT_EQ(a.retry_after, seconds(3));
  auto body = nlohmann::json::parse(a.body, nullptr, false);
  ASSERT_TRUE(body.is_object()) << a.body;
  EXPECT_EQ(body["errors"][0]["message"],
            "too many requests: rate limit exceeded; retry after 3 seconds");
}

}  // namespace
}  // namespace qel::sandbox
