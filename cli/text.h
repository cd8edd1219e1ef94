// Text helpers of the command-line layer: quoting values in error messages the way users'
// scripts expect them, and the trimming and padding of help texts.
//
// Text is UTF-8. A byte that does not start a valid UTF-8 sequence (an overlong form, a
// surrogate, a code point above U+10FFFF, a stray continuation byte, a cut sequence) is taken
// alone as an invalid byte.
#ifndef QEL_CLI_TEXT_H_
#define QEL_CLI_TEXT_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qel::cli {

// Whether code point `c` is printable: a letter, mark, number, punctuation character or symbol,
// or the ASCII blank. Controls, every other space character, format characters, private-use
// and unassigned code points, surrogates and non-characters are not.
bool IsPrint(char32_t c);

// `text` in double quotes. `"` and `\` get a backslash; printable code points stay as they are;
// \a \b \f \n \r \t \v stand for those controls; other code points below U+0020, DEL and
// invalid bytes are written \xHH; other non-printable code points \uHHHH, or \UHHHHHHHH above
// U+FFFF (lower-case hex digits). Example: Quote("a\"b\n") is "\"a\\\"b\\n\"".
std::string Quote(std::string_view text);

// The first code point of non-empty `text` in single quotes; an invalid byte stands alone.
// `'` and `\` get a backslash; otherwise escaped as Quote does.
// Examples: 'x', '\'', '\\', '\x01', '\u0085', 'é', '\xff'.
std::string QuoteLetter(std::string_view text);

// `words` as a list in square brackets, separated by blanks, each word between back-quotes,
// or as Quote gives it when it cannot stand between back-quotes (it holds a back-quote, DEL,
// a control character other than tab, U+FEFF or an invalid byte).
// Example: [`foo` `bar` "a`b"].
std::string QuoteWordList(std::span<const std::string> words);

// `text` without trailing white space (ASCII white space and the other Unicode spaces:
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view TrimRightSpace(std::string_view text);

// `text` followed by blanks up to `width` code points; unchanged when already that wide.
std::string PadRight(std::string_view text, std::size_t width);

}  // namespace qel::cli

#endif  // QEL_CLI_TEXT_H_
