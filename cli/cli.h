// The command-line layer: a command tree with flags, generated help and usage, suggestions for
// mistyped commands, and shell completion.
//
//   cli/command.h  commands and their declarations
//   cli/flags.h    flags and the parsed values a handler reads
//   cli/io.h       where output goes
//   cli/execute.h  running a command line: the order of steps and every report
#ifndef QEL_CLI_CLI_H_
#define QEL_CLI_CLI_H_

#include "cli/command.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/execute.h"

#endif  // QEL_CLI_CLI_H_
