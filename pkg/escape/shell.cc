/*
 * Quotes text for the shell in one pass that rewrites nothing but the single quote.
 */
#include "pkg/escape/shell.h"

namespace qel::escape {

std::string ShellSingleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\'') {
      // Closes the quoted part, adds an escaped quote and opens it again: it's becomes it'\''s.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  out += ShellSingleQuoted(text);
  out += '\'';
  return out;
}

}  // namespace qel::escape
