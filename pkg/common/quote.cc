/*
 * Puts text in double quotes and escapes what would not show. Quote takes one character at a time:
 * DecodeRune gives its value and length, and IsPrintable decides between copying its bytes and
 * escaping it. An invalid byte is escaped alone and decoding resumes at the next one, so each
 * round consumes at least one byte.
 */
#include "pkg/common/quote.h"

#include <cstdint>
#include <cstdio>

namespace qel {
namespace {

// Decodes one UTF-8 character at the start of `s`; returns its length, or 0 when invalid.
size_t DecodeRune(std::string_view s, uint32_t& rune) {
  // Reads without a bounds check, so `s` must not be empty; `cont` tests the index first, which
  // makes a cut-off sequence invalid.
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  uint8_t c = b(0);
  if (c < 0x80) {
    rune = c;
    return 1;
  }
  // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below 0x80. For C3
  // A9 the result is 3 << 6 | 0x29 = 0xE9.
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    rune = (c & 0x1Fu) << 6 | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    rune = (c & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3F);
    // Refuses values that fit a shorter form, such as E0 80 80, and the surrogates.
    return (rune < 0x800 || (rune >= 0xD800 && rune <= 0xDFFF)) ? 0 : 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    rune = (c & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3F);
    // The upper bound matters for lead byte F4: F4 90 80 80 would give 0x110000.
    return (rune < 0x10000 || rune > 0x10FFFF) ? 0 : 4;
  }
  return 0;
}

bool IsPrintable(uint32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r <= 0xA0 || r == 0xAD) return false;  // C1 controls, no-break space, soft hyphen
  if ((r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) ||
      (r >= 0x205F && r <= 0x206F) || r == 0x1680 || r == 0x3000 || r == 0xFEFF ||
      (r >= 0xFFF9 && r <= 0xFFFB) || (r >= 0xE000 && r <= 0xF8FF) || r >= 0xF0000) {
    return false;
  }
  return true;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  // The longest escape, \U with eight digits, takes 11 bytes with its terminator.
  char buf[16];
  while (!text.empty()) {
    uint32_t r = 0;
    size_t n = DecodeRune(text, r);
    if (n == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<uint8_t>(text[0]));
      out += buf;
      text.remove_prefix(1);
      continue;
    }
    // Tested before IsPrintable, which accepts both and would let them through unescaped.
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (IsPrintable(r)) {
      out.append(text.substr(0, n));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", r);
          } else if (r < 0x10000) {
            std::snprintf(buf, sizeof buf, "\\u%04x", r);
          } else {
            std::snprintf(buf, sizeof buf, "\\U%08x", r);
          }
          out += buf;
      }
    }
    text.remove_prefix(n);
  }
  out += '"';
  return out;
}

}  // namespace qel
