/*
 * Provides the process's output streams as statics, so Io's references stay valid.
 */
#include "cli/io.h"

#include <unistd.h>

namespace qel::cli {

Io StandardIo() {
  static FdOutput out(STDOUT_FILENO);
  static FdOutput err(STDERR_FILENO);
  return Io{out, err};
}

}  // namespace qel::cli
