/*
 * Compares Quote's output for plain, escaped, multi-byte and invalid input.
 */
#include "pkg/common/quote.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(QuoteTest, EscapesWhatCannotBeShownAsItIs) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", R"("")"},
      {"5s", R"("5s")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\r\a\b\f\v", R"("\n\t\r\a\b\f\v")"},
      {std::string_view("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
      {"\xFF\xC3", R"("\xff\xc3")"},
      {"\xC2\xA0\xE2\x80\x8B", R"("\u00a0\u200b")"},
      {"\xF3\xB0\x80\x80", R"("\U000f0000")"},
  };
  // Valid printable UTF-8 must come back byte for byte, while FF and a lone C3 are escaped one by
  // one.
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want);
}

}  // namespace
}  // namespace qel
