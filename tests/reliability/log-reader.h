// Reads a sandbox's request log as it grows: each call gives only the lines added since the last.
//
//   LogReader log(sandbox->log_path());
//   ... run the tool ...
//   std::vector<nlohmann::json> requests = log.Next();
//
// Cheaper than Sandbox::log_lines(), which parses the whole log each time: a log of large
// requests grows by hundreds of kilobytes per run.
#ifndef QEL_TESTS_RELIABILITY_LOG_READER_H_
#define QEL_TESTS_RELIABILITY_LOG_READER_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qel::reliability {

class LogReader {
 public:
  explicit LogReader(std::string path) : path_(std::move(path)) {}

  // The complete lines added since the last call, parsed; a line that is not JSON comes back as
  // a JSON string holding the line.
  std::vector<nlohmann::json> Next();

 private:
  std::string path_;
  std::uint64_t offset_ = 0;  // bytes of complete lines read so far
};

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_LOG_READER_H_
