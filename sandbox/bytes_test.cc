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
