/*
 * Trims Unicode white space from both ends of UTF-8 text without copying, so the result points
 * into the caller's bytes. Both ends rely on LeadingSpace, which returns 0 for malformed bytes,
 * and these therefore stay.
 */
#include "pkg/common/text.h"

#include <cstdint>

namespace qel {
namespace {

bool IsSpaceRune(uint32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // Ends at 0x200A because the next one, zero width space, is not white space.
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Length in bytes of the white-space rune that starts `text`, or 0.
size_t LeadingSpace(std::string_view text) {
  if (text.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  if (b(0) < 0x80) return IsSpaceRune(b(0)) ? 1 : 0;
  if (text.size() >= 2 && b(0) == 0xC2) return (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
  if (text.size() >= 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    // E3 80 80 gives 0x3000. Longer sequences need no branch, since IsSpaceRune accepts nothing
    // above that.
    uint32_t r = (uint32_t{b(0)} & 0x0F) << 12 | (uint32_t{b(1)} & 0x3F) << 6 | (b(2) & 0x3F);
    return IsSpaceRune(r) ? 3 : 0;
  }
  return 0;
}

// Length in bytes of the white-space rune that ends `text`, or 0.
size_t TrailingSpace(std::string_view text) {
  for (size_t len = 1; len <= 3 && len <= text.size(); ++len) {
    // The length must match exactly: for " a" the two-byte tail starts with a one-byte space,
    // which does not end the text.
    if (LeadingSpace(text.substr(text.size() - len)) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  while (size_t n = LeadingSpace(text)) text.remove_prefix(n);
  while (size_t n = TrailingSpace(text)) text.remove_suffix(n);
  return text;
}

}  // namespace qel
