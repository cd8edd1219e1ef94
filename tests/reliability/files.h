// File helpers for the reliability suite: what a run left on disk.
#ifndef QEL_TESTS_RELIABILITY_FILES_H_
#define QEL_TESTS_RELIABILITY_FILES_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::reliability {

// The whole content of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// Writes `text` to `path`, replacing it; false on failure.
bool WriteFile(const std::string& path, std::string_view text);

// The permission bits of `path` (without following a final link), or nothing when it is missing.
std::optional<mode_t> ModeOf(const std::string& path);

// Every entry below `dir`, folders included, as paths relative to `dir`, sorted. Links are listed,
// never followed.
std::vector<std::string> ListTree(const std::string& dir);

// The entries below `dir` (relative paths) that are files holding `needle`.
std::vector<std::string> FilesHolding(const std::string& dir, std::string_view needle);

// A free TCP port on 127.0.0.1 that nothing listens on: bound, then released.
int UnusedPort();

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_FILES_H_
