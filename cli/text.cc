/*
 * Quotes, trims and pads text that may hold invalid UTF-8. The functions that walk text do so with
 * DecodeRune, dropping as many bytes as it reports, at least one, so each loop ends. Quote and
 * QuoteLetter send valid code points through AppendEscaped, where IsPrint helps choose between
 * writing them out and escaping them; broken bytes become \x escapes. QuoteWordList prefers back
 * quotes and falls back to Quote.
 */
#include "cli/text.h"

#include <locale.h>

#include <clocale>
#include <cwctype>

namespace qel::cli {
namespace {

struct Decoded {
  char32_t rune;
  std::size_t width;
  bool valid;
};

// Decodes the sequence at the front of non-empty `s`; an invalid one is one byte wide.
Decoded DecodeRune(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Tests the bound first, so a sequence cut off at the end of the text fails here instead of
  // being read past it.
  auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < s.size() && byte(i) >= lo && byte(i) <= hi;
  };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  // C0 and C1 are left out because they could only start overlong forms. C3 A9 gives (3 << 6) |
  // 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(1) & 0x3F)), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would give a
    // surrogate, D800 to DFFF.
    unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (cont(1, lo, hi) && cont(2)) {
      return {
          static_cast<char32_t>(((b0 & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)),
          3, true};
    }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    // F0 needs 90 or more to reach 0x10000, and F4 at most 8F to stay within 0x10FFFF.
    unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (cont(1, lo, hi) && cont(2) && cont(3)) {
      return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                                    ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F)),
              4, true};
    }
  }
  // A real U+FFFD in the text decodes with `valid` set, so callers must test that field, not the
  // rune.
  return {0xFFFD, 1, false};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Writes the highest digit first and keeps leading zeros: value 7 with 2 digits starts at shift 4
// and gives "07".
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

// Whether `c` is assigned and printable as the C library's Unicode tables see it.
bool LibraryPrintable(char32_t c) {
  // Created once and kept for the life of the process; using it makes the result independent of
  // the locale the program has set. Where C.UTF-8 cannot be loaded, IsPrint's own checks alone
  // decide.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) return true;
  return iswprint_l(static_cast<wint_t>(c), utf8) != 0;
}

void AppendEscaped(std::string& out, char32_t c, char quote) {
  // Comes before the IsPrint test, since quotes and backslashes are printable and would be written
  // bare. Only the enclosing kind of quote is escaped, so Quote leaves ' alone.
  if (c == static_cast<char32_t>(quote) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (IsPrint(c)) {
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

// Back quotes allow no escapes, so every character must be able to stand as it is; a tab may, a
// line feed may not. An empty word passes and shows as two back quotes.
bool CanBackQuote(std::string_view s) {
  while (!s.empty()) {
    Decoded d = DecodeRune(s);
    s.remove_prefix(d.width);
    if (!d.valid || d.rune == 0xFEFF) return false;
    if ((d.rune < 0x20 && d.rune != '\t') || d.rune == '`' || d.rune == 0x7F) return false;
  }
  return true;
}

bool IsSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool IsPrint(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c < 0x7F) return true;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  for (const Range& r : kNotPrintable) {
    if (c >= r.first && c <= r.last) return false;
  }
  return LibraryPrintable(c);
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    Decoded d = DecodeRune(text);
    if (!d.valid) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[0]), 2);
    } else {
      AppendEscaped(out, d.rune, '"');
    }
    text.remove_prefix(d.width);
  }
  out += '"';
  return out;
}

// Quotes just the first code point. `text` must not be empty, as DecodeRune reads its first byte
// unconditionally.
std::string QuoteLetter(std::string_view text) {
  std::string out = "'";
  Decoded d = DecodeRune(text);
  if (!d.valid) {
    out += "\\x";
    AppendHex(out, static_cast<unsigned char>(text[0]), 2);
  } else {
    AppendEscaped(out, d.rune, '\'');
  }
  out += '\'';
  return out;
}

std::string QuoteWordList(std::span<const std::string> words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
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

std::string_view TrimRightSpace(std::string_view text) {
  // Walk forward, remembering where the last non-space code point ended.
  std::size_t end = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    Decoded d = DecodeRune(rest);
    rest.remove_prefix(d.width);
    // An invalid byte counts as non-space and is kept. The new end is the offset just past this
    // code point.
    if (!d.valid || !IsSpace(d.rune)) end = text.size() - rest.size();
  }
  return text.substr(0, end);
}

// Width is counted in code points, not bytes: "é" in two bytes still gets two blanks at width 3.
// Longer text is returned whole, never cut.
std::string PadRight(std::string_view text, std::size_t width) {
  std::size_t count = 0;
  for (std::string_view rest = text; !rest.empty(); ++count)
    rest.remove_prefix(DecodeRune(rest).width);
  std::string out(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

}  // namespace qel::cli
