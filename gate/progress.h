// What qel-gate tells on the log while it works, for CI logs and for people.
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
// When live (the log is a terminal), the changes of phase of a gate's only run and the ticks of
// the wait redraw one status line instead, "qel-gate: ELAPSED: phase PHASE", which the other
// lines clear first and which is cleared at the end.
//
// A suite of runs tells each run's lines tagged with the run's name: "qel-gate: [TAG] ELAPSED:
// phase PHASE". Its changes of phase are lines even when live; the live status line counts the
// runs still going ("qel-gate: ELAPSED: 3 runs going"). When a run ends, one short line says so
// ("qel-gate: [TAG] ELAPSED: FAILED"); the verdicts themselves come together once the suite has
// ended, then the suite's own: "qel-gate: FAILED: 3 runs: 1 passed, 2 failed" (SuiteEnded).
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
#include "gate/status.h"
#include "pkg/env/output.h"

namespace qel::gate {

// The log: whole lines, and on a terminal the one status line that they clear and draw again.
class Progress {
 public:
  // Writes to `out`, which must outlive it.
  Progress(Output& out, bool live) : out_(out), live_(live) {}

  bool live() const { return live_; }

  // Called once, before the first verdict or error line and after the status line is cleared:
  // where a CI's fold of the progress lines ends, so that the verdict shows unfolded.
  void BeforeVerdict(std::function<void()> hook) { before_verdict_ = std::move(hook); }

  // Writes the whole lines `text` among the progress lines.
  void Write(const std::string& text) { Lines(text, Place::kAmong); }
  // Writes the whole lines `text`, the verdicts: the status line is cleared for good and the
  // fold ends before them.
  void WriteLast(const std::string& text) { Lines(text, Place::kLast); }

  // Live: the status line shows `state` ("phase Running") after the elapsed time, drawn now.
  void ShowState(std::chrono::nanoseconds elapsed, std::string state);
  // A suite: `runs` are still going, as the live status line says from the next tick.
  void Going(std::size_t runs);
  // The wait goes on: live, redraws the status line with `elapsed`; otherwise nothing.
  void Tick(std::chrono::nanoseconds elapsed);

  // A Retry-After asked to wait `asked` before the next request.
  void AskedToWait(std::chrono::seconds asked);
  // The error that ended the gate before or outside any run: "qel-gate: error: TEXT", last.
  void Failed(std::string_view error);
  // The suite has ended: each run's `verdicts` (whole lines), then the suite's line, last.
  void SuiteEnded(const std::string& verdicts, const std::vector<Status>& statuses);

 private:
  enum class Place { kAmong, kLast };
  // Writes the whole lines `text`, clearing the status line first and, among the progress
  // lines, drawing it again after.
  void Lines(const std::string& text, Place place);
  void Draw(std::chrono::nanoseconds elapsed);

  Output& out_;
  const bool live_;
  std::string state_;   // what the status line shows after the elapsed time; empty: nothing yet
  std::string status_;  // the status line on the terminal, or empty
  std::function<void()> before_verdict_;
};

// The progress lines of one run.
class RunProgress {
 public:
  // With an empty `tag`, the gate's only run; otherwise one run of a suite, named `tag` (see
  // above). `progress` must outlive it.
  RunProgress(Progress& progress, std::string tag) : progress_(progress), tag_(std::move(tag)) {}

  void Launched(std::string_view workflow, std::string_view notify);
  void Following(std::string_view notify);
  // The state a poll found: the run's phase, or nothing when it is not listed yet. Told only
  // when it differs from the one before (the only run, live: redrawn every time).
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
  // "qel-gate: ", or "qel-gate: [TAG] ".
  std::string Prefix() const;
  // The run has ended with `lines` (each a line's text after the prefix): alone, they are the
  // verdict, told now; in a suite, the short line `word` now and `lines` kept for the end.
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
