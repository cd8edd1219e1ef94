// Values shown inside messages: double-quoted text, a quoted character, a list of words.
//
// Text is UTF-8 as utf8.h reads it; an invalid byte is always written \xHH.
#ifndef QEL_PKG_TEXT_QUOTE_H_
#define QEL_PKG_TEXT_QUOTE_H_

#include <span>
#include <string>
#include <string_view>

namespace qel::text {

// Whether code point `c` is printable: a letter, mark, number, punctuation character or symbol,
// or the ASCII blank, as the C library's Unicode tables say. Controls, every other space
// character, format characters, private-use and unassigned code points, surrogates and
// non-characters are not.
bool IsPrint(char32_t c);

// Whether code point `c` is printable by a fixed rule that needs no Unicode tables: every code
// point but the C0 and C1 controls, DEL, the spaces other than the ASCII blank, the soft hyphen,
// U+200B to U+200F, U+2028 to U+202F, U+205F to U+206F, U+FEFF, U+FFF9 to U+FFFB and the
// private-use code points. Unassigned code points are printable by this rule.
bool IsPrintFixed(char32_t c);

// Which rule tells the code points that Quote keeps as they are. The two differ only on code
// points that IsPrint refuses and IsPrintFixed accepts (unassigned ones, non-characters, and
// format characters outside IsPrintFixed's list, such as U+0600 or U+E0001).
enum class PrintRule {
  kUnicode,  // IsPrint
  kFixed,    // IsPrintFixed
};

// `text` in double quotes. `"` and `\` get a backslash; printable code points stay as they are;
// \a \b \f \n \r \t \v stand for those controls; other code points below U+0020, DEL and
// invalid bytes are written \xHH; other non-printable code points \uHHHH, or \UHHHHHHHH above
// U+FFFF (lower-case hex digits). Example: Quote("a\"b\n") is "\"a\\\"b\\n\"".
std::string Quote(std::string_view text, PrintRule rule = PrintRule::kUnicode);

// The first code point of non-empty `text` in single quotes; an invalid byte stands alone.
// `'` and `\` get a backslash; otherwise escaped as Quote does.
// Examples: 'x', '\'', '\\', '\x01', '\u0085', 'é', '\xff'.
std::string QuoteLetter(std::string_view text);

// Byte `c` in single quotes as a byte: as QuoteLetter for ASCII, and '\xHH' for every byte from
// 0x80 up (which alone is no character). Examples: 'x', '\'', '\n', '\x7f', '\xe9'.
std::string QuoteRawByte(unsigned char c);

// `words` as a list in square brackets, separated by blanks, each word between back-quotes,
// or as Quote gives it when it cannot stand between back-quotes (it holds a back-quote, DEL,
// a control character other than tab, U+FEFF or an invalid byte).
// Example: [`foo` `bar` "a`b"].
std::string QuoteWordList(std::span<const std::string> words);

}  // namespace qel::text

#endif  // QEL_PKG_TEXT_QUOTE_H_
