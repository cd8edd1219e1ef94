// The `completion` command, which a program configures: its texts, which shells it serves and
// how each is told to load the script.
//
// `completion SHELL` prints the completion script for the root's program (cli/completion-scripts.h)
// and takes the bool flag --no-descriptions.
#ifndef QEL_CLI_COMPLETION_COMMAND_H_
#define QEL_CLI_COMPLETION_COMMAND_H_

#include <string>
#include <vector>

#include "cli/command.h"

namespace qel::cli {

// The shells a completion script is written for.
enum class Shell { kBash, kFish, kPowerShell, kZsh };

struct CompletionShell {
  Shell shell;
  // The rest of the subcommand's long text, after "Generate the autocompletion script for the
  // NAME shell.". Each "%s" stands for the program's name.
  std::string how_to_load;
};

struct CompletionDecl {
  std::string long_text{};  // of `completion` itself; each "%s" stands for the program's name
  std::vector<CompletionShell> shells{};
  // With true, `completion` alone prints its help and a word naming no shell is an error; with
  // false, both are left to the layer (help, and a suggestion for a mistyped word).
  bool prints_own_help = false;
};

// Adds `completion` and one subcommand per shell of `decl`, in its order, to `root`.
Command& AddCompletionCommand(Command& root, const CompletionDecl& decl);

}  // namespace qel::cli

#endif  // QEL_CLI_COMPLETION_COMMAND_H_
