/*
 * Wires the real streams, clock, process spawner and sleeper into an Env for Run, then ends the
 * process with the status Run returns. The stop source is set up first, because the spawner, the
 * sleeper and the stop query are all built from it.
 */
#include "gate/execute.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/execute.h"
#include "gate/command.h"
#include "pkg/env/env.h"
#include "pkg/process/process.h"
#include "pkg/process/stop-signal.h"

namespace qel::gate {
namespace {

// Whether the stream `fd` shows on a terminal that can redraw a line.
bool LiveTerminal(int fd, const Getenv& getenv) {
  std::optional<std::string> term = getenv("TERM");
  // A file or pipe fails isatty whatever TERM says; an unset or empty TERM counts like "dumb".
  return ::isatty(fd) == 1 && term && !term->empty() && *term != "dumb";
}

}  // namespace

void Execute(int argc, const char* const* argv) {
  std::vector<std::string> args = cli::ArgsOf(argc, argv);
  cli::Io io = cli::StandardIo();
  Expected<const process::StopSource*> stop = process::InstallStopSignals();
  if (!stop) {
    io.err.Write("qel-gate: error: " + stop.error().text() + "\n");
    std::exit(kExitCannotJudge);
  }

  ProcessSpawner spawner(*stop);
  SystemClock clock;
  const Env env{
      .out = io.out,
      .err = io.err,
      .spawner = spawner,
      .sleep = StoppableSleeper(*stop),
      .getenv = ProcessVariable,
      .clock = clock,
      .stopped = StopSignalOf(*stop),
  };
  // Never seeded from the clock: gates started together would wait in step.
  int status = Run(args, env,
                   {.live = LiveTerminal(STDERR_FILENO, env.getenv),
                    .live_out = LiveTerminal(STDOUT_FILENO, env.getenv),
                    .random = SeededRandom()});
  // Both must hold: after signal 15, only status 143 (128 + 15) ends the process by that signal,
  // and any other status Run returned is kept.
  if (int signal = (*stop)->signal(); signal != 0 && status == 128 + signal) {
    process::EndBySignal(signal);
  }
  std::exit(status);
}

}  // namespace qel::gate
