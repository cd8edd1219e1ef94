// Finding the command that a command line names, before any flag is parsed.
//
// The flags of the commands on the way are only partly known at this stage: a word that looks
// like a flag ("--name" without "=", or "-x") is taken to have a value in the next argument,
// unless the command being walked declares it as a bool flag. The help flag is not known yet,
// so "--help" and "-h" count as taking a value too.
#ifndef QEL_CLI_LOCATE_H_
#define QEL_CLI_LOCATE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "pkg/errors/error.h"

namespace qel::cli {

// The words of `args` that may name subcommands of `command`, in order. Walks the arguments
// from the front: "--" ends the walk; a flag-like word that takes a value ends the walk when
// at most one argument follows it, and otherwise is skipped with the next argument; the words
// that flag parsing takes as positional ("", "-" and words not starting with "-") are collected.
std::vector<std::string> CommandWords(std::span<const std::string> args, const Command& command);

// `args` without the first occurrence of `word` outside flag values (a flag-like word that
// takes a value hides the next argument, as above) and before any "--".
std::vector<std::string> ArgsWithout(std::span<const std::string> args, std::string_view word,
                                     const Command& command);

struct Located {
  Command* command;               // never null
  std::vector<std::string> args;  // the arguments left for it
};

// Walks down from `root`: while the first command word of the current command's arguments
// names one of its subcommands (exactly), moves to it and drops that word from the arguments.
Located Locate(Command& root, std::span<const std::string> args);

// The error for a root that was left with a word naming none of its subcommands:
//   unknown command "WORD" for "ROOT"
// followed, when there are suggestions (see Suggestions), by "\n\nDid you mean this?\n" and a
// tab, the name and a line feed for each. No error when `located.command` is not a root, has
// no subcommands or has a rule other than Args::kAny, or when no command word is left.
Error UnknownCommandError(const Located& located);

// The available subcommands of `command` that `word` may have meant, in the order they were
// added: those whose name, both sides in lower case (ASCII letters only), is at most two
// single-byte insertions, deletions or substitutions away from the word, or begins with it.
std::vector<std::string> Suggestions(const Command& command, std::string_view word);

}  // namespace qel::cli

#endif  // QEL_CLI_LOCATE_H_
