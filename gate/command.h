// qel-gate's command line: the root command and its flags, `completion`, and the run of one
// command line with every side effect handed in.
#ifndef QEL_GATE_COMMAND_H_
#define QEL_GATE_COMMAND_H_

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "cli/command.h"
#include "cli/io.h"
#include "gate/clock.h"
#include "gate/options.h"
#include "gate/schedule.h"
#include "gate/transport.h"
#include "pkg/utils/retry/retry.h"

namespace qel::gate {

// The exit statuses.
inline constexpr int kPassed = 0;
inline constexpr int kFailed = 1;
inline constexpr int kCannotJudge = 2;

struct GateEnv {
  Transport* transport;      // null when no request can be sent; `no_transport` says why
  std::string no_transport;  // one line
  Clock& clock;
  retry::Sleeper sleep;          // an error ends the wait
  std::function<int()> stopped;  // the stop signal received so far, or 0
  Getenv getenv;
  bool live;  // whether standard error is a terminal
  // The random source for the jitter, or why there is none: an error only with --jitter above 0.
  Expected<RandomSource> random = RandomSource();
};

// The root command "qel-gate" with its flags and the `completion` command.
std::unique_ptr<cli::Command> NewRootCommand(GateEnv& env);

// Runs `args` (without the program name) and returns the exit status: 0, 1 or 2 as the help
// says; 2 also for a mistake on the command line, which the layer reports on io.err. When a
// stop signal ended the wait, returns 128 + that signal without writing any report.
int Run(std::span<const std::string> args, const cli::Io& io, GateEnv& env);

}  // namespace qel::gate

#endif  // QEL_GATE_COMMAND_H_
