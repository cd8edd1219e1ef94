// Errors from failed system calls, worded the way the tool reports them.
#ifndef QEL_PKG_ERRORS_SYS_ERROR_H_
#define QEL_PKG_ERRORS_SYS_ERROR_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel {

// The system's description of `errnum`, with its first letter in lower case
// ("no such file or directory", "permission denied").
std::string SystemDescription(int errnum);

// An error reading "OP PATH: DESCRIPTION", e.g. "open qel-api.sh: permission denied".
Error SysError(std::string_view op, std::string_view path, int errnum);

}  // namespace qel

#endif  // QEL_PKG_ERRORS_SYS_ERROR_H_
