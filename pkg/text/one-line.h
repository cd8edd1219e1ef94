// One line of outside text: a value from a service, a program or a file, made safe to print in
// the middle of a line of our own.
//
// What cannot stand in such a line becomes the caller's replacement text, one replacement each:
// every control character (below U+0020, and DEL) and every invalid byte (see utf8.h). Other
// characters, line-breaking ones beyond ASCII included, pass unchanged, so valid UTF-8 without
// control characters comes out as it went in. A text longer than the caller's limit is cut first,
// at the last character boundary within the limit (never inside a UTF-8 sequence), and then ends
// with the caller's mark.
#ifndef QEL_PKG_TEXT_ONE_LINE_H_
#define QEL_PKG_TEXT_ONE_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::text {

struct OneLineRule {
  std::string_view replacement;  // for each control character and each invalid byte
  std::size_t max_bytes = std::string_view::npos;  // of `text`, before replacement; npos: no cut
  std::string_view cut_mark = "";                  // appended when `text` was cut
};

// `text` on one line by `rule`.
std::string OneLine(std::string_view text, const OneLineRule& rule);

}  // namespace qel::text

#endif  // QEL_PKG_TEXT_ONE_LINE_H_
