#include "pkg/common/print.h"

#include <errno.h>
#include <unistd.h>

#include <string>

namespace qel {

void Print(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view p : pieces) text += p;
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or full standard output has no one left to tell
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace qel
