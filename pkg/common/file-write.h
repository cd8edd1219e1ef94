// Writing files: all of a text, or a whole file replaced so that no reader sees it half-written.
#ifndef QEL_PKG_COMMON_FILE_WRITE_H_
#define QEL_PKG_COMMON_FILE_WRITE_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel {

// Writes all of `data` to `fd`, resuming short writes and interrupted ones. False on any other
// failure, with errno set.
bool WriteAll(int fd, std::string_view data);

// Replaces the file at `path` with `data` at once: writes a new file beside it (mode 0644 less the
// file-creation mask), flushes it to disk and renames it over `path`. On failure `path` is as it
// was and the new file is gone. Errors read "open|chmod|write|rename PATH: DESCRIPTION".
Error ReplaceFileAtomically(const std::string& path, std::string_view data);

// Appends `data` to the file at `path` (created 0644 less the mask) with one write. Errors read
// "open|write PATH: DESCRIPTION".
Error AppendToFile(const std::string& path, std::string_view data);

}  // namespace qel

#endif  // QEL_PKG_COMMON_FILE_WRITE_H_
