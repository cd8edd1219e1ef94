/*
 * Repairs the text's encoding, then walks it one code point at a time, replacing markup characters
 * and characters a page may not hold and copying the rest byte for byte.
 */
#include "gate/report/html-text.h"

#include "gate/format.h"
#include "pkg/text/utf8.h"

namespace qel::gate {
namespace {

bool Unfit(char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;
  if (code >= 0xFDD0 && code <= 0xFDEF) return true;
  // The mask drops the plane bits and the lowest bit, so U+1FFFE and U+1FFFF both give 0xFFFE.
  return (code & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string HtmlText(std::string_view text) {
  const std::string valid = text::ToValidUtf8(text);
  std::string_view rest = valid;
  std::string out;
  out.reserve(valid.size());
  while (!rest.empty()) {
    const text::Rune r = text::DecodeRune(rest);
    const std::string_view bytes = rest.substr(0, r.size);
    rest.remove_prefix(r.size);
    switch (r.code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (Unfit(r.code)) {
          out += kReplacement;
        } else {
          out += bytes;
        }
    }
  }
  return out;
}

std::string HtmlShown(std::string_view text, std::size_t max_bytes) {
  // Cutting comes first so that an entity is never split. max_bytes counts the text before
  // escaping, so the result can be longer.
  return HtmlText(CutText(text, max_bytes));
}

}  // namespace qel::gate
