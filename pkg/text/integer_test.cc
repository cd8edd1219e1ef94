/*
 * Checks ParseInt64, ParseUint64 and NumberErrorText against inputs and wanted results. Each want
 * in the tables is a std::expected, so one comparison covers the number, or the kind of error when
 * there is none. The tables probe the edges of the 64-bit ranges and text that is nearly a number.
 */
#include "pkg/text/integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qel::text {
namespace {

constexpr NumberError kSyntax = NumberError::kSyntax;
constexpr NumberError kRange = NumberError::kRange;

// Both limits are tried from either side: 9223372036854775807 passes and one more is kRange.
// INT64_MIN must keep its sign through the conversion, since its digits alone exceed INT64_MAX.
TEST(ParseInt64Test, AcceptsSignedDecimalOnly) {
  struct Case {
    // A std::string, not a C string, so that the case built with length 2 keeps its NUL byte and
    // shows that it is refused.
    std::string in;
    std::expected<std::int64_t, NumberError> want;
  } cases[] = {
      {"2", 2},
      {"+5", 5},
      {"-3", -3},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"+9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::unexpected(kRange)},
      {"-9223372036854775809", std::unexpected(kRange)},
      {"-99999999999999999999", std::unexpected(kRange)},
      {"+99999999999999999999", std::unexpected(kRange)},
      {"", std::unexpected(kSyntax)},
      {" 5", std::unexpected(kSyntax)},
      {"5 ", std::unexpected(kSyntax)},
      {"5s", std::unexpected(kSyntax)},
      {"1.5", std::unexpected(kSyntax)},
      {"+", std::unexpected(kSyntax)},
      {"-", std::unexpected(kSyntax)},
      {"+-5", std::unexpected(kSyntax)},
      {"-+5", std::unexpected(kSyntax)},
      {"--5", std::unexpected(kSyntax)},
      {"0x10", std::unexpected(kSyntax)},
      {"1_000", std::unexpected(kSyntax)},
      {"5\n", std::unexpected(kSyntax)},
      {std::string("5\0", 2), std::unexpected(kSyntax)},
      {"\xd9\xa5", std::unexpected(kSyntax)},               // ARABIC-INDIC DIGIT FIVE
      {"99999999999999999999x", std::unexpected(kSyntax)},  // syntax wins over range
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt64(c.in), c.want) << c.in;
}

// A sign is refused even where the value would fit, as in "-0" and "+5"; leading zeros are not, so
// "00065535" is 65535.
TEST(ParseUint64Test, AcceptsDigitsOnly) {
  struct Case {
    std::string in;
    std::expected<std::uint64_t, NumberError> want;
  } cases[] = {
      {"0", 0},
      {"600000", 600000},
      {"00065535", 65535},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::unexpected(kRange)},
      {"", std::unexpected(kSyntax)},
      {"+5", std::unexpected(kSyntax)},
      {"-0", std::unexpected(kSyntax)},
      {"5ms", std::unexpected(kSyntax)},
      {" 5", std::unexpected(kSyntax)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUint64(c.in), c.want) << c.in;
}

TEST(NumberErrorTextTest, UsesGoStrconvWording) {
  EXPECT_EQ(NumberErrorText(kSyntax), "invalid syntax");
  EXPECT_EQ(NumberErrorText(kRange), "value out of range");
}

}  // namespace
}  // namespace qel::text
