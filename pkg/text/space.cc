/*
 * Trims and pads UTF-8 text by decoding it one code point at a time, so that multi-byte spaces are
 * removed whole and bytes inside a character are not mistaken for spaces.
 */
#include "pkg/text/space.h"

#include "pkg/text/utf8.h"

namespace qel::text {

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

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty()) {
    Rune r = DecodeRune(text);
    if (!r.valid || !IsSpace(r.code)) break;
    text.remove_prefix(r.size);
  }
  return TrimRightSpace(text);
}

// Going forward lets DecodeRune start at each lead byte. For "a b \n", `end` becomes 1, then 3,
// and stays there.
std::string_view TrimRightSpace(std::string_view text) {
  // Walk forward, remembering where the last code point that is not white space ended.
  std::size_t end = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    Rune r = DecodeRune(rest);
    rest.remove_prefix(r.size);
    if (!r.valid || !IsSpace(r.code)) end = text.size() - rest.size();
  }
  return text.substr(0, end);
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  // The test also keeps `width - count` from wrapping, as both are unsigned.
  if (std::size_t count = RuneCount(text); count < width) out.append(width - count, ' ');
  return out;
}

}  // namespace qel::text
