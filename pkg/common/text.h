// Small text helpers shared by the operations.
#ifndef QEL_PKG_COMMON_TEXT_H_
#define QEL_PKG_COMMON_TEXT_H_

#include <string_view>

namespace qel {

// `text` without leading and trailing white space. White space is the Unicode White_Space set
// decoded from UTF-8: blank, tab, line feed, vertical tab, form feed, carriage return, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Bytes that are
// not valid UTF-8 are never white space.
std::string_view TrimSpace(std::string_view text);

}  // namespace qel

#endif  // QEL_PKG_COMMON_TEXT_H_
