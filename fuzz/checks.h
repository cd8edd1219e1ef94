// What the fuzz targets hold text to, written here apart from the product's own rules
// (pkg/text), so that an oracle never shares the code it checks.
#ifndef QEL_FUZZ_CHECKS_H_
#define QEL_FUZZ_CHECKS_H_

#include <cstdint>
#include <string_view>

namespace qel::fuzz {

// A control character: below U+0020, and DEL.
inline bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Well-formed UTF-8 as RFC 3629 defines it.
inline bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) {
      if ((b(k) & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b(k) & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// One line of text that may stand in the middle of a line of a log: valid UTF-8, no control
// character (so no line feed or carriage return).
inline bool IsOneLineOfText(std::string_view s) {
  for (char c : s) {
    if (IsControl(static_cast<unsigned char>(c))) return false;
  }
  return IsUtf8(s);
}

}  // namespace qel::fuzz

#endif  // QEL_FUZZ_CHECKS_H_
