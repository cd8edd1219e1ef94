// Writing report files so that no reader ever sees one half-written.
#ifndef QEL_GATE_REPORT_FILES_H_
#define QEL_GATE_REPORT_FILES_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel::gate {

// Replaces the file at `path` with `data` at once: writes a new file beside it (mode 0644 less the
// file-creation mask), flushes it to disk and renames it over `path`. On failure `path` is as it
// was and the new file is gone. Errors read "write PATH: DESCRIPTION" (or open, rename).
Error ReplaceFileAtomically(const std::string& path, std::string_view data);

// Appends `data` to the file at `path` (created 0644 less the mask) with one write.
Error AppendToFile(const std::string& path, std::string_view data);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_FILES_H_
