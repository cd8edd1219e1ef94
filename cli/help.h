// Help and usage texts. `with_help_flag` says whether the command's flags include the help flag
// (the layer attaches it for a run).
//
// A help text is the long text (else the short text), trailing white space trimmed, a blank line
// and the usage block; a command without either text starts with the usage block, and one with
// neither handler nor subcommands shows only its text.
//
// The usage block holds, in order and separated by blank lines: "Usage:" with the use line
// (for a command with a handler) and "PATH [command]" (with available subcommands); "Examples:";
// "Available Commands:", sorted by name, padded to the longest name but at least 11; "Flags:"
// and the flag table; the command's block after the flags (CommandDecl::after_flags), trailing
// white space trimmed; and, with available subcommands, the line
// `Use "PATH [command] --help" for more information about a command.`. It ends with "\n".
// The use line is the parent's path and the use text, plus " [flags]" when the command has flags,
// asks for it (CommandDecl::flags_in_use_line) and the use text does not hold it yet.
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
// default, ` (default "VALUE")` with the value quoted per Quote. With a `width`, the usage and its
// default are filled (text::Wrap) so that no line is wider than `width`, each line after the first
// at the same indent; 0 leaves each usage on its line, however long.
std::string FlagTable(const std::vector<FlagDef>& flags, std::size_t width = 0);

}  // namespace qel::cli

#endif  // QEL_CLI_HELP_H_
