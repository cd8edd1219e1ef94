// Everything a program's operations may reach outside themselves, handed to them by the program's
// entry: where they print, how they start programs, how they wait, what the environment's
// variables hold, the time, and whether a stop signal has come. qel-cli's operations and qel-gate
// take the same seam; tests hand in fakes (testing/fake-env.h).
#ifndef QEL_PKG_ENV_ENV_H_
#define QEL_PKG_ENV_ENV_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/env/clock.h"
#include "pkg/env/output.h"
#include "pkg/env/sleeper.h"
#include "pkg/env/spawner.h"
#include "pkg/process/stop-signal.h"

namespace qel {

// A variable of the environment, or nothing when it is unset.
using Getenv = std::function<std::optional<std::string>(std::string_view name)>;

// The stop signal received so far, or 0.
using StopSignal = std::function<int()>;

struct Env {
  Output& out;         // standard output: messages and answers
  Output& err;         // standard error
  Spawner& spawner;    // starts programs: the request scripts' bash, curl
  Sleeper sleep;       // waits; an error ends the wait (a stop signal, a failure)
  Getenv getenv;       // the environment's variables: PATH, TMPDIR, ...
  Clock& clock;        // deadlines, elapsed times and timestamps
  StopSignal stopped;  // may be empty: no stop signal ever comes

  int StopSignalSoFar() const { return stopped ? stopped() : 0; }
  // The same seam printing to `other_out` instead.
  Env WithOut(Output& other_out) const {
    return Env{other_out, err, spawner, sleep, getenv, clock, stopped};
  }
};

// The process's own environment variable `name`.
std::optional<std::string> ProcessVariable(std::string_view name);

// Passes writes on to `out` until `stopped` (may be empty) names a signal, and drops them from
// then on: a run cut short by a signal says nothing more. `out` must outlive it.
class StoppableOutput final : public Output {
 public:
  StoppableOutput(Output& out, StopSignal stopped) : out_(out), stopped_(std::move(stopped)) {}
  void Write(std::string_view text) override {
    if (!stopped_ || stopped_() == 0) out_.Write(text);
  }

 private:
  Output& out_;
  StopSignal stopped_;
};

// A sleeper that waits for real and is cut short by `stop` (may be null) with
// "stopped by signal: NAME".
Sleeper StoppableSleeper(const process::StopSource* stop);

// What `stop` (may be null) has received so far, as a StopSignal.
StopSignal StopSignalOf(const process::StopSource* stop);

}  // namespace qel

#endif  // QEL_PKG_ENV_ENV_H_
