// The wait a service asks for in the Retry-After header of an HTTP 429 or 503 answer.
#ifndef QEL_GATE_RETRY_AFTER_H_
#define QEL_GATE_RETRY_AFTER_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::gate {

// The longest wait a Retry-After value gives: 2^31 seconds (some 68 years), HTTP's limit for a
// count of seconds too large to represent. A longer ask is taken as this.
inline constexpr std::chrono::seconds kLongestRetryAfter{std::int64_t{1} << 31};

// The wait `value` asks for, `now` being the calendar time it was received:
//  - a whole number of seconds (ASCII digits only), as it is;
//  - an HTTP date, in its preferred form ("Sun, 06 Nov 1994 08:49:37 GMT") or one of the two
//    obsolete ones ("Sunday, 06-Nov-94 08:49:37 GMT", whose two-digit year is the one within 50
//    years of `now`, and "Sun Nov  6 08:49:37 1994"), the time from `now` to it rounded up to a
//    whole second, or zero when it has passed; any year up to 9999.
// Blanks and tabs around the value are ignored; a longer wait than kLongestRetryAfter is taken as
// that. Nothing for any other text, the empty one included: the caller waits as it would
// without the header.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

}  // namespace qel::gate

#endif  // QEL_GATE_RETRY_AFTER_H_
