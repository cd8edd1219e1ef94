/*
 * Checks quoting by tables that pair input bytes with the exact output wanted; raw strings show
 * that output as it would be printed, backslashes included. One test also runs over the code space
 * to hold the two print rules together. Cases for unassigned code points under the Unicode rule
 * need the C library's C.UTF-8 locale, because kNotPrintable does not list them.
 */
#include "pkg/text/quote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qel::text {
namespace {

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

// The inputs here come out the same under kUnicode; the next test holds those that differ.
TEST(QuoteTest, FixedRuleEscapesWhatCannotBeShownAsItIs) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"5s", R"("5s")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\r\a\b\f\v", R"("\n\t\r\a\b\f\v")"},
      {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
      {"\xFF\xC3", R"("\xff\xc3")"},
      {"\xC2\xA0\xE2\x80\x8B", R"("\u00a0\u200b")"},
      {"\xF3\xB0\x80\x80", R"("\U000f0000")"},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(Quote(c.in, PrintRule::kFixed), c.want) << c.want;
}

// The rules differ where the Unicode tables know more than the fixed list: there, and only
// there, the fixed rule keeps what the Unicode rule escapes.
TEST(QuoteTest, RulesDifferOnUnassignedAndRareFormatCodePoints) {
  // U+0600 and U+E0001 are escaped through kNotPrintable, but U+0378 and U+FFFE are in neither
  // table, so there the C library makes the difference.
  struct Case {
    std::string in, unicode, fixed;
  } cases[] = {
      {"\xcd\xb8", R"("\u0378")", "\"\xcd\xb8\""},                         // unassigned
      {"\xd8\x80", R"("\u0600")", "\"\xd8\x80\""},                         // ARABIC NUMBER SIGN
      {"\xef\xbf\xbe", R"("\ufffe")", "\"\xef\xbf\xbe\""},                 // non-character
      {"\xf3\xa0\x80\x81", R"("\U000e0001")", "\"\xf3\xa0\x80\x81\""},     // LANGUAGE TAG
      {"\xc2\xad\xe2\x81\xa0", R"("\u00ad\u2060")", R"("\u00ad\u2060")"},  // both lists
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quote(c.in, PrintRule::kUnicode), c.unicode) << c.unicode;
    EXPECT_EQ(Quote(c.in, PrintRule::kFixed), c.fixed) << c.unicode;
  }
  // Whatever IsPrint accepts, IsPrintFixed must accept too. A range added to kNotPrintableFixed
  // alone breaks this unless the library refuses those code points: U+2065 is such a case, in the
  // fixed list but between two ranges of kNotPrintable.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_TRUE(!IsPrint(c) || IsPrintFixed(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// The double quote stays bare here, as the single quote does in Quote. After an invalid first byte
// the rest is ignored, even the valid character in \xff\xc3\xa9.
TEST(QuoteTest, QuotesTheFirstLetterInSingleQuotes) {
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

TEST(QuoteTest, QuotesOneRawByteInHexFromTheFirstNonAsciiByte) {
  const std::pair<unsigned char, std::string> cases[] = {
      {'x', "'x'"},        {'\'', R"('\'')"},   {'\\', R"('\\')"},   {'"', "'\"'"},
      {' ', "' '"},        {0x00, R"('\x00')"}, {'\t', R"('\t')"},   {'\v', R"('\v')"},
      {0x1f, R"('\x1f')"}, {0x7f, R"('\x7f')"}, {0x80, R"('\x80')"}, {0x85, R"('\x85')"},
      {0xc3, R"('\xc3')"}, {0xef, R"('\xef')"}, {0xff, R"('\xff')"},
  };
  for (const auto& [byte, want] : cases) EXPECT_EQ(QuoteRawByte(byte), want) << int(byte);
  // Ties the two functions together for all 128 ASCII bytes, NUL included: std::string(1, c) holds
  // one byte even when `c` is 0.
  for (int c = 0; c < 0x80; ++c) EXPECT_EQ(QuoteRawByte(c), QuoteLetter(std::string(1, c))) << c;
}

// A word that cannot be back-quoted does not affect its neighbours: the one holding a back-quote
// falls to double quotes while "ok" keeps its back-quotes. A tab stays raw, but a line feed sends
// the word to Quote.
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

}  // namespace
}  // namespace qel::text
