/*
 * Checks decoding, validation, repair and counting of UTF-8 against hand-written byte strings,
 * plus one exhaustive round trip. The tables pin the edges of each sequence length and the rule
 * that malformed input is consumed one byte at a time. The round trip ties AppendUtf8 to
 * DecodeRune, so a change to either that the other does not match fails here.
 */
#include "pkg/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qel::text {
namespace {

// Rows sit on both sides of each length boundary. E0 A0 80 is 0x800, the first value that needs
// three bytes; E0 9F BF would give 0x7FF, which fits in two (DF BF), so it is refused as overlong.
TEST(DecodeRuneTest, ReadsOneCodePointOrOneInvalidByte) {
  struct Case {
    // A std::string rather than a char pointer, so that the NUL row can be built with an explicit
    // length of 1 and is not taken for the empty text.
    std::string in;
    char32_t code;
    std::size_t size;
    bool valid;
  } cases[] = {
      {"", 0xFFFD, 0, false},
      {std::string("\0", 1), 0, 1, true},
      {"a", 'a', 1, true},
      {"\x7F", 0x7F, 1, true},
      {"\xC2\x80", 0x80, 2, true},
      {"\xDF\xBF", 0x7FF, 2, true},
      {"\xE0\xA0\x80", 0x800, 3, true},
      {"\xED\x9F\xBF", 0xD7FF, 3, true},
      {"\xEE\x80\x80", 0xE000, 3, true},
      {"\xEF\xBF\xBF", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80", 0x10000, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xC3\xA9t", 0xE9, 2, true},  // only the first code point
      {"\x80", 0xFFFD, 1, false},    // stray continuation byte
      {"\xBF", 0xFFFD, 1, false},
      {"\xC0\x80", 0xFFFD, 1, false},  // overlong, two bytes
      {"\xC1\xBF", 0xFFFD, 1, false},
      {"\xE0\x9F\xBF", 0xFFFD, 1, false},  // overlong, three bytes
      {"\xE0\x80\xA0", 0xFFFD, 1, false},  // an overlong blank
      {"\xED\xA0\x80", 0xFFFD, 1, false},  // surrogate
      {"\xED\xBF\xBF", 0xFFFD, 1, false},
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},  // overlong, four bytes
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"\xFF", 0xFFFD, 1, false},
      {"\xC3", 0xFFFD, 1, false},  // cut sequences
      {"\xE2\x82", 0xFFFD, 1, false},
      {"\xF0\x9F\x98", 0xFFFD, 1, false},
      {"\xE2\x82x", 0xFFFD, 1, false},  // broken by an ASCII byte
      {"\xC3\xC3\xA9", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    Rune r = DecodeRune(c.in);
    EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.in);
    EXPECT_EQ(r.size, c.size) << testing::PrintToString(c.in);
    EXPECT_EQ(r.valid, c.valid) << testing::PrintToString(c.in);
  }
}

TEST(DecodeRuneTest, ReadsBackEveryCodePointItsEncodingWrites) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are outside what AppendUtf8 accepts, so they are skipped here; the decoding table
    // covers their refusal.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string bytes;
    AppendUtf8(bytes, c);
    Rune r = DecodeRune(bytes);
    // ASSERT ends the test at the first mismatch, where EXPECT could report over a million.
    ASSERT_TRUE(r.valid && r.code == c && r.size == bytes.size())
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Repair works per byte, not per sequence: the two bytes C0 AF become two U+FFFD, each written EF
// BF BD, six bytes in all.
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

TEST(Utf8Test, CountsCodePointsAndInvalidBytes) {
  EXPECT_EQ(RuneCount(""), 0u);
  EXPECT_EQ(RuneCount("help"), 4u);
  EXPECT_EQ(RuneCount("caf\xC3\xA9"), 4u);
  EXPECT_EQ(RuneCount("\xF0\x9F\x98\x80!"), 2u);
  // A cut sequence counts once for each of its bytes, the same steps of one that DecodeRune takes.
  EXPECT_EQ(RuneCount("\xE2\x82"), 2u);
}

}  // namespace
}  // namespace qel::text
