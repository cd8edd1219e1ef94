// Numbers with a fraction read from text: the bounds of flags, and the numbers of the service's
// answers. (Whole numbers are read with integer.h.)
#ifndef QEL_PKG_TEXT_DECIMAL_H_
#define QEL_PKG_TEXT_DECIMAL_H_

#include <optional>
#include <string_view>

namespace qel::text {

// A decimal number written as one or more ASCII digits, optionally followed by "." and one or more
// digits, and nothing else (no sign, exponent or blank).
std::optional<double> DecimalNumber(std::string_view text);

// The finite number `text` holds in full, in JSON's or C's notation (an optional "-", digits, a
// fraction, an exponent), as a service may write it inside a string. Nothing otherwise.
std::optional<double> NumberInText(std::string_view text);

}  // namespace qel::text

#endif  // QEL_PKG_TEXT_DECIMAL_H_
