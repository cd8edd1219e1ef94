// Placing text in bash (and zsh) code as one single-quoted word, so that the shell reads back
// exactly the text given and runs none of it.
#ifndef QEL_PKG_ESCAPE_SHELL_H_
#define QEL_PKG_ESCAPE_SHELL_H_

#include <string>
#include <string_view>

namespace qel::escape {

// `text` with every ' written as '\'' , for use inside a single-quoted shell word.
std::string ShellSingleQuoted(std::string_view text);

// `text` as a whole single-quoted shell word: ' + ShellSingleQuoted(text) + '.
std::string ShellQuoted(std::string_view text);

}  // namespace qel::escape

#endif  // QEL_PKG_ESCAPE_SHELL_H_
