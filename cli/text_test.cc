/*
 * Holds the text helpers to exact output: the quoting functions run through tables of input and
 * wanted text, trimming and padding through single expectations. Non-ASCII input is spelled as raw
 * UTF-8 bytes, so that valid, cut and invalid sequences can stand side by side in one table.
 * Wanted text is mostly in raw string literals, where a backslash is a character of the output;
 * ordinary literals serve where the bytes themselves must come through unchanged.
 */
#include "cli/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::cli {
namespace {

// Both sides are std::string and not C strings, so that an input with a NUL byte keeps its length:
// std::string("\0x", 2) is two bytes and gives \x00x.
struct QuoteCase {
  std::string in;
  std::string want;
};

TEST(QuoteTest, EscapesLikeTheErrorMessagesShowValues) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"gen", R"("gen")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {std::string("\0x", 2), R"("\x00x")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x7f", R"("\x7f")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable non-ASCII stays
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"\xc2\x85", R"("\u0085")"},      // C1 control
      {"\xc2\xa0", R"("\u00a0")"},      // no-break space
      {"\xe2\x80\x8b", R"("\u200b")"},  // zero-width space (format)
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},                // private use
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},        // private use, plane 15
      {"\xcd\xb8", R"("\u0378")"},                    // unassigned
      {"\xff", R"("\xff")"},                          // invalid byte
      {"\xc3", R"("\xc3")"},                          // cut sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

TEST(QuoteTest, QuotesTheFirstLetterInSingleQuotes) {
  // Longer inputs show where reading stops. The surrogate ED A0 80 gives just \xed here, because
  // its first byte already counts as an invalid byte of its own, while Quote goes on to write all
  // three.
  const std::pair<std::string, std::string> cases[] = {
      {"x", "'x'"},
      {"xyz", "'x'"},
      {"'", R"('\'')"},
      {"\\", R"('\\')"},
      {"\"", "'\"'"},
      {"=", "'='"},
      {"\x01", R"('\x01')"},
      {"\n", R"('\n')"},
      {"\x7f", R"('\x7f')"},
      {"\xc2\x85", R"('\u0085')"},
      {"\xc2\xa0", R"('\u00a0')"},
      {"\xc3\xa9x", "'\xc3\xa9'"},
      {"\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},
      {"\xc3", R"('\xc3')"},      // cut sequence
      {"\xff\xc3\xa9", R"('\xff')"},  // invalid byte
      {"\xed\xa0\x80", R"('\xed')"},  // surrogate
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(QuoteLetter(text), want) << want;
}

TEST(QuoteTest, ListsWordsInBackQuotesWhenTheyCanStandThere) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"foo"}, "[`foo`]"},
      {{"foo", "bar"}, "[`foo` `bar`]"},
      {{""}, "[``]"},
      {{"a\tb", "caf\xc3\xa9"}, "[`a\tb` `caf\xc3\xa9`]"},
      {{"a`b", "ok"}, "[\"a`b\" `ok`]"},
      {{"a\nb"}, R"(["a\nb"])"},
      {{"\x7f"}, R"(["\x7f"])"},
      {{"\xff"}, R"(["\xff"])"},
      {{"\xef\xbb\xbf"}, R"(["\ufeff"])"},
      {{"\xc2\x85"}, "[`\xc2\x85`]"},  // valid and not a BOM: back-quoted even if unprintable
  };
  for (const auto& [words, want] : cases) EXPECT_EQ(QuoteWordList(words), want) << want;
}

TEST(TextTest, TrimsTrailingSpaceOnly) {
  EXPECT_EQ(TrimRightSpace("  a b \t\n"), "  a b");
  // Two spaces of two and three bytes, U+00A0 and U+3000, have to go as whole code points.
  EXPECT_EQ(TrimRightSpace("a\xc2\xa0\xe3\x80\x80"), "a");
  // The blank goes, but the invalid byte before it is no space and ends the trimming.
  EXPECT_EQ(TrimRightSpace("a\xff "), "a\xff");
  EXPECT_EQ(TrimRightSpace(" \n"), "");
}

TEST(TextTest, PadsByCodePoints) {
  EXPECT_EQ(PadRight("help", 11), "help       ");
  // Five bytes but four code points, so one blank is added; counting bytes would add none.
  EXPECT_EQ(PadRight("caf\xc3\xa9", 5), "caf\xc3\xa9 ");
  EXPECT_EQ(PadRight("completion-x", 11), "completion-x");
}

}  // namespace
}  // namespace qel::cli
