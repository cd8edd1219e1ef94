// Reading text back line by line in tests.
#ifndef QEL_TESTING_LINES_H_
#define QEL_TESTING_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::testutil {

// The lines of `text`, without their line feeds; a last line without one is a line too.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// How often `what` stands in `text`, without overlaps.
inline std::size_t Occurrences(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

}  // namespace qel::testutil

#endif  // QEL_TESTING_LINES_H_
