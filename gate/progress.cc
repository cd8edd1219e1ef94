#include "gate/progress.h"

#include <utility>

#include "gate/format.h"

namespace qel::gate {
namespace {

constexpr std::string_view kPrefix = "qel-gate: ";
// Back to the start of the line and erase it.
constexpr std::string_view kClearLine = "\r\x1b[K";

// The texts of a run's lines, each after its prefix ("qel-gate: ", or "qel-gate: [TAG] " for a
// run of a suite) and before its line feed.
std::string LaunchedText(std::string_view workflow, std::string_view notify) {
  return "launched workflow " + OneLine(workflow) + ": run " + OneLine(notify);
}
std::string FollowingText(std::string_view notify) { return "following run " + OneLine(notify); }
std::string PhaseText(const std::optional<std::string>& phase) {
  return phase ? "phase " + OneLine(*phase) : std::string("run not listed yet");
}
std::string StateLineText(std::chrono::nanoseconds elapsed,
                          const std::optional<std::string>& phase) {
  return FormatElapsed(elapsed) + ": " + PhaseText(phase);
}
std::string PollFailedText(std::chrono::nanoseconds elapsed, std::string_view why) {
  return FormatElapsed(elapsed) + ": poll failed: " + OneLine(why) + "; polling again";
}
std::string LaunchRefusedText(std::chrono::nanoseconds elapsed, std::string_view why) {
  return FormatElapsed(elapsed) + ": launch refused: " + OneLine(why) + "; launching again";
}
// The verdict's line, then one "- REASON" line per reason and one "- warning: REASON" line per
// warning (reasons are on one line already).
std::vector<std::string> VerdictTexts(std::string_view notify, std::string_view phase,
                                      const Verdict& verdict) {
  std::vector<std::string> texts = {
      (verdict.passed ? "PASSED: run " : "FAILED: run ") + OneLine(notify) +
      (verdict.passed ? " ended in phase " : ", phase ") + OneLine(phase)};
  for (const std::string& reason : verdict.reasons) texts.push_back("- " + reason);
  for (const std::string& warning : verdict.warnings) texts.push_back("- warning: " + warning);
  return texts;
}
std::string ErrorText(std::string_view error) { return "error: " + OneLine(error); }

// `texts` as whole lines, each after `prefix`.
std::string Joined(std::string_view prefix, const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += std::string(prefix) + text + "\n";
  return out;
}

}  // namespace

void Progress::Lines(const std::string& text, Place place) {
  std::string out;
  if (!status_.empty()) out += kClearLine;
  if (place == Place::kLast) {
    status_.clear();
    if (before_verdict_) {
      if (!out.empty()) out_.Write(out);
      out.clear();
      std::exchange(before_verdict_, nullptr)();
    }
  }
  out += text;
  out += status_;
  out_.Write(out);
}

void Progress::Draw(std::chrono::nanoseconds elapsed) {
  status_ = std::string(kPrefix) + FormatElapsed(elapsed) + ": " + state_;
  out_.Write(std::string(kClearLine) + status_);
}

void Progress::ShowState(std::chrono::nanoseconds elapsed, std::string state) {
  state_ = std::move(state);
  Draw(elapsed);
}

void Progress::Going(std::size_t runs) { state_ = Count(runs, "run going", "runs going"); }

void Progress::Tick(std::chrono::nanoseconds elapsed) {
  if (live_ && !state_.empty()) Draw(elapsed);
}

void Progress::AskedToWait(std::chrono::seconds asked) {
  Write(std::string(kPrefix) + "the service asked to wait " + std::to_string(asked.count()) +
        "s\n");
}

void Progress::Failed(std::string_view error) { WriteLast(Joined(kPrefix, {ErrorText(error)})); }

void Progress::SuiteEnded(const std::string& verdicts, const std::vector<Status>& statuses) {
  WriteLast(verdicts + std::string(kPrefix) + VerdictWord(SuiteStatus(statuses)) + ": " +
            RunCounts(statuses) + "\n");
}

std::string RunProgress::Prefix() const {
  return alone() ? std::string(kPrefix) : std::string(kPrefix) + "[" + OneLine(tag_) + "] ";
}

void RunProgress::Launched(std::string_view workflow, std::string_view notify) {
  progress_.Write(Joined(Prefix(), {LaunchedText(workflow, notify)}));
}

void RunProgress::Following(std::string_view notify) {
  progress_.Write(Joined(Prefix(), {FollowingText(notify)}));
}

void RunProgress::State(std::chrono::nanoseconds elapsed, std::optional<std::string_view> phase) {
  std::optional<std::string> next;
  if (phase) next = std::string(*phase);
  const bool changed = !told_ || next != phase_;
  told_ = true;
  phase_ = std::move(next);
  if (alone() && progress_.live()) {
    progress_.ShowState(elapsed, PhaseText(phase_));
  } else if (changed) {
    progress_.Write(Joined(Prefix(), {StateLineText(elapsed, phase_)}));
  }
}

void RunProgress::PollFailed(std::chrono::nanoseconds elapsed, std::string_view why) {
  progress_.Write(Joined(Prefix(), {PollFailedText(elapsed, why)}));
}

void RunProgress::LaunchRefused(std::chrono::nanoseconds elapsed, std::string_view why) {
  progress_.Write(Joined(Prefix(), {LaunchRefusedText(elapsed, why)}));
}

void RunProgress::Ended(std::chrono::nanoseconds elapsed, std::string_view word,
                        const std::vector<std::string>& lines) {
  if (alone()) return progress_.WriteLast(Joined(Prefix(), lines));
  progress_.Write(Joined(Prefix(), {FormatElapsed(elapsed) + ": " + std::string(word)}));
  verdict_ += Joined(Prefix(), lines);
}

void RunProgress::Judged(std::chrono::nanoseconds elapsed, std::string_view notify,
                         std::string_view phase, const Verdict& verdict) {
  Ended(elapsed, verdict.passed ? "PASSED" : "FAILED", VerdictTexts(notify, phase, verdict));
}

void RunProgress::Failed(std::chrono::nanoseconds elapsed, std::string_view error) {
  Ended(elapsed, "error", {ErrorText(error)});
}

void RunProgress::Skipped(std::string_view why) {
  verdict_ += Joined(Prefix(), {"skipped: " + OneLine(why)});
}

}  // namespace qel::gate
