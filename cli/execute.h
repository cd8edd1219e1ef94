// Running a command line against a command tree.
//
//   cli::Io io = cli::StandardIo();
//   qel::Expected<int> status = cli::Run(root, cli::ArgsOf(argc, argv), io);
//   if (!status) io.err.Write("Error: " + status.error().text() + "\n");  // then exit 1
//
// Run checks the declarations (a mistake is returned at once, nothing printed), adds the layer's
// commands (cli/builtins.h), answers a completion request (cli/complete.h), finds the command the
// arguments name (cli/locate.h) and parses its flags (cli/flag-parse.h). Then it prints the
// command's help when the help flag is on or the command has no handler, and otherwise calls the
// handler and returns its status. A flag error wins over the help flag.
//
// Errors are reported on io.err, then returned with MESSAGE as their text:
//   a first word naming no subcommand:  "Error: MESSAGE\nRun 'ROOT --help' for usage.\n"
//   a flag or positional argument that the command refuses:
//                                       "Error: MESSAGE\n" + its usage block (cli/help.h) + "\n"
#ifndef QEL_CLI_EXECUTE_H_
#define QEL_CLI_EXECUTE_H_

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

#endif  // QEL_CLI_EXECUTE_H_
