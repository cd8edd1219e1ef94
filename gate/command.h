// qel-gate's command line: the root command and its flags, `completion`, and the run of one
// command line with every side effect handed in.
#ifndef QEL_GATE_COMMAND_H_
#define QEL_GATE_COMMAND_H_

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "cli/command.h"
#include "gate/schedule.h"
#include "gate/status.h"
#include "gate/transport.h"
#include "pkg/env/env.h"

namespace qel::gate {

// What qel-gate takes besides the environment seam.
struct Setup {
  bool live = false;      // whether standard error is a terminal that can redraw a line
  bool live_out = false;  // the same of standard output, for a CI whose log is there
  // How requests reach the service; null: through curl, found in the seam's PATH and started by
  // its spawner. Must outlive the run.
  Transport* transport = nullptr;
  // The random source for the jitter, or why there is none: an error only with --jitter above 0.
  Expected<RandomSource> random = RandomSource();
};

// The root command "qel-gate" with its flags and the `completion` command. `env` and `setup`
// must outlive the tree.
std::unique_ptr<cli::Command> NewRootCommand(const Env& env, const Setup& setup);

// Runs `args` (without the program name) and returns the exit status: 0, 1 or 2 as the help
// says; 2 also for a mistake on the command line, which the layer reports on env.err. Nothing
// goes to env.out but what the help, --version, --dry-run (plan.h) and completion print, and the
// log of a CI that reads it there (Azure Pipelines). When a stop signal ended the wait, returns
// 128 + that signal without writing any report. With --dry-run, every input is checked as for a
// run, then the plan is printed and 0 returned (2 on a fault, told on its one line): nothing is
// sent, and no report, history, step output or annotation is written.
int Run(std::span<const std::string> args, const Env& env, const Setup& setup = {});

}  // namespace qel::gate

#endif  // QEL_GATE_COMMAND_H_
