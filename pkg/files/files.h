// Writing files: all of a text to a descriptor, a file overwritten in place, a whole file replaced
// so that no reader sees it half-written, and a text appended.
//
// A path holding a NUL byte names no file (the system would read a shorter path than the one
// given): every writer here refuses it with "open PATH: invalid argument" and touches nothing.
#ifndef QEL_PKG_FILES_FILES_H_
#define QEL_PKG_FILES_FILES_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::files {

// Writes all of `data` to `fd`, resuming short writes and interrupted ones. False on any other
// failure, with errno set.
bool WriteAll(int fd, std::string_view data);

// "open PATH: invalid argument" when `path` holds a NUL byte, else no error.
Error CheckPath(std::string_view path);

// What an overwrite does to the permission bits of a file that exists already.
enum class ExistingMode {
  kKeep,       // left as they are
  kOwnerOnly,  // every group and other bit cleared, the owner bits kept
};

// Opens `path` write-only, created with `mode` (less the file-creation mask) or truncated, writes
// `data` and closes it. Errors read "open|chmod|write|close PATH: DESCRIPTION".
Error OverwriteFile(const std::string& path, std::string_view data, mode_t mode,
                    ExistingMode existing);

// Writes `data` to `path` as an output file: created 0644 less the file-creation mask, or
// truncated keeping its bits. Errors read "open|write|close PATH: DESCRIPTION".
Error WriteOutputFile(const std::string& path, std::string_view data);

// Replaces the file at `path` with `data` at once: writes a new file beside it (mode 0644 less the
// file-creation mask), flushes it to disk and renames it over `path`. On failure `path` is as it
// was and the new file is gone. Errors read "open|chmod|write|rename PATH: DESCRIPTION".
Error ReplaceFileAtomically(const std::string& path, std::string_view data);

// Appends `data` to the file at `path` (created 0644 less the mask) with one write. Errors read
// "open|write PATH: DESCRIPTION".
Error AppendToFile(const std::string& path, std::string_view data);

// Appends `lines` (each ending in '\n') to the file at `path` (created 0644 less the mask) under
// an exclusive flock, so that appenders running at once lose no line: a file whose last line was
// cut off first gets a '\n', then each line goes in with one write. A failed or short write takes
// the file back to its length before, still under the lock. Nothing is written when `lines` is
// empty. Errors read "open|lock|stat|write PATH: DESCRIPTION".
Error AppendLinesLocked(const std::string& path, const std::vector<std::string>& lines);

}  // namespace qel::files

#endif  // QEL_PKG_FILES_FILES_H_
