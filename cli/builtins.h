// The commands that the layer adds to a program's tree: `help` and `completion`.
//
// To a root that has subcommands, in this order, each unless the root already has a command of
// that name:
//   help [command]   "Help about any command". With no words, the root's help; with words that
//                    name a command (found as Run finds commands), that command's help; both on
//                    standard output. Otherwise "Unknown help topic [`WORD` ...]" and the
//                    root's usage block on standard error. Status 0 in every case.
//   completion       "Generate the autocompletion script for the specified shell"; no handler,
//                    so it shows its help, which lists its four subcommands:
//     bash, fish, powershell, zsh
//                    print the completion script for the root's program in that shell's
//                    language on standard output (cli/completion-scripts.h); no positional
//                    argument; the bool flag --no-descriptions selects candidates without
//                    descriptions.
#ifndef QEL_CLI_BUILTINS_H_
#define QEL_CLI_BUILTINS_H_

#include "cli/command.h"

namespace qel::cli {

void AddBuiltinCommands(Command& root);

}  // namespace qel::cli

#endif  // QEL_CLI_BUILTINS_H_
