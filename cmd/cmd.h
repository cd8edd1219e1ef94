// qel-cli's command tree: the root, `generate` and its flags, on top of the command-line layer.
#ifndef QEL_CMD_CMD_H_
#define QEL_CMD_CMD_H_

#include <memory>
#include <span>
#include <string>

#include "cli/command.h"
#include "pkg/env/env.h"

namespace qel::cmd {

// The root command "qel-cli" with `generate` added and its flags declared. The operations use
// `env`, which must outlive the tree; once env.stopped names a signal they print nothing more.
std::unique_ptr<cli::Command> NewRootCommand(const Env& env);

// Runs `args` (without the program name) against a new tree and returns the exit status. An
// error of the command-line layer, after its own report, is written once more as
// "Error: TEXT" to env.err, and the status is 1.
int Run(std::span<const std::string> args, const Env& env);

// Runs the process's arguments with the standard streams and ends the process with the status.
// SIGINT, SIGTERM and SIGHUP (unless ignored at start) stop a running request script and end the
// process by the same signal, once nothing is left half-done.
[[noreturn]] void Execute(int argc, const char* const* argv);

}  // namespace qel::cmd

#endif  // QEL_CMD_CMD_H_
