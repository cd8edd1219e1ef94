/*
 * Splits a request target into decoded parts, looks up single values among headers or query pairs,
 * and writes the Retry-After value of an answer. The query pairs that ParseTarget yields can be
 * passed to SingleQueryValue.
 */
#include "sandbox/request.h"

#include <strings.h>
#include <time.h>

#include <cstdio>

#include "sandbox/bytes.h"

namespace qel::sandbox {
namespace {

// Gives a value only when the key occurs exactly once: with a=1&a=2, "a" yields nullopt, just as a
// missing key does.
std::optional<std::string> Single(const Pairs& pairs, std::string_view key, bool fold_case) {
  std::optional<std::string> found;
  int count = 0;
  for (const auto& [k, v] : pairs) {
    // The sizes are compared first because strncasecmp looks at key.size() characters only, and
    // "Hostname" would otherwise match "Host".
    bool same = fold_case
                    ? k.size() == key.size() && ::strncasecmp(k.data(), key.data(), key.size()) == 0
                    : k == key;
    if (!same) continue;
    ++count;
    found = v;
  }
  if (count != 1) return std::nullopt;
  return found;
}

}  // namespace

std::string RetryAfterValue(const Answer& answer, std::chrono::system_clock::time_point now) {
  const std::chrono::seconds wait = answer.retry_after.value_or(std::chrono::seconds(0));
  if (!answer.retry_after_date) return std::to_string(wait.count());
  // English names whatever the locale, as HTTP writes them.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Rounded up because the date has no fractions: 10.2 s plus a wait of 2 s gives 13, never a
  // moment before the wait ends.
  const time_t when =
      std::chrono::system_clock::to_time_t(std::chrono::ceil<std::chrono::seconds>(now + wait));
  struct tm t {};
  ::gmtime_r(&when, &t);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday],
                t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

Target ParseTarget(std::string_view target) {
  Target t;
  size_t q = target.find('?');
  // Split before decoding, so an escaped "?", "&" or "=" stays data.
  t.path = PercentDecode(target.substr(0, q));
  if (q == std::string_view::npos) return t;
  std::string_view rest = target.substr(q + 1);
  while (true) {
    size_t amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    size_t eq = item.find('=');
    // Empty items are skipped, so a=1&&b gives two pairs. Only the first "=" separates: a=b=c has
    // the value "b=c".
    if (!item.empty()) {
      t.query.emplace_back(PercentDecode(item.substr(0, eq)),
                           eq == std::string_view::npos ? "" : PercentDecode(item.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return t;
}

std::optional<std::string> SingleHeader(const Pairs& headers, std::string_view name) {
  return Single(headers, name, /*fold_case=*/true);
}

std::optional<std::string> SingleQueryValue(const Pairs& query, std::string_view key) {
  return Single(query, key, /*fold_case=*/false);
}

}  // namespace qel::sandbox
