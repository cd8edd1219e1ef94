// Files in tests: reading and writing them whole, their permission bits, and golden files.
// A file that cannot be read or written gives no value (or false), never an exception.
#ifndef QEL_TESTING_FILES_H_
#define QEL_TESTING_FILES_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel::testutil {

// The whole contents of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Writes `text` to `path`, replacing what it held; false on failure.
bool WriteFile(const std::filesystem::path& path, std::string_view text);

// The permission bits of `path` itself (a final link is not followed), or nothing when it is
// missing.
std::optional<mode_t> ModeOf(const std::filesystem::path& path);

// The golden file at `path` relative to the source tree ("cmd/testdata/root-help.txt"), or
// nothing when it cannot be read.
std::optional<std::string> ReadGolden(std::string_view path);

}  // namespace qel::testutil

#endif  // QEL_TESTING_FILES_H_
