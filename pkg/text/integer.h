// Whole decimal numbers read from text, failing the way Go's strconv does.
#ifndef QEL_PKG_TEXT_INTEGER_H_
#define QEL_PKG_TEXT_INTEGER_H_

#include <cstdint>
#include <expected>
#include <string_view>

namespace qel::text {

enum class NumberError {
  kSyntax,  // not a number of the accepted form
  kRange,   // of the accepted form, but outside the type's range
};

// Go's strconv wording of `error`: "invalid syntax" or "value out of range".
std::string_view NumberErrorText(NumberError error);

// The number `text` writes: an optional "+" or "-" and one or more ASCII digits (leading zeros
// allowed), and nothing else (no blanks, no decimal point, no digit separators). kSyntax for any
// other text, even one whose digits would also be out of range; kRange for a number of that form
// outside the signed 64-bit range.
std::expected<std::int64_t, NumberError> ParseInt64(std::string_view text);

// As ParseInt64, without a sign: one or more ASCII digits, within the unsigned 64-bit range.
std::expected<std::uint64_t, NumberError> ParseUint64(std::string_view text);

}  // namespace qel::text

#endif  // QEL_PKG_TEXT_INTEGER_H_
