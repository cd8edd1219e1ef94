// The side effects an operation may have, handed to it by its caller: what it prints, how it runs
// its scripts and how it waits. Tests hand in fakes (testing/fake-env.h).
#ifndef QEL_PKG_ENV_ENV_H_
#define QEL_PKG_ENV_ENV_H_

#include "pkg/env/output.h"
#include "pkg/env/script-runner.h"
#include "pkg/process/stop-signal.h"
#include "pkg/utils/retry/retry.h"

namespace qel {

struct Env {
  Output& out;            // the operation's messages and answers (standard output in qel-cli)
  ScriptRunner& scripts;  // runs the request scripts
  retry::Sleeper sleep;   // waits between polls; an error ends the wait and the polling
  const process::StopSource* stop = nullptr;  // asks the operation to stop; may be null

  // The signal that asked to stop, or 0.
  int StopSignal() const { return stop ? stop->signal() : 0; }
};

// A sleeper that waits for real and is cut short by `stop` (may be null) with
// "stopped by signal: NAME".
retry::Sleeper StoppableSleeper(const process::StopSource* stop);

}  // namespace qel

#endif  // QEL_PKG_ENV_ENV_H_
