#include "gate/retry-after.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <string>

#include "pkg/text/integer.h"

namespace qel::gate {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The form whose year has two digits.
constexpr const char* kRfc850 = "%A, %d-%b-%y %H:%M:%S GMT";

// The calendar time, in seconds since the epoch, that an HTTP date in one of its three forms
// names, read with the English month and day names whatever the process's locale. `now_year` is
// the year it is read in: a two-digit year is the one within 50 years of it (past 50 years ahead
// means a century earlier), as HTTP reads it. Only printable ASCII can be a date: text holding
// anything else (a NUL, which would end the text for strptime) is none.
std::optional<std::int64_t> HttpDate(std::string_view value, int now_year) {
  if (std::ranges::any_of(value, [](char c) { return c < 0x20 || c > 0x7E; })) {
    return std::nullopt;
  }
  static constexpr std::array kForms = {
      "%a, %d %b %Y %H:%M:%S GMT",  // Sun, 06 Nov 1994 08:49:37 GMT
      kRfc850,                      // Sunday, 06-Nov-94 08:49:37 GMT
      "%a %b %e %H:%M:%S %Y",       // Sun Nov  6 08:49:37 1994
  };
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c_locale == locale_t{}) return std::nullopt;
  const std::string text(value);
  const locale_t previous = uselocale(c_locale);
  std::optional<std::int64_t> when;
  for (const char* form : kForms) {
    struct tm fields {};
    const char* end = strptime(text.c_str(), form, &fields);
    if (end == nullptr || *end != '\0') continue;
    if (form == kRfc850) {
      const int year = now_year - now_year % 100 + (fields.tm_year + 1900) % 100;
      fields.tm_year = (year > now_year + 50    ? year - 100
                        : year <= now_year - 50 ? year + 100
                                                : year) -
                       1900;
    }
    const struct tm read = fields;
    const time_t t = timegm(&fields);
    // timegm moves days that do not exist (31 February, hour 25) into the next month or day;
    // such a date is not a date.
    if (fields.tm_year != read.tm_year || fields.tm_mon != read.tm_mon ||
        fields.tm_mday != read.tm_mday || fields.tm_hour != read.tm_hour ||
        fields.tm_min != read.tm_min || fields.tm_sec != read.tm_sec) {
      continue;
    }
    when = static_cast<std::int64_t>(t);
    break;
  }
  uselocale(previous);
  return when;
}

}  // namespace

std::optional<seconds> ParseRetryAfter(std::string_view value, system_clock::time_point now) {
  value = TrimBlanks(value);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    auto n = text::ParseUint64(value);
    if (!n || *n > static_cast<std::uint64_t>(kLongestRetryAfter.count())) {
      return kLongestRetryAfter;  // digits only, too many to count: the longest wait
    }
    return seconds(*n);
  }
  // In whole seconds: a date names a whole second, so the wait rounded up is the seconds from
  // the whole second of now, and no date past the clock's range (the year 2262) can overflow it.
  const std::int64_t now_s = std::chrono::floor<seconds>(now.time_since_epoch()).count();
  const time_t now_t = static_cast<time_t>(now_s);
  struct tm today {};
  if (gmtime_r(&now_t, &today) == nullptr) return std::nullopt;
  std::optional<std::int64_t> when = HttpDate(value, today.tm_year + 1900);
  if (!when) return std::nullopt;
  return seconds(std::clamp<std::int64_t>(*when - now_s, 0, kLongestRetryAfter.count()));
}

}  // namespace qel::gate
