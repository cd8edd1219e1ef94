/*
 * Turns numbers, times and outside text into the short strings that the gate prints. OneLine and
 * CutText both pass their text through the rule GateLine() builds, so they replace the same bytes
 * and differ only in the cut. No function here keeps state between calls.
 */
#include "gate/format.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace qel::gate {

std::string FormatNumber(double value) {
  char buf[64];
  // to_chars ignores the locale, so the decimal mark is a point; it writes no terminator, hence
  // the string ends at `end`.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "?";
  return std::string(buf, end);
}

std::string FormatPercent(double value) { return FormatNumber(value) + "%"; }

std::string FormatPercent(const std::optional<double>& value) {
  return value ? FormatPercent(*value) : std::string("none");
}

std::string FormatUtc(std::chrono::system_clock::time_point t) {
  const time_t secs = std::chrono::system_clock::to_time_t(t);
  struct tm tm {};
  ::gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string ReplaceEach(std::string_view text, std::initializer_list<Code> codes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const Code* code =
        std::find_if(codes.begin(), codes.end(), [c](const Code& k) { return k.c == c; });
    if (code != codes.end()) {
      out += code->code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatSeconds(std::chrono::seconds seconds) {
  return std::to_string(seconds.count()) + " s";
}

std::string FormatElapsed(std::chrono::nanoseconds elapsed) {
  long long s = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  if (s < 0) s = 0;
  char buf[64];
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%llds", s);
  } else if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%lldm%02llds", s / 60, s % 60);
  } else {
    // 3729 s gives "1h02m09s": 3729 / 3600 = 1, 3729 / 60 % 60 = 62 % 60 = 2, 3729 % 60 = 9.
    std::snprintf(buf, sizeof buf, "%lldh%02lldm%02llds", s / 3600, s / 60 % 60, s % 60);
  }
  return buf;
}

text::OneLineRule GateLine(std::size_t max_bytes) {
  return {.replacement = kReplacement, .max_bytes = max_bytes};
}

std::string OneLine(std::string_view text) { return text::OneLine(text, GateLine()); }

std::string CutText(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return OneLine(text);
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  // The mark's 3 bytes come out of the limit: 5 leaves 2 for text. Comparing first keeps the
  // unsigned subtraction from wrapping.
  text::OneLineRule rule =
      GateLine(max_bytes > kEllipsis.size() ? max_bytes - kEllipsis.size() : 0);
  rule.cut_mark = kEllipsis;
  return text::OneLine(text, rule);
}

}  // namespace qel::gate
