#include "cli/io.h"

#include <unistd.h>

#include <cerrno>

namespace qel::cli {

void FdOutput::Write(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

Io StandardIo() {
  static FdOutput out(STDOUT_FILENO);
  static FdOutput err(STDERR_FILENO);
  return Io{out, err};
}

}  // namespace qel::cli
