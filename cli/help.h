// Help and usage texts.
//
// The help flag is part of a command's flags only once the layer has attached it for the run
// (before parsing the command's arguments); `with_help_flag` says whether it is.
//
// Help text: the long text (the short text when there is none) with trailing white space
// trimmed, a blank line, then the usage block. A command with neither text starts directly
// with the usage block; one without handler and without subcommands shows only its text.
//
// Usage block: these sections, each after the first preceded by a blank line, then "\n":
//   Usage:                     "\n  " + use line, for a command with a handler;
//                              "\n  " + path + " [command]", when it has available subcommands
//   Examples:\n + example      when there is one
//   Available Commands:        "\n  " + name padded to max(11, longest subcommand name, hidden
//                              ones included) + " " + short text, for the subcommands that are
//                              available or named "help", sorted by name; when it has available
//                              subcommands
//   Flags:\n + flag table      when it has flags
//   Use "PATH [command] --help" for more information about a command.
//                              when it has available subcommands
// The use line is the parent's path, a blank and the use text, followed by " [flags]" when
// the command has flags, asks for it (CommandDecl::flags_in_use_line) and the use text does not
// already hold "[flags]".
#ifndef QEL_CLI_HELP_H_
#define QEL_CLI_HELP_H_

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/flags.h"

namespace qel::cli {

std::string HelpText(const Command& command, bool with_help_flag);
std::string UsageText(const Command& command, bool with_help_flag);

// One line per flag, sorted by name, each ending with "\n". A line is the left part: "  -h,
// --help" for a flag with a one-letter form, else "      --NAME"; then a blank and the value's
// name: the word the usage puts between back-quotes, else "string" for a text flag and nothing
// for a bool flag. Then blanks up to three past the longest left part, the usage (back-quotes
// removed; each line feed followed by the same indent) and, for a text flag with a non-empty
// default, ` (default "VALUE")` with the value quoted per Quote.
std::string FlagTable(const std::vector<FlagDef>& flags);

}  // namespace qel::cli

#endif  // QEL_CLI_HELP_H_
