#include "pkg/text/integer.h"

#include <charconv>
#include <system_error>

namespace qel::text {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// `text`, checked to be an optional "-" and digits, as a number of type T.
template <typename T>
std::expected<T, NumberError> FromChars(std::string_view text) {
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return std::unexpected(NumberError::kRange);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(NumberError::kSyntax);
  }
  return value;
}

}  // namespace

std::string_view NumberErrorText(NumberError error) {
  return error == NumberError::kRange ? "value out of range" : "invalid syntax";
}

std::expected<std::int64_t, NumberError> ParseInt64(std::string_view text) {
  // std::from_chars takes a "-" but no "+": drop a "+" once the digits after it are checked.
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!AllDigits(digits)) return std::unexpected(NumberError::kSyntax);
  return FromChars<std::int64_t>(text[0] == '+' ? digits : text);
}

std::expected<std::uint64_t, NumberError> ParseUint64(std::string_view text) {
  if (!AllDigits(text)) return std::unexpected(NumberError::kSyntax);
  return FromChars<std::uint64_t>(text);
}

}  // namespace qel::text
