#include "gate/retry-after.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qel::gate {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// Fri, 02 Jan 2026 03:04:05 GMT
const system_clock::time_point kNow{seconds(1767323045)};

struct Case {
  std::string value;
  std::optional<seconds> wait;
};

class RetryAfterTest : public ::testing::TestWithParam<Case> {};

TEST_P(RetryAfterTest, ReadsTheWait) {
  EXPECT_EQ(ParseRetryAfter(GetParam().value, kNow), GetParam().wait) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Seconds, RetryAfterTest,
                         ::testing::Values(Case{"120", seconds(120)}, Case{"0", seconds(0)},
                                           Case{"007", seconds(7)}, Case{" 7\t", seconds(7)},
                                           Case{"2147483648", kLongestRetryAfter},
                                           Case{"2147483649", kLongestRetryAfter},
                                           Case{"99999999999999999999999999", kLongestRetryAfter}));

INSTANTIATE_TEST_SUITE_P(
    Dates, RetryAfterTest,
    ::testing::Values(Case{"Fri, 02 Jan 2026 03:04:35 GMT", seconds(30)},
                      Case{"Friday, 02-Jan-26 03:04:35 GMT", seconds(30)},  // obsolete forms
                      Case{"Fri Jan  2 03:04:35 2026", seconds(30)},
                      Case{"Sat, 03 Jan 2026 03:04:05 GMT", seconds(86400)},
                      Case{"Fri, 02 Jan 2026 03:04:05 GMT", seconds(0)},  // now
                      Case{"Thu, 01 Jan 2026 00:00:00 GMT", seconds(0)},  // past
                      Case{"Sun, 06 Nov 1994 08:49:37 GMT", seconds(0)},
                      Case{"Tue, 01 Jan 2222 00:00:00 GMT", kLongestRetryAfter},
                      // Past the clock's range (2262): still the longest wait, no overflow.
                      Case{"Mon, 01 Jan 2300 00:00:00 GMT", kLongestRetryAfter},
                      Case{"Fri, 31 Dec 9999 23:59:59 GMT", kLongestRetryAfter},
                      // The second before the epoch is a date like any other.
                      Case{"Wed, 31 Dec 1969 23:59:59 GMT", seconds(0)},
                      // A two-digit year is the one within 50 years of now: 69 is 2069, 43
                      // years ahead; 77, 51 years ahead, is 1977.
                      Case{"Tuesday, 01-Jan-69 00:00:00 GMT", seconds(1356900955)},
                      Case{"Saturday, 01-Jan-77 00:00:00 GMT", seconds(0)}));

INSTANTIATE_TEST_SUITE_P(
    Bad, RetryAfterTest,
    ::testing::Values(Case{"", std::nullopt}, Case{" \t", std::nullopt}, Case{"-5", std::nullopt},
                      Case{"+5", std::nullopt}, Case{"1.5", std::nullopt}, Case{"5s", std::nullopt},
                      Case{"5 5", std::nullopt}, Case{"0x10", std::nullopt},
                      Case{"soon", std::nullopt}, Case{"Fri, 02 Jan 2026 03:04:35", std::nullopt},
                      Case{"Fri, 02 Jan 2026 03:04:35 GMT and more", std::nullopt},
                      Case{"Fri, 31 Feb 2026 03:04:35 GMT", std::nullopt},
                      Case{"Fri, 02 Jan 2026 25:04:35 GMT", std::nullopt},
                      Case{"Fri, 02 Foo 2026 03:04:35 GMT", std::nullopt},
                      Case{"2026-01-02T03:04:35Z", std::nullopt},
                      // A date followed by a NUL and more is no date.
                      Case{std::string("Fri, 02 Jan 2026 03:04:35 GMT\0junk", 34), std::nullopt},
                      Case{std::string("12\0", 3), std::nullopt},
                      Case{"Fri, 02 Jan 2026 03:04:35 GMT\x7F", std::nullopt}));

TEST(RetryAfterDate, RoundsTheWaitUpToAWholeSecond) {
  // Half a second past the whole second: 29.5 s to go, asked as 30 so that no request is early.
  EXPECT_EQ(ParseRetryAfter("Fri, 02 Jan 2026 03:04:35 GMT", kNow + milliseconds(500)),
            seconds(30));
  EXPECT_EQ(ParseRetryAfter("Fri, 02 Jan 2026 03:04:05 GMT", kNow - milliseconds(1)), seconds(1));
}

}  // namespace
}  // namespace qel::gate
