/*
 * Reads text as a finite double: DecimalNumber checks a strict digits-and-point form, then
 * NumberInText converts it.
 */
#include "pkg/text/decimal.h"

#include <charconv>
#include <cmath>

namespace qel::text {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<double> DecimalNumber(std::string_view text) {
  size_t dot = text.find('.');
  // Empty parts fail here and on the next line, so "5." and ".5" are refused.
  if (!AllDigits(text.substr(0, dot))) return std::nullopt;
  if (dot != std::string_view::npos && !AllDigits(text.substr(dot + 1))) return std::nullopt;
  return NumberInText(text);
}

std::optional<double> NumberInText(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use and accepts "inf" and "nan", so
  // both are tested here.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace qel::text
