// qel-cli's command tree: the root, `generate` and its flags, on top of the command-line layer.
#ifndef QEL_CMD_CMD_H_
#define QEL_CMD_CMD_H_

#include <memory>
#include <span>
#include <string>

#include "cli/command.h"
#include "cli/io.h"
#include "pkg/env/script-runner.h"
#include "pkg/utils/retry/retry.h"

namespace qel::cmd {

// The root command "qel-cli" with `generate` added and its flags declared. The operations write
// to the run's standard output, run their scripts with `scripts` and wait with `sleep`.
std::unique_ptr<cli::Command> NewRootCommand(ScriptRunner& scripts, retry::Sleeper sleep);

// Runs `args` (without the program name) against a new tree and returns the exit status. An
// error of the command-line layer, after its own report, is written once more as
// "Error: TEXT" to io.err, and the status is 1.
int Run(std::span<const std::string> args, const cli::Io& io, ScriptRunner& scripts,
        retry::Sleeper sleep);

// Runs the process's arguments with the standard streams and ends the process with the status.
[[noreturn]] void Execute(int argc, const char* const* argv);

}  // namespace qel::cmd

#endif  // QEL_CMD_CMD_H_
