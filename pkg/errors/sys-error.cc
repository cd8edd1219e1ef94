#include "pkg/errors/sys-error.h"

#include <cctype>
#include <cstring>

namespace qel {

std::string SystemDescription(int errnum) {
  // The program never sets a locale, so the descriptions are the C locale's English ones.
  std::string text = ::strerror(errnum);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error SysError(std::string_view op, std::string_view path, int errnum) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += SystemDescription(errnum);
  return Error(std::move(text));
}

}  // namespace qel
