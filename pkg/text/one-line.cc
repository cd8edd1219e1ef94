/*
 * Copies text one decoded character at a time, replacing control characters and invalid bytes and
 * stopping at the byte limit.
 */
#include "pkg/text/one-line.h"

#include "pkg/text/utf8.h"

namespace qel::text {

std::string OneLine(std::string_view text, const OneLineRule& rule) {
  std::string out;
  out.reserve(text.size());
  std::size_t taken = 0;
  while (taken < text.size()) {
    const Rune r = DecodeRune(text.substr(taken));
    // Tested before writing, so no character is split: at limit 6, a two-byte character after
    // "abcde" gives 5 + 2 > 6 and is dropped.
    if (taken + r.size > rule.max_bytes) {
      out += rule.cut_mark;
      break;
    }
    const bool control = r.valid && (r.code < 0x20 || r.code == 0x7F);
    if (!r.valid || control) {
      out += rule.replacement;
    } else {
      out.append(text.substr(taken, r.size));
    }
    taken += r.size;
  }
  return out;
}

}  // namespace qel::text
