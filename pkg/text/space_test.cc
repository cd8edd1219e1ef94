#include "pkg/text/space.h"

#include <gtest/gtest.h>

namespace qel::text {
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
      {"\xC2x", "\xC2x"},                  // invalid UTF-8 is kept
      {"x\xA0", "x\xA0"},                  // a lone continuation byte is not a space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // ZERO WIDTH SPACE is not white space
      {"\xE0\x80\xA0x\xE0\x80\xA0", "\xE0\x80\xA0x\xE0\x80\xA0"},  // nor an overlong blank
      {"\xE0\x82\x85x", "\xE0\x82\x85x"},                          // nor an overlong NEL
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

TEST(TrimSpaceTest, TrimsTrailingSpaceOnly) {
  EXPECT_EQ(TrimRightSpace("  a b \t\n"), "  a b");
  EXPECT_EQ(TrimRightSpace("a\xc2\xa0\xe3\x80\x80"), "a");
  EXPECT_EQ(TrimRightSpace("a\xff "), "a\xff");
  EXPECT_EQ(TrimRightSpace(" \n"), "");
}

TEST(PadRightTest, PadsByCodePoints) {
  EXPECT_EQ(PadRight("help", 11), "help       ");
  EXPECT_EQ(PadRight("caf\xc3\xa9", 5), "caf\xc3\xa9 ");
  EXPECT_EQ(PadRight("completion-x", 11), "completion-x");
}

}  // namespace
}  // namespace qel::text
