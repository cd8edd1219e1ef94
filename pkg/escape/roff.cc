/*
 * Escapes text in a single pass that remembers whether it is at a line start, because '.' and '\''
 * are special to roff only there.
 */
#include "pkg/escape/roff.h"

namespace qel::escape {

std::string RoffText(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qel::escape
