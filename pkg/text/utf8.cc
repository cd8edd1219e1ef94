/*
 * Decodes and writes UTF-8 one code point at a time. DecodeRune is the base: the other readers
 * call it in a loop and drop `size` bytes each round. An invalid sequence costs exactly one byte,
 * after which decoding starts again at the next, so a loop over non-empty text advances and ends.
 */
#include "pkg/text/utf8.h"

namespace qel::text {

Rune DecodeRune(std::string_view text) {
  constexpr Rune kInvalid{0xFFFD, 1, false};
  if (text.empty()) return {0xFFFD, 0, false};
  auto byte = [&](std::size_t i) -> char32_t { return static_cast<unsigned char>(text[i]); };
  // Whether byte `i` is there and a continuation byte within [lo, hi].
  auto cont = [&](std::size_t i, char32_t lo = 0x80, char32_t hi = 0xBF) {
    return i < text.size() && byte(i) >= lo && byte(i) <= hi;
  };
  const char32_t b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms. Example: C3 A9 gives
  // 0x03 << 6 | 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return kInvalid;
    return {(b0 & 0x1F) << 6 | (byte(1) & 0x3F), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const char32_t lo = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    const char32_t hi = b0 == 0xED ? 0x9F : 0xBF;  // no surrogates
    if (!cont(1, lo, hi) || !cont(2)) return kInvalid;
    return {(b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), 3, true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const char32_t lo = b0 == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    const char32_t hi = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return kInvalid;
    return {(b0 & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F),
            4, true};
  }
  // Left are the stray continuation bytes 0x80 to 0xBF and the bytes 0xC0, 0xC1 and 0xF5 to 0xFF,
  // which start no valid sequence.
  return kInvalid;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    Rune r = DecodeRune(text);
    if (!r.valid) return false;
    text.remove_prefix(r.size);
  }
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    Rune r = DecodeRune(text);
    if (r.valid) {
      out.append(text.substr(0, r.size));
    } else {
      // r.code is U+FFFD here, three bytes written for one read, so `out` may outgrow the space
      // reserved.
      AppendUtf8(out, r.code);
    }
    text.remove_prefix(r.size);
  }
  return out;
}

std::size_t RuneCount(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(DecodeRune(text).size);
  return count;
}

// Picks the shortest form for `code`, which must already be a valid code point. U+20AC gives 0xE2
// 0x82 0xAC: the top 4 bits, then 6 and 6.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace qel::text
