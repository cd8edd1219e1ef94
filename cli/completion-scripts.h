// The completion scripts that `PROGRAM completion SHELL` prints.
//
// Each script registers a completion for the program named `program` in its shell. When the
// user presses the completion key, it runs the program as typed on the command line with the
// hidden request command (cli/complete.h) and turns the answer into that shell's candidates:
// `__complete` when `descriptions` is true, `__completeNoDesc` when not. No word of the
// command line or of the answer is ever evaluated as shell code.
#ifndef QEL_CLI_COMPLETION_SCRIPTS_H_
#define QEL_CLI_COMPLETION_SCRIPTS_H_

#include <string>
#include <string_view>

namespace qel::cli {

// For bash 4.4 or later, on its own: the bash-completion package is not needed.
std::string BashCompletionScript(std::string_view program, bool descriptions);
// For zsh with its completion system (compinit); sourced, or autoloaded as _PROGRAM from $fpath.
std::string ZshCompletionScript(std::string_view program, bool descriptions);
// For fish 3.
std::string FishCompletionScript(std::string_view program, bool descriptions);
// For PowerShell 5.1 or later.
std::string PowerShellCompletionScript(std::string_view program, bool descriptions);

}  // namespace qel::cli

#endif  // QEL_CLI_COMPLETION_SCRIPTS_H_
