// How qel-gate shows values in its progress lines and reports.
#ifndef QEL_GATE_FORMAT_H_
#define QEL_GATE_FORMAT_H_

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/text/one-line.h"

namespace qel::gate {

// The shortest decimal text that reads back as `value`: "100", "87.5", "0.1".
std::string FormatNumber(double value);

// `value` as a percentage: "87.5%"; an absent one is "none".
std::string FormatPercent(double value);
std::string FormatPercent(const std::optional<double>& value);

// `seconds` rounded down to whole seconds, as "42s", "3m05s" or "1h02m09s".
std::string FormatElapsed(std::chrono::nanoseconds elapsed);

// `t` in UTC as ISO 8601 writes it, to the second: "2026-01-02T03:04:05Z".
std::string FormatUtc(std::chrono::system_clock::time_point t);

// `text` with each character that `codes` names replaced by its code ("%" -> "%25"), in one pass,
// so that no code can be forged from the text.
struct Code {
  char c;
  std::string_view code;
};
std::string ReplaceEach(std::string_view text, std::initializer_list<Code> codes);

// `seconds` as "1800 s", as a timeout or an asked wait is told in a reason or an error.
std::string FormatSeconds(std::chrono::seconds seconds);

// U+FFFD, the replacement character: what the gate shows in place of a byte or character it
// may not write.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How the gate puts outside text on one line (pkg/text/one-line.h): every control character
// (below U+0020, and DEL) and every invalid byte becomes U+FFFD, so that a value from the service
// cannot break a line, move the cursor or break the encoding; `max_bytes` cuts it, with no mark.
text::OneLineRule GateLine(std::size_t max_bytes = std::string_view::npos);

// `text` on one line by GateLine(), uncut.
std::string OneLine(std::string_view text);

// `text` on one line (OneLine), cut to at most `max_bytes` bytes of it (at least 3) at a
// character boundary and ending in U+2026 "..." when it was cut.
std::string CutText(std::string_view text, std::size_t max_bytes);

}  // namespace qel::gate

#endif  // QEL_GATE_FORMAT_H_
