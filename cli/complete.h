// The answers to the completion scripts' requests.
//
// A script asks the program itself, through a hidden command:
//   PROGRAM __complete WORD... CURRENT        (or __completeNoDesc: no descriptions)
// WORD... are the words typed after the program name, up to the one being completed, and
// CURRENT is the part of that one before the cursor (possibly empty). The answer on standard
// output is one line per candidate, "VALUE" or "VALUE<tab>DESCRIPTION", then a last line
// ":N" where N is a set of bits:
//   1  offer file names instead (for "--flag=PART", the names that begin with PART,
//      each after "--flag=")
// Every candidate begins with CURRENT; shells may filter further. The status is always 0.
//
// Candidates, for the command that WORD... locate (cli/locate.h):
//   - the value of a text flag (the last WORD is "--flag" or CURRENT is "--flag=PART"): the
//     flag's fixed values, or file names for a flag that asks for them, or nothing;
//   - CURRENT begins with "-" (and no "--" came before): the command's flags not yet given,
//     help flag included, as "--name" and "-h", described by their usage text;
//   - otherwise the available subcommands and `help`, described by their short text, while
//     no positional word has been given; for the `help` command, the subcommands of the
//     command its words name; for a command without subcommands that accepts arguments, file
//     names.
// Words that locate no command (an unknown first word) get no candidates. As when commands are
// located, a flag unknown to the command ("--name" without "=") takes the next word as its
// value; when that is the current word, there are no candidates.
#ifndef QEL_CLI_COMPLETE_H_
#define QEL_CLI_COMPLETE_H_

#include <span>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace qel::cli {

inline constexpr std::string_view kCompleteCommand = "__complete";
inline constexpr std::string_view kCompleteNoDescCommand = "__completeNoDesc";

// The answer text for the request `words` (WORD... CURRENT, as above) under `root`.
std::string CompletionAnswer(Command& root, std::span<const std::string> words, bool descriptions);

}  // namespace qel::cli

#endif  // QEL_CLI_COMPLETE_H_
