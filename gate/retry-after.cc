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

// The calendar time an HTTP date in one of its three forms names, read with the English month
// and day names whatever the process's locale.
std::optional<system_clock::time_point> HttpDate(const std::string& text) {
  static constexpr std::array kForms = {
      "%a, %d %b %Y %H:%M:%S GMT",  // Sun, 06 Nov 1994 08:49:37 GMT
      "%A, %d-%b-%y %H:%M:%S GMT",  // Sunday, 06-Nov-94 08:49:37 GMT
      "%a %b %e %H:%M:%S %Y",       // Sun Nov  6 08:49:37 1994
  };
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c_locale == locale_t{}) return std::nullopt;
  const locale_t previous = uselocale(c_locale);
  std::optional<system_clock::time_point> when;
  for (const char* form : kForms) {
    struct tm fields {};
    const char* end = strptime(text.c_str(), form, &fields);
    if (end == nullptr || *end != '\0') continue;
    const struct tm read = fields;
    const time_t t = timegm(&fields);
    // timegm moves days that do not exist (31 February, hour 25) into the next month or day;
    // such a date is not a date.
    if (t == time_t(-1) || fields.tm_year != read.tm_year || fields.tm_mon != read.tm_mon ||
        fields.tm_mday != read.tm_mday || fields.tm_hour != read.tm_hour ||
        fields.tm_min != read.tm_min || fields.tm_sec != read.tm_sec) {
      continue;
    }
    when = system_clock::from_time_t(t);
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
  std::optional<system_clock::time_point> when = HttpDate(std::string(value));
  if (!when) return std::nullopt;
  if (*when <= now) return seconds(0);
  return std::min(std::chrono::ceil<seconds>(*when - now), kLongestRetryAfter);
}

}  // namespace qel::gate
