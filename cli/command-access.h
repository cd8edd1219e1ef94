// The layer's own changes to a command tree, beyond what programs may do.
#ifndef QEL_CLI_COMMAND_ACCESS_H_
#define QEL_CLI_COMMAND_ACCESS_H_

#include <cstddef>

#include "cli/command.h"

namespace qel::cli {

struct CommandAccess {
  // Marks `command` as the layer's `help` command.
  static void MarkHelpCommand(Command& command) { command.is_help_command_ = true; }
  // Removes the last `count` subcommands of `command`.
  static void RemoveLastCommands(Command& command, std::size_t count) {
    for (; count > 0 && !command.commands_.empty(); --count) command.commands_.pop_back();
  }
};

}  // namespace qel::cli

#endif  // QEL_CLI_COMMAND_ACCESS_H_
