// How qel-gate shows values in its progress lines and reports.
#ifndef QEL_GATE_FORMAT_H_
#define QEL_GATE_FORMAT_H_

#include <chrono>
#include <string>
#include <string_view>

namespace qel::gate {

// The shortest decimal text that reads back as `value`: "100", "87.5", "0.1".
std::string FormatNumber(double value);

// `seconds` rounded down to whole seconds, as "42s", "3m05s" or "1h02m09s".
std::string FormatElapsed(std::chrono::nanoseconds elapsed);

// `text` on one line: every control character (below U+0020, and DEL) becomes U+FFFD, so that
// a value from the service cannot break a line or move the cursor.
std::string OneLine(std::string_view text);

}  // namespace qel::gate

#endif  // QEL_GATE_FORMAT_H_
