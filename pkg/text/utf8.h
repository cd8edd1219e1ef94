// UTF-8: the one place where bytes become code points.
//
// Well-formed UTF-8 is as RFC 3629 defines it: no overlong forms, no surrogates, nothing past
// U+10FFFF. A byte that does not start a well-formed sequence (an overlong form, a surrogate, a
// code point above U+10FFFF, a stray continuation byte, a cut sequence) is an invalid byte and
// is taken alone; decoding goes on with the byte after it.
#ifndef QEL_PKG_TEXT_UTF8_H_
#define QEL_PKG_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::text {

// What starts a text: one code point, or one invalid byte.
struct Rune {
  char32_t code;     // the code point; U+FFFD for an invalid byte
  std::size_t size;  // its length in bytes: 1 to 4, 1 for an invalid byte, 0 for an empty text
  bool valid;        // false for an invalid byte and for an empty text
};

// The code point or invalid byte at the front of `text`.
Rune DecodeRune(std::string_view text);

// True when all of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// `text` with every invalid byte replaced by U+FFFD. Valid text comes back unchanged.
std::string ToValidUtf8(std::string_view text);

// The number of code points and invalid bytes in `text`.
std::size_t RuneCount(std::string_view text);

// Appends the UTF-8 form of `code`, which must be a code point other than a surrogate.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace qel::text

#endif  // QEL_PKG_TEXT_UTF8_H_
