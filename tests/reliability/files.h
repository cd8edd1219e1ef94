// File helpers for the reliability suite: what a run left on disk.
#ifndef QEL_TESTS_RELIABILITY_FILES_H_
#define QEL_TESTS_RELIABILITY_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "testing/files.h"

namespace qel::reliability {

// Reading and writing files whole (testing/files.h).
using testutil::ModeOf;
using testutil::ReadFile;
using testutil::WriteFile;

// Every entry below `dir`, folders included, as paths relative to `dir`, sorted. Links are listed,
// never followed.
std::vector<std::string> ListTree(const std::string& dir);

// The entries below `dir` (relative paths) that are files holding `needle`.
std::vector<std::string> FilesHolding(const std::string& dir, std::string_view needle);

// A free TCP port on 127.0.0.1 that nothing listens on: bound, then released.
int UnusedPort();

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_FILES_H_
