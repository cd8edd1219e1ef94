// Running a command line against a command tree.
//
//   int main(int argc, char** argv) {
//     cli::Command root(...);  // and its subcommands and flags
//     cli::Io io = cli::StandardIo();
//     qel::Expected<int> status = cli::Run(root, cli::ArgsOf(argc, argv), io);
//     if (!status) {
//       io.err.Write("Error: " + status.error().text() + "\n");
//       return 1;
//     }
//     return *status;
//   }
//
// Run, in order:
//  1. Checks the declarations; a mistake (an empty command or flag name, a flag name that
//     starts with "-" or holds "=" or blanks, a flag declared twice on one command, a flag
//     named "help") is returned as an error at once, with nothing printed.
//  2. Adds the `help` and `completion` commands to a root that has subcommands
//     (cli/builtins.h), once: later runs over the same tree find them there.
//  3. Answers a completion request when the arguments name the hidden command `__complete`
//     or `__completeNoDesc` (cli/complete.h); status 0. That command exists only for this
//     step: it is never listed, suggested or found otherwise.
//  4. Finds the command that the arguments name (cli/locate.h). A first word that names no
//     subcommand of the root is reported on standard error as
//        "Error: " + MESSAGE + "\n" + "Run 'ROOT --help' for usage.\n"
//     and returned as an error whose text is MESSAGE (cli/locate.h, UnknownCommandError).
//  5. Parses that command's arguments against its flags and the help flag
//     (cli/flag-parse.h). A parse error is reported on standard error as
//        "Error: " + MESSAGE + "\n" + the command's usage block (cli/help.h) + "\n"
//     and returned as an error whose text is MESSAGE. It wins over a help flag.
//  6. With the help flag on, or for a command without handler, prints the command's help on
//     standard output; status 0.
//  7. For a command that takes no positional arguments but got some, reports
//        unknown command "ARG" for "PATH"
//     like a parse error (PATH is the command's path).
//  8. Otherwise calls the handler and returns its status.
// The caller prints a returned error itself ("Error: " + text) and exits with status 1.
#ifndef QEL_CLI_RUN_H_
#define QEL_CLI_RUN_H_

#include <span>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/io.h"
#include "pkg/errors/error.h"

namespace qel::cli {

// Runs the command line `args` (without the program name) against the tree under `root`.
// Returns the exit status, or an error after the report above.
Expected<int> Run(Command& root, std::span<const std::string> args, const Io& io);

// The arguments of a process, without the program name.
std::vector<std::string> ArgsOf(int argc, const char* const* argv);

}  // namespace qel::cli

#endif  // QEL_CLI_RUN_H_
