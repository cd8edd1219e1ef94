/*
 * Fills lines greedily in one pass, putting a line feed, a blank or nothing before each word
 * according to the bytes already on the line.
 */
#include "pkg/text/wrap.h"

namespace qel::text {

std::string Wrap(std::string_view paragraph, std::size_t width) {
  std::string out;
  std::size_t line = 0;  // bytes on the current line
  for (std::size_t at = 0; at < paragraph.size();) {
    const std::size_t start = paragraph.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) break;
    std::size_t end = paragraph.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = paragraph.size();
    const std::string_view word = paragraph.substr(start, end - start);
    // The 1 is the joining blank: 2 + 1 + 2 fits width 5, not 4. On an empty line even an overlong
    // word is taken.
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    at = end;
  }
  return out;
}

}  // namespace qel::text
