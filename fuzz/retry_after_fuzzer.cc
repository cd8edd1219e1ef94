// Fuzzes the reading of a Retry-After header (gate/retry-after.h).
//
// The input's first 8 bytes give the moment the header is read ("now", from 1970 to 2199, to the
// nanosecond), its next byte what the rest is:
//   - a date (its next 8 bytes the instant, the byte after them the form): written by a formatter
//     of this file's own in one of the three HTTP forms, it must read as the whole seconds from
//     the whole second of now to it, at least 0 and at most kLongestRetryAfter; a two-digit year
//     of the obsolete form is the one within 50 years of now;
//   - digits (the rest, each byte a digit): they must read as that many seconds, or the longest
//     wait past it;
//   - any bytes (the rest as it is): the wait is between 0 and kLongestRetryAfter, the same with
//     blanks and tabs around the value, and nothing when the value holds a byte that no form
//     has (a control character, a byte beyond ASCII).
// A difference aborts with the value and both waits printed, so libFuzzer keeps the input.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz-input.h"
#include "gate/retry-after.h"

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;
using Wait = std::optional<seconds>;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kLongest = qel::gate::kLongestRetryAfter.count();

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour, minute, second, weekday;  // weekday: 0 is Sunday
};

Civil CivilFrom(std::int64_t t) {
  std::int64_t days = t >= 0 ? t / kDay : (t - kDay + 1) / kDay;
  const std::int64_t secs = t - days * kDay;
  const unsigned weekday = static_cast<unsigned>(((days % 7) + 11) % 7);  // 1970-01-01: Thursday
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {.year = yoe + era * 400 + (month <= 2),
          .month = month,
          .day = day,
          .hour = static_cast<unsigned>(secs / 3600),
          .minute = static_cast<unsigned>(secs / 60 % 60),
          .second = static_cast<unsigned>(secs % 60),
          .weekday = weekday};
}

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum class Form { kPreferred, kRfc850, kAsctime };

std::string Format(std::int64_t t, Form form) {
  const Civil c = CivilFrom(t);
  char text[64];
  switch (form) {
    case Form::kPreferred:
      std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02u:%02u:%02u GMT", kDays[c.weekday],
                    c.day, kMonths[c.month - 1], static_cast<long long>(c.year), c.hour, c.minute,
                    c.second);
      break;
    case Form::kRfc850:
      std::snprintf(text, sizeof text, "%s, %02u-%s-%02lld %02u:%02u:%02u GMT",
                    kLongDays[c.weekday], c.day, kMonths[c.month - 1],
                    static_cast<long long>(c.year % 100), c.hour, c.minute, c.second);
      break;
    case Form::kAsctime:
      std::snprintf(text, sizeof text, "%s %s %2u %02u:%02u:%02u %04lld", kDays[c.weekday],
                    kMonths[c.month - 1], c.day, c.hour, c.minute, c.second,
                    static_cast<long long>(c.year));
      break;
  }
  return text;
}

std::string Show(const Wait& w) { return w ? std::to_string(w->count()) + " s" : "nothing"; }

std::string Printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F && c != '\\' ? "%c" : "\\x%02X", c);
    out += hex;
  }
  return out;
}

[[noreturn]] void Differ(const char* what, std::string_view value, system_clock::time_point now,
                         const Wait& got, const Wait& want) {
  std::fprintf(stderr, "%s\n  value: \"%s\"\n  now:   %lld ns\n  got:   %s\n  want:  %s\n", what,
               Printable(value).c_str(), static_cast<long long>(now.time_since_epoch().count()),
               Show(got).c_str(), Show(want).c_str());
  std::abort();
}

void Expect(const char* what, std::string_view value, system_clock::time_point now,
            const Wait& want) {
  const Wait got = qel::gate::ParseRetryAfter(value, now);
  if (got != want) Differ(what, value, now, got, want);
}

// The wait until `t` from `now`: the seconds from the whole second of now, within the bounds.
seconds WaitUntil(std::int64_t t, system_clock::time_point now) {
  const std::int64_t from = std::chrono::floor<seconds>(now.time_since_epoch()).count();
  return seconds(std::clamp<std::int64_t>(t - from, 0, kLongest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  using namespace qel::fuzz;
  // From 1970 to the start of 2200, within the clock's range.
  const std::int64_t kLastNow = DaysFromCivil(2200, 1, 1) * kDay * 1000000000;
  const system_clock::time_point now{std::chrono::nanoseconds(
      static_cast<std::int64_t>(NextNumber(input, 8) % static_cast<std::uint64_t>(kLastNow)))};
  const unsigned kind = static_cast<unsigned>(NextNumber(input, 1)) % 3;

  if (kind == 0) {  // a date
    const std::uint64_t pick = NextNumber(input, 8);
    const Form form = static_cast<Form>(NextNumber(input, 1) % 3);
    const std::int64_t now_s = std::chrono::floor<seconds>(now.time_since_epoch()).count();
    std::int64_t first, last;
    if (form == Form::kRfc850) {
      // Within 49 years of now either way: the window of a two-digit year holds it whatever the
      // day of the year.
      first = now_s - 49 * 365 * kDay;
      last = now_s + 49 * 365 * kDay;
    } else {
      first = DaysFromCivil(1900, 1, 1) * kDay;
      last = DaysFromCivil(10000, 1, 1) * kDay - 1;
    }
    const std::int64_t t =
        first + static_cast<std::int64_t>(pick % static_cast<std::uint64_t>(last - first + 1));
    Expect("a date read wrong", Format(t, form), now, WaitUntil(t, now));
    return 0;
  }

  if (kind == 1) {  // digits
    std::string digits;
    for (unsigned char c : input) digits += static_cast<char>('0' + c % 10);
    if (digits.empty()) return 0;
    // The value without its leading zeros, compared as a number would be.
    const std::string_view significant =
        std::string_view(digits).substr(std::min(digits.find_first_not_of('0'), digits.size()));
    const std::string longest = std::to_string(kLongest);
    const bool past = significant.size() > longest.size() ||
                      (significant.size() == longest.size() && significant > longest);
    Expect("digits read wrong", digits, now,
           seconds(past ? kLongest : std::strtoll(digits.c_str(), nullptr, 10)));
    return 0;
  }

  // Any bytes.
  const Wait got = qel::gate::ParseRetryAfter(input, now);
  if (got && (got->count() < 0 || got->count() > kLongest)) {
    Differ("a wait out of bounds", input, now, got, std::nullopt);
  }
  const std::string padded = " \t" + std::string(input) + "\t ";
  Expect("blanks around the value changed the wait", padded, now, got);
  const size_t first = input.find_first_not_of(" \t");
  const size_t last = input.find_last_not_of(" \t");
  if (first != std::string_view::npos) {
    for (unsigned char c : input.substr(first, last - first + 1)) {
      if (c < 0x20 || c >= 0x7F) {
        Expect("a byte no form has was read", input, now, std::nullopt);
        break;
      }
    }
  }
  return 0;
}
