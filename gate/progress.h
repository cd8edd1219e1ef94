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
//
// A suite of runs tells each run's lines through a RunProgress of its own, tagged with the run's
// name: "qel-gate: [TAG] ELAPSED: phase PHASE". Its changes of phase are lines even when live;
// the live status line counts the runs still going ("qel-gate: ELAPSED: 3 runs going"). When a
// run ends, one short line says so ("qel-gate: [TAG] ELAPSED: FAILED"); the verdicts themselves
// come together once the suite has ended (EndSuite).
#ifndef QEL_GATE_PROGRESS_H_
#define QEL_GATE_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // A suite: `runs` are still going, as the live status line says.
  void Going(std::size_t runs);
  // Writes the whole lines `text` among the progress lines.
  void Write(const std::string& text) { Lines(text); }
  // Writes the whole lines `text`, the suite's verdicts: the fold ends before them.
  void EndSuite(const std::string& text) { Lines(text, /*last=*/true); }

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
  std::optional<std::size_t> going_;  // a suite: the runs still going
  std::string status_;                // the status line on the terminal, or empty
  std::function<void()> before_verdict_;
};

// The progress lines of one run.
class RunProgress {
 public:
  // With an empty `tag`, the gate's only run: every call is the Progress call of the same name.
  // Otherwise, one run of a suite, named `tag` (see above). `progress` must outlive it.
  RunProgress(Progress& progress, std::string tag) : progress_(progress), tag_(std::move(tag)) {}

  void Launched(std::string_view workflow, std::string_view notify);
  void Following(std::string_view notify);
  void State(std::chrono::nanoseconds elapsed, std::optional<std::string_view> phase);
  void PollFailed(std::chrono::nanoseconds elapsed, std::string_view why);
  void LaunchRefused(std::chrono::nanoseconds elapsed, std::string_view why);
  void Judged(std::chrono::nanoseconds elapsed, std::string_view notify, std::string_view phase,
              const Verdict& verdict);
  void Failed(std::chrono::nanoseconds elapsed, std::string_view error);
  // A run of a suite that was not waited for to its end, and `why`.
  void Skipped(std::string_view why);

  // A run of a suite: its verdict lines, kept for the suite's end; empty before it ended.
  const std::string& verdict() const { return verdict_; }

 private:
  bool alone() const { return tag_.empty(); }
  // "qel-gate: [TAG] ".
  std::string Prefix() const;
  // A run of a suite has ended: the short line now, `lines` (each a line's text after the
  // prefix) kept for the end.
  void Ended(std::chrono::nanoseconds elapsed, std::string_view word,
             const std::vector<std::string>& lines);

  Progress& progress_;
  const std::string tag_;
  bool told_ = false;
  std::optional<std::string> phase_;
  std::string verdict_;
};

}  // namespace qel::gate

#endif  // QEL_GATE_PROGRESS_H_
