// The commands that the layer adds to a root that has subcommands, unless it has one of that
// name already:
//   help [command]  the help of the command its words name, on standard output; for words that
//                   name none, "Unknown help topic [`WORD` ...]" and the root's usage block
//                   without its flags, on standard error. Status 0 either way.
//   completion      its help, which lists one subcommand per supported shell; each prints the
//                   completion script for the root's program (cli/completion-scripts.h) and
//                   takes the bool flag --no-descriptions.
#ifndef QEL_CLI_BUILTINS_H_
#define QEL_CLI_BUILTINS_H_

#include "cli/command.h"

namespace qel::cli {

void AddBuiltinCommands(Command& root);

}  // namespace qel::cli

#endif  // QEL_CLI_BUILTINS_H_
