/*
 * Carries out the steps the CI writers share: it opens and closes the fold and turns a suite's
 * outcomes into annotations, while the derived writer supplies the CI's syntax through FoldOpen,
 * FoldClose and Annotation. Fold lines go through the guard's WriteOwn, and the version line
 * through its Write. The flag open_ ties EndProgress to BeginProgress, so one fold is closed once.
 * Annotate goes over the runs twice, for errors and then for warnings.
 */
#include "gate/ci/writer.h"

#include <vector>

#include "gate/format.h"

namespace qel::gate::ci {
namespace {

// A passing run, as its notice tells it.
std::string PassText(const RunRecord& run) {
  const Outcome& o = run.outcome;
  std::string text = "run " + o.notify_id;
  // Without o.run the text stops at the run's ID; the score needs both o.run and a score in it.
  if (o.run) {
    text += " ended in phase " + o.run->phase;
    if (o.run->resiliency_score) {
      text += ", resiliency score " + FormatPercent(*o.run->resiliency_score);
    }
  }
  return text;
}

// The title of the fold of `suite`'s progress lines.
std::string FoldTitle(const SuiteReport& suite) {
  if (!suite.alone()) return "qel-gate: " + Count(suite.runs.size(), "run", "runs");
  // front() needs at least one run, which this relies on alone() to imply.
  const RunRecord& run = suite.runs.front();
  return std::string("qel-gate: ") + (run.followed ? "run " : "workflow ") + run.id();
}

}  // namespace

void Writer::BeginProgress(const SuiteReport& suite) {
  // Closes a fold an earlier call left open, so folds do not nest.
  EndProgress();
  std::string open = FoldOpen(FoldTitle(suite));
  // The CI folds nothing: the version line is left out too, and open_ stays false, so EndProgress
  // writes nothing.
  if (open.empty()) return;
  open_ = true;
  guard_.WriteOwn(open);
  guard_.Write("qel-gate: version " + OneLine(version_) + "\n");
}

void Writer::EndProgress() {
  if (!open_) return;
  open_ = false;
  guard_.WriteOwn(FoldClose());
}

void Writer::Annotate(const SuiteReport& suite, std::string_view whole_list) {
  const std::vector<std::string> names = RunNames(suite);
  // reasons and warnings count all that are found, while written and warned stop at kMaxReasons;
  // the difference is what the closing "more" annotations tell.
  std::size_t written = 0, reasons = 0, passed = 0, skipped = 0, warned = 0, warnings = 0;
  // GitHub Actions caps warnings apart from errors, so they have a count of their own.
  auto warning = [&](std::size_t run, std::string_view check, std::string_view message) {
    ++warnings;
    if (warned == kMaxReasons) return;
    const std::string name = suite.alone() ? "" : names[run] + ": ";
    Annotation(Level::kWarning, "qel-gate: " + name + std::string(check), message);
    ++warned;
  };
  auto reason = [&](std::size_t run, std::string_view check, std::string_view message) {
    ++reasons;
    if (written == kMaxReasons) return;
    const std::string name = suite.alone() ? "" : names[run] + ": ";
    Annotation(Level::kError, "qel-gate: " + name + std::string(check), message);
    ++written;
  };
  for (std::size_t i = 0; i < suite.runs.size(); ++i) {
    const Outcome& o = suite.runs[i].outcome;
    // Skipped is tested first, so that a skipped run without a verdict is not told as an error.
    if (o.status == Status::kSkipped) {
      ++skipped;
    } else if (!o.verdict) {
      reason(i, "error", o.error);
    } else {
      passed += o.verdict->passed;
      for (const Check& c : o.verdict->checks) {
        if (c.result == Check::Result::kFailed) reason(i, AnnotationTitle(c), c.reason);
      }
    }
  }
  // With 12 reasons, 9 are written one by one and this one says that 3 more are left out.
  if (reasons > written) {
    const std::size_t left = reasons - written;
    Annotation(Level::kError, "qel-gate: more reasons",
               std::to_string(left) + (left == 1 ? " more reason is" : " more reasons are") +
                   " left out; " + std::string(whole_list) + " has them all");
  }
  // A second pass, so that every error, and the count of those left out, comes before the first
  // warning.
  for (std::size_t i = 0; i < suite.runs.size(); ++i) {
    const Outcome& o = suite.runs[i].outcome;
    if (o.status == Status::kSkipped || !o.verdict) continue;
    for (const Check& c : o.verdict->checks) {
      if (c.warned) warning(i, c.name, c.reason);
    }
  }
  if (warnings > warned) {
    const std::size_t left = warnings - warned;
    Annotation(Level::kWarning, "qel-gate: more warnings",
               std::to_string(left) + (left == 1 ? " more warning is" : " more warnings are") +
                   " left out; " + std::string(whole_list) + " has them all");
  }
  if (skipped > 0) {
    Annotation(Level::kNotice, "qel-gate: skipped",
               Count(skipped, "run was", "runs were") + " not waited for (--fail-fast)");
  }
  if (SuiteStatus(suite) != Status::kPassed) return;
  const std::size_t n = suite.runs.size();
  // The suite's status alone decides that there is a notice; the count only words it, so a suite
  // that passes with 2 of its 3 runs reads "2 of 3 runs passed".
  Annotation(Level::kNotice, "qel-gate: passed",
             suite.alone() ? PassText(suite.runs.front())
             : passed == n ? "all " + Count(passed, "run", "runs") + " passed"
                           : std::to_string(passed) + " of " + Count(n, "run", "runs") + " passed");
}

}  // namespace qel::gate::ci
