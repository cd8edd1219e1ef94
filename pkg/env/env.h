// The side effects an operation may have, handed to it by its caller: what it prints, how it runs
// its scripts and how it waits. Tests hand in fakes (testing/fake-env.h).
#ifndef QEL_PKG_ENV_ENV_H_
#define QEL_PKG_ENV_ENV_H_

#include "pkg/env/output.h"
#include "pkg/env/script-runner.h"
#include "pkg/process/stop-signal.h"
#include "pkg/utils/retry/retry.h"

namespace qel {

// Passes writes on to `out` until `stop` (may be null) asks to stop, and drops them from then on:
// a run cut short by a signal says nothing more. Both must outlive it.
class StoppableOutput final : public Output {
 public:
  StoppableOutput(Output& out, const process::StopSource* stop) : out_(out), stop_(stop) {}
  void Write(std::string_view text) override {
    if (stop_ == nullptr || stop_->signal() == 0) out_.Write(text);
  }

 private:
  Output& out_;
  const process::StopSource* stop_;
};

struct Env {
  Output& out;            // the operation's messages and answers (standard output in qel-cli)
  ScriptRunner& scripts;  // runs the request scripts
  retry::Sleeper sleep;   // waits between polls; an error ends the wait and the polling
};

// A sleeper that waits for real and is cut short by `stop` (may be null) with
// "stopped by signal: NAME".
retry::Sleeper StoppableSleeper(const process::StopSource* stop);

}  // namespace qel

#endif  // QEL_PKG_ENV_ENV_H_
