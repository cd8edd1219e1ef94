// What qel-gate tells on standard error while it works, for CI logs and for people.
//
// Plain lines, each beginning "qel-gate: ":
//   launched workflow WORKFLOW: run NOTIFY       following run NOTIFY
//   ELAPSED: phase PHASE                         (each change of phase; "run not listed yet"
//                                                 before the service lists the run)
//   ELAPSED: poll failed: WHY; polling again
//   ELAPSED: launch refused: WHY; launching again
//   the service asked to wait Ns                 (a Retry-After holds the next request back)
//   PASSED: run NOTIFY ended in phase PHASE      FAILED: run NOTIFY, phase PHASE
//   - REASON                                     (one per failed check)
//   error: TEXT                                  (qel-gate could not judge the run)
// When live (standard error is a terminal), the changes of phase and the ticks of the wait
// redraw one status line instead, "qel-gate: ELAPSED: phase PHASE", which the other lines
// clear first and which is cleared at the end.
#ifndef QEL_GATE_PROGRESS_H_
#define QEL_GATE_PROGRESS_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gate/judge.h"
#include "pkg/env/output.h"

namespace qel::gate {

class Progress {
 public:
  // Writes to `out`, which must outlive it.
  Progress(Output& out, bool live) : out_(out), live_(live) {}

  bool live() const { return live_; }

  // Called once, before the first verdict or error line and after the status line is cleared:
  // where a CI's fold of the progress lines ends, so that the verdict shows unfolded.
  void BeforeVerdict(std::function<void()> hook) { before_verdict_ = std::move(hook); }

  void Launched(std::string_view workflow, std::string_view notify);
  void Following(std::string_view notify);
  // The state a poll found: the run's phase, or nothing when it is not listed yet. Told only
  // when it differs from the one before (live: redrawn every time).
  void State(std::chrono::nanoseconds elapsed, std::optional<std::string_view> phase);
  void PollFailed(std::chrono::nanoseconds elapsed, std::string_view why);
  void LaunchRefused(std::chrono::nanoseconds elapsed, std::string_view why);
  // A Retry-After asked to wait `asked` before the next request.
  void AskedToWait(std::chrono::seconds asked);
  // The wait goes on: live, redraws the status line with `elapsed`; otherwise nothing.
  void Tick(std::chrono::nanoseconds elapsed);
  void Judged(std::string_view notify, std::string_view phase, const Verdict& verdict);
  void Failed(std::string_view error);

 private:
  // Writes the whole lines `text`, clearing the status line first and, unless they are the
  // `last`, drawing it again after.
  void Lines(const std::string& text, bool last = false);
  void Draw(std::chrono::nanoseconds elapsed);
  std::string StateText() const;

  Output& out_;
  const bool live_;
  bool told_ = false;                 // whether a state has been told yet
  std::optional<std::string> phase_;  // the last state told
  std::string status_;                // the status line on the terminal, or empty
  std::function<void()> before_verdict_;
};

}  // namespace qel::gate

#endif  // QEL_GATE_PROGRESS_H_
