/*
 * Checks the base64 and percent-escape helpers with small tables of inputs and results. Base64 is
 * tested in both directions, for strict refusal of anything the encoder would not write, and on an
 * input long enough to be processed in several pieces.
 */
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
  // "Zh==" would decode to the same "f" as "Zg==", but its unused low bits are not zero, so
  // encoding again does not give it back.
  for (std::string_view bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zh==", "=Zg=", "Zm=v",
                               "====", "Zg==Zg==", " Zg=", "Zg==\n", "Zm9v\nZm9v", "Zm9\n", "Zm9-",
                               "Zm9v\x80\x80\x80\x80", "Zm9_"}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << testing::PrintToString(bad);
  }
}

TEST(Base64Test, RoundTripsLongInput) {
  // Longer than the pieces the encoder and decoder work in, and a multiple of 3 before the tail.
  std::string bytes((7 << 20) - 1, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 >> 3);
  bytes += "tail";
  std::string text = Base64Encode(bytes);
  ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  // The filler before "tail" is a multiple of 3 bytes long, so "tail" starts a new group and
  // encodes just as it would alone.
  EXPECT_TRUE(text.ends_with("dGFpbA==")) << text.substr(text.size() - 8);
  EXPECT_EQ(Base64Decode(text), bytes);
  // The middle falls in the decoder's second piece, which shows that pieces after the first are
  // checked too.
  text[text.size() / 2] = '*';
  EXPECT_EQ(Base64Decode(text), std::nullopt);
}

// In "%%41" the first "%" is followed by "%4", not two hex digits, so it stays and decoding
// resumes at "%41", which is "A".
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
