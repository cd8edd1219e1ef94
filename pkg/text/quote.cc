/*
 * Turns text into quoted forms for messages. Quote and QuoteLetter decode with DecodeRune and pass
 * valid code points to AppendEscaped, which asks the chosen print rule what may stay as it is;
 * invalid bytes are written as hex directly. QuoteWordList tries back-quotes first and falls back
 * to Quote. The print rules share a range search but not their tables: IsPrint also consults the C
 * library, while IsPrintFixed depends on nothing outside its own list.
 */
#include "pkg/text/quote.h"

#include <locale.h>

#include <cwctype>

#include "pkg/text/utf8.h"

namespace qel::text {
namespace {

// Writes the low `digits` hex digits from the highest down, zeros included: 0x1B with 2 digits
// takes shift 4 for "1", then shift 0 for "b".
void AppendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

struct Range {
  char32_t first, last;
};

// Space separators other than the ASCII blank, line and paragraph separators, format
// characters and private-use areas: assigned, yet not printable.
constexpr Range kNotPrintable[] = {
    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},    {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},    {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x1680, 0x1680},   {0x180E, 0x180E},    {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},    {0x3000, 0x3000},   {0xE000, 0xF8FF},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};

// IsPrintFixed's list of code points from U+00A0 up that are not printable.
constexpr Range kNotPrintableFixed[] = {
    {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x1680, 0x1680},    {0x2000, 0x200F},
    {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},    {0xE000, 0xF8FF},
    {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xF0000, 0x10FFFF},
};

bool InRanges(char32_t c, std::span<const Range> ranges) {
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// Whether `c` is assigned and printable as the C library's Unicode tables see it.
bool LibraryPrintable(char32_t c) {
  // Made once and kept, so that the answer does not depend on the program's current locale.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  // Without this locale the checks in IsPrint decide alone, and unassigned code points count as
  // printable.
  if (utf8 == locale_t{}) return true;
  return iswprint_l(static_cast<wint_t>(c), utf8) != 0;
}

bool Printable(char32_t c, PrintRule rule) {
  return rule == PrintRule::kUnicode ? IsPrint(c) : IsPrintFixed(c);
}

void AppendEscaped(std::string& out, char32_t c, char quote, PrintRule rule) {
  // Comes before the printable test, which would accept both characters and let the quoted text
  // seem to end early. Only the quote in use is escaped: "it's" keeps its apostrophe in double
  // quotes.
  if (c == static_cast<char32_t>(quote) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (Printable(c, rule)) {
    AppendUtf8(out, c);
    return;
  }
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    AppendHex(out, c, 2);
  } else if (c < 0x10000) {
    out += "\\u";
    AppendHex(out, c, 4);
  } else {
    out += "\\U";
    AppendHex(out, c, 8);
  }
}

bool CanBackQuote(std::string_view s) {
  while (!s.empty()) {
    Rune r = DecodeRune(s);
    s.remove_prefix(r.size);
    if (!r.valid || r.code == 0xFEFF) return false;
    if ((r.code < 0x20 && r.code != '\t') || r.code == '`' || r.code == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool IsPrint(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c < 0x7F) return true;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  // The table goes before the library: a code point listed in it is refused without asking.
  if (InRanges(c, kNotPrintable)) return false;
  return LibraryPrintable(c);
}

bool IsPrintFixed(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c < 0x7F) return true;
  return !InRanges(c, kNotPrintableFixed);
}

std::string Quote(std::string_view text, PrintRule rule) {
  std::string out = "\"";
  while (!text.empty()) {
    Rune r = DecodeRune(text);
    if (r.valid) {
      AppendEscaped(out, r.code, '"', rule);
    } else {
      // An invalid byte decodes to U+FFFD with size 1, so the byte itself is taken from `text`; a
      // real U+FFFD arrives as valid.
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[0]), 2);
    }
    text.remove_prefix(r.size);
  }
  out += '"';
  return out;
}

std::string QuoteLetter(std::string_view text) {
  std::string out = "'";
  Rune r = DecodeRune(text);
  if (r.valid) {
    AppendEscaped(out, r.code, '\'', PrintRule::kUnicode);
  } else {
    out += "\\x";
    AppendHex(out, static_cast<unsigned char>(text[0]), 2);
  }
  out += '\'';
  return out;
}

std::string QuoteRawByte(unsigned char c) {
  // An ASCII byte is a whole character by itself, so QuoteLetter can decode it; a higher byte
  // needs no decoding.
  if (c < 0x80) {
    const char ascii = static_cast<char>(c);
    return QuoteLetter(std::string_view(&ascii, 1));
  }
  std::string out = "'\\x";
  AppendHex(out, c, 2);
  out += '\'';
  return out;
}

std::string QuoteWordList(std::span<const std::string> words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    // An empty word passes and is written as two back-quotes.
    if (CanBackQuote(words[i])) {
      out += '`';
      out += words[i];
      out += '`';
    } else {
      out += Quote(words[i]);
    }
  }
  out += ']';
  return out;
}

}  // namespace qel::text
