#include "pkg/common/text.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(TrimSpaceTest, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  Completed\n", "Completed"},
      {"\xC2\x85\xC2\xA0x\xE2\x80\x80\xE3\x80\x80", "x"},  // NEL, NBSP, EN QUAD, IDEOGRAPHIC SPACE
      {"a b", "a b"},
      {"\xC2x", "\xC2x"},           // invalid UTF-8 is kept
      {"x\xA0", "x\xA0"},           // a lone continuation byte is not a space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // ZERO WIDTH SPACE is not white space
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace qel
