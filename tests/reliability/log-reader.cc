/*
 * Reopens the log on each call and reads from the saved offset to the end, taking one entry per
 * newline-ended line.
 */
#include "tests/reliability/log-reader.h"

#include <fstream>
#include <iterator>

namespace qel::reliability {

std::vector<nlohmann::json> LogReader::Next() {
  std::ifstream in(path_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<nlohmann::json> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    lines.push_back(parsed.is_discarded() ? nlohmann::json(line) : std::move(parsed));
  }
  // Here start is just past the last newline, so a half-written line is left for the next call:
  // "{}\n{" adds 3, not 4.
  offset_ += start;
  return lines;
}

}  // namespace qel::reliability
