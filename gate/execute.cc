#include "gate/execute.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/execute.h"
#include "gate/command.h"
#include "gate/curl-transport.h"
#include "gate/process-spawner.h"
#include "pkg/env/env.h"
#include "pkg/process/process.h"
#include "pkg/process/stop-signal.h"

namespace qel::gate {
namespace {

std::optional<std::string> Variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Whether standard error shows on a terminal that can redraw a line.
bool LiveTerminal() {
  std::optional<std::string> term = Variable("TERM");
  return ::isatty(STDERR_FILENO) == 1 && term && !term->empty() && *term != "dumb";
}

}  // namespace

void Execute(int argc, const char* const* argv) {
  std::vector<std::string> args = cli::ArgsOf(argc, argv);
  cli::Io io = cli::StandardIo();
  Expected<const process::StopSource*> stop = process::InstallStopSignals();
  if (!stop) {
    io.err.Write("qel-gate: error: " + stop.error().text() + "\n");
    std::exit(kCannotJudge);
  }

  ProcessSpawner spawner(*stop);
  std::optional<CurlTransport> transport;
  std::string no_transport;
  Expected<std::string> curl = process::FindProgram("curl", Variable("PATH").value_or(""));
  if (curl) {
    transport.emplace(spawner, *curl);
  } else {
    no_transport = "curl is needed to reach the service: " + curl.error().text();
  }

  SystemClock clock;
  GateEnv env{
      .transport = transport ? &*transport : nullptr,
      .no_transport = no_transport,
      .clock = clock,
      .sleep = StoppableSleeper(*stop),
      .stopped = [s = *stop] { return s->signal(); },
      .getenv = Variable,
      .live = LiveTerminal(),
      // Never seeded from the clock: gates started together would wait in step.
      .random = SeededRandom(),
  };
  int status = Run(args, io, env);
  if (int signal = (*stop)->signal(); signal != 0 && status == 128 + signal) {
    process::EndBySignal(signal);
  }
  std::exit(status);
}

}  // namespace qel::gate
