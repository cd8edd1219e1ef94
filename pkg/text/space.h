// White space: trimming it off text, and padding text with blanks.
//
// White space is the Unicode White_Space set: blank, tab, line feed, vertical tab, form feed,
// carriage return, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F
// and U+3000, decoded from UTF-8 as utf8.h reads it. An invalid byte is never white space.
#ifndef QEL_PKG_TEXT_SPACE_H_
#define QEL_PKG_TEXT_SPACE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::text {

// Whether code point `c` is white space.
bool IsSpace(char32_t c);

// `text` without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);

// `text` without trailing white space.
std::string_view TrimRightSpace(std::string_view text);

// `text` followed by blanks up to `width` code points (an invalid byte counts as one);
// unchanged when already that wide.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace qel::text

#endif  // QEL_PKG_TEXT_SPACE_H_
