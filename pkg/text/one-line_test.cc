#include "pkg/text/one-line.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::text {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";  // U+FFFD

TEST(OneLineTest, ControlCharactersAndInvalidBytesBecomeTheReplacement) {
  struct Case {
    std::string in, blank, fffd;
  } cases[] = {
      {"", "", ""},
      {"plain text", "plain text", "plain text"},
      {"a\nb\r\tc", "a b  c", "a" + kFffd + "b" + kFffd + kFffd + "c"},
      {std::string("nul\0end", 7), "nul end",
       "nul\xEF\xBF\xBD"
       "end"},
      {"del\x7F", "del ", "del\xEF\xBF\xBD"},
      {"\x1B[31mred", " [31mred", "\xEF\xBF\xBD[31mred"},
      // Valid UTF-8 passes, C1 controls and line separators beyond ASCII included.
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 \xC2\x85 \xE2\x80\xA8",
       "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 \xC2\x85 \xE2\x80\xA8",
       "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 \xC2\x85 \xE2\x80\xA8"},
      // Each invalid byte alone: a stray continuation, a cut sequence, an overlong form.
      {"a\xFF"
       "b",
       "a b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\x80\x80", "  ", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82x", "  x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"\xC0\x8A", "  ", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong line feed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneLine(c.in, {.replacement = " "}), c.blank) << testing::PrintToString(c.in);
    EXPECT_EQ(OneLine(c.in, {.replacement = kFffd}), c.fffd) << testing::PrintToString(c.in);
  }
}

TEST(OneLineTest, CutsAtTheLastCharacterBoundaryWithinTheLimit) {
  const std::string e_acute = "\xC3\xA9", check = "\xE2\x9C\x93", smile = "\xF0\x9F\x98\x80";
  struct Case {
    std::string in;
    size_t max_bytes;
    std::string want;
  } cases[] = {
      {"abcdef", 6, "abcdef"},             // at the limit: not cut, no mark
      {"abcdefg", 6, "abcdef..."},         // one byte over
      {"abcde" + e_acute, 6, "abcde..."},  // the limit falls inside a two-byte character
      {"abcd" + e_acute, 6, "abcd" + e_acute},
      {"abcd" + check, 6, "abcd..."},
      {"abc" + check + "x", 6, "abc" + check + "..."},
      {"ab" + smile + "x", 5, "ab..."},
      {"ab" + smile + "x", 6, "ab" + smile + "..."},
      {smile, 3, "..."},
      {"abcde\xFF\xFF", 6, "abcde ..."},  // an invalid byte is one character
      {"abc\n\n\nxyz", 6, "abc   ..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneLine(c.in, {.replacement = " ", .max_bytes = c.max_bytes, .cut_mark = "..."}),
              c.want)
        << testing::PrintToString(c.in) << " at " << c.max_bytes;
  }
  // Without a mark the cut text simply ends; the limit counts the bytes given, not those written.
  EXPECT_EQ(OneLine("ab\x01" + check, {.replacement = kFffd, .max_bytes = 4}), "ab" + kFffd);
  // No limit: nothing is cut.
  EXPECT_EQ(OneLine(std::string(100000, 'x'), {.replacement = " "}), std::string(100000, 'x'));
}

}  // namespace
}  // namespace qel::text
