// Parsing one command's arguments into flag values and positional arguments.
#ifndef QEL_CLI_FLAG_PARSE_H_
#define QEL_CLI_FLAG_PARSE_H_

#include <span>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "pkg/errors/error.h"

namespace qel::cli {

struct ParsedArgs {
  FlagValues flags;
  std::vector<std::string> args;  // positional arguments, in order
};

// Parses `args` against the flags `defs`, left to right:
//   - "" , "-" and words not starting with "-" are positional; flags and positional words mix;
//   - "--" ends the flags: every later argument is positional;
//   - "--NAME=VALUE", "--NAME VALUE" for flags with a value, "--NAME" for bool flags;
//   - "-X..." is a run of one-letter forms: "-hh", "-h=VALUE".
// Errors (the first one met ends the parse):
//   "unknown flag: --NAME"                   NAME as typed up to any "=", even when empty or
//                                            starting with "-" (---x, --=x)
//   "flag needs an argument: ARG"            a text flag as the last argument
//   "unknown shorthand flag: 'C' in -REST"   C the letter per QuoteLetter, REST from it on
//   "flag needs an argument: 'C' in -REST"   a one-letter text flag as the last argument
//   "invalid argument \"V\" for \"FLAG\" flag: WHY"
//                                            a value the flag refuses; FLAG is "-h, --help" or
//                                            "--NAME"; WHY for a bool is "strconv.ParseBool:
//                                            parsing \"V\": invalid syntax", else the check's
//                                            error (FlagDef::check)
Expected<ParsedArgs> ParseFlags(const std::vector<FlagDef>& defs,
                                std::span<const std::string> args);

}  // namespace qel::cli

#endif  // QEL_CLI_FLAG_PARSE_H_
