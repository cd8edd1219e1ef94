#include "sandbox/bytes.h"

#include <gtest/gtest.h>

namespace qel::sandbox {
namespace {

TEST(Base64Test, EncodesAndDecodesStandardVectors) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
      {"\xff\xff\xff\xff", "/////w=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64Test, RefusesMalformedText) {
  for (std::string_view bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zh==", "=Zg=", "Zm=v"}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(Utf8Test, ValidatesAndRepairs) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xE2\x82", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // cut short
      {std::string("\0", 1), true, std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(ToValidUtf8(c.bytes), c.repaired) << testing::PrintToString(c.bytes);
  }
}

TEST(PercentDecodeTest, DecodesEscapesOnly) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"sandbox-account", "sandbox-account"},
      {"a%20b", "a b"},
      {"a+b", "a+b"},
      {"%2d%2D", "--"},
      {"%FF%00", std::string("\xFF\0", 2)},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%", "%zz%"},
      {"%%41", "%A"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace qel::sandbox
