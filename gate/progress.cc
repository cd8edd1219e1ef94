#include "gate/progress.h"

#include <utility>

#include "gate/format.h"

namespace qel::gate {
namespace {

constexpr std::string_view kPrefix = "qel-gate: ";
// Back to the start of the line and erase it.
constexpr std::string_view kClearLine = "\r\x1b[K";

}  // namespace

void Progress::Lines(const std::string& text, bool last) {
  std::string out;
  if (!status_.empty()) out += kClearLine;
  if (last) status_.clear();
  if (last && before_verdict_) {
    if (!out.empty()) out_.Write(out);
    out.clear();
    std::exchange(before_verdict_, nullptr)();
  }
  out += text;
  out += status_;
  out_.Write(out);
}

std::string Progress::StateText() const {
  if (going_) return std::to_string(*going_) + (*going_ == 1 ? " run going" : " runs going");
  return phase_ ? "phase " + OneLine(*phase_) : std::string("run not listed yet");
}

void Progress::Draw(std::chrono::nanoseconds elapsed) {
  status_ = std::string(kPrefix) + FormatElapsed(elapsed) + ": " + StateText();
  out_.Write(std::string(kClearLine) + status_);
}

void Progress::Launched(std::string_view workflow, std::string_view notify) {
  Lines(std::string(kPrefix) + "launched workflow " + OneLine(workflow) + ": run " +
        OneLine(notify) + "\n");
}

void Progress::Following(std::string_view notify) {
  Lines(std::string(kPrefix) + "following run " + OneLine(notify) + "\n");
}

void Progress::State(std::chrono::nanoseconds elapsed, std::optional<std::string_view> phase) {
  std::optional<std::string> next;
  if (phase) next = std::string(*phase);
  bool changed = !told_ || next != phase_;
  told_ = true;
  phase_ = std::move(next);
  if (live_) {
    Draw(elapsed);
  } else if (changed) {
    Lines(std::string(kPrefix) + FormatElapsed(elapsed) + ": " + StateText() + "\n");
  }
}

void Progress::PollFailed(std::chrono::nanoseconds elapsed, std::string_view why) {
  Lines(std::string(kPrefix) + FormatElapsed(elapsed) + ": poll failed: " + OneLine(why) +
        "; polling again\n");
}

void Progress::LaunchRefused(std::chrono::nanoseconds elapsed, std::string_view why) {
  Lines(std::string(kPrefix) + FormatElapsed(elapsed) + ": launch refused: " + OneLine(why) +
        "; launching again\n");
}

void Progress::AskedToWait(std::chrono::seconds asked) {
  Lines(std::string(kPrefix) + "the service asked to wait " + std::to_string(asked.count()) +
        "s\n");
}

void Progress::Going(std::size_t runs) {
  going_ = runs;
  told_ = true;
}

void Progress::Tick(std::chrono::nanoseconds elapsed) {
  if (live_ && told_) Draw(elapsed);
}

void Progress::Judged(std::string_view notify, std::string_view phase, const Verdict& verdict) {
  std::string text = std::string(kPrefix) + (verdict.passed ? "PASSED: " : "FAILED: ") + "run " +
                     OneLine(notify) + (verdict.passed ? " ended in phase " : ", phase ") +
                     OneLine(phase) + "\n";
  for (const std::string& reason : verdict.reasons)
    text += std::string(kPrefix) + "- " + reason + "\n";
  Lines(text, /*last=*/true);
}

void Progress::Failed(std::string_view error) {
  Lines(std::string(kPrefix) + "error: " + OneLine(error) + "\n", /*last=*/true);
}

std::string RunProgress::Prefix() const {
  return std::string(kPrefix) + "[" + OneLine(tag_) + "] ";
}

void RunProgress::Launched(std::string_view workflow, std::string_view notify) {
  if (alone()) return progress_.Launched(workflow, notify);
  progress_.Write(Prefix() + "launched workflow " + OneLine(workflow) + ": run " + OneLine(notify) +
                  "\n");
}

void RunProgress::Following(std::string_view notify) {
  if (alone()) return progress_.Following(notify);
  progress_.Write(Prefix() + "following run " + OneLine(notify) + "\n");
}

void RunProgress::State(std::chrono::nanoseconds elapsed, std::optional<std::string_view> phase) {
  if (alone()) return progress_.State(elapsed, phase);
  std::optional<std::string> next;
  if (phase) next = std::string(*phase);
  if (told_ && next == phase_) return;
  told_ = true;
  phase_ = std::move(next);
  progress_.Write(Prefix() + FormatElapsed(elapsed) + ": " +
                  (phase_ ? "phase " + OneLine(*phase_) : std::string("run not listed yet")) +
                  "\n");
}

void RunProgress::PollFailed(std::chrono::nanoseconds elapsed, std::string_view why) {
  if (alone()) return progress_.PollFailed(elapsed, why);
  progress_.Write(Prefix() + FormatElapsed(elapsed) + ": poll failed: " + OneLine(why) +
                  "; polling again\n");
}

void RunProgress::LaunchRefused(std::chrono::nanoseconds elapsed, std::string_view why) {
  if (alone()) return progress_.LaunchRefused(elapsed, why);
  progress_.Write(Prefix() + FormatElapsed(elapsed) + ": launch refused: " + OneLine(why) +
                  "; launching again\n");
}

void RunProgress::Ended(std::chrono::nanoseconds elapsed, std::string_view word,
                        const std::vector<std::string>& lines) {
  progress_.Write(Prefix() + FormatElapsed(elapsed) + ": " + std::string(word) + "\n");
  for (const std::string& line : lines) verdict_ += Prefix() + line + "\n";
}

void RunProgress::Judged(std::chrono::nanoseconds elapsed, std::string_view notify,
                         std::string_view phase, const Verdict& verdict) {
  if (alone()) return progress_.Judged(notify, phase, verdict);
  std::vector<std::string> lines = {
      (verdict.passed ? "PASSED: run " : "FAILED: run ") + OneLine(notify) +
      (verdict.passed ? " ended in phase " : ", phase ") + OneLine(phase)};
  for (const std::string& reason : verdict.reasons) lines.push_back("- " + OneLine(reason));
  Ended(elapsed, verdict.passed ? "PASSED" : "FAILED", lines);
}

void RunProgress::Failed(std::chrono::nanoseconds elapsed, std::string_view error) {
  if (alone()) return progress_.Failed(error);
  Ended(elapsed, "error", {"error: " + OneLine(error)});
}

void RunProgress::Skipped(std::string_view why) {
  verdict_ += Prefix() + "skipped: " + OneLine(why) + "\n";
}

}  // namespace qel::gate
