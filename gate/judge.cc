/*
 * Judges a run in two steps that share one Verdict. Judge builds the list of checks, phase first,
 * and gathers the reasons only once the list is final, because a timeout replaces checks already
 * made. CompareWithBaseline then extends that same Verdict with regression checks, reasons and
 * warnings, and works out `passed` again. In both functions `passed` means that `reasons` is
 * empty, so a failed check counts only through the reason it adds.
 */
#include "gate/judge.h"

#include <algorithm>

#include "gate/format.h"
#include "pkg/service/phases.h"

namespace qel::gate {
namespace {

// The separator goes in front of a phase once `out` holds text: {"Completed", "Stopped"} gives
// "Completed, Stopped", and an empty list gives an empty string.
std::string PhaseList(const std::vector<std::string>& phases) {
  std::string out;
  for (const std::string& p : phases) out += (out.empty() ? "" : ", ") + OneLine(p);
  return out;
}

// The timeout is tested before the phase, so a timed out run fails here whatever phase it is in.
// `asked` only changes the wording of a timeout and has no effect without `timed_out_after`.
Check PhaseCheck(const RunState& run, const Bounds& bounds,
                 std::optional<std::chrono::seconds> timed_out_after,
                 std::optional<std::chrono::seconds> asked) {
  Check c{.kind = Check::Kind::kPhase, .name = "phase"};
  const std::string shown = run.phase.empty() ? "(none)" : OneLine(run.phase);
  if (timed_out_after) {
    c.result = Check::Result::kFailed;
    c.failure = Check::Failure::kTimeout;
    const std::string timeout = FormatSeconds(*timed_out_after);
    c.reason = "the run was still in phase " + shown + " " +
               (asked ? "when the service asked to wait " + FormatSeconds(*asked) +
                            ", past the timeout of " + timeout
                      : "when the timeout of " + timeout + " ended");
  } else if (std::ranges::find(bounds.expect_phases, run.phase) == bounds.expect_phases.end()) {
    c.result = Check::Result::kFailed;
    c.failure = Check::Failure::kPhase;
    c.reason = "the run ended in phase " + shown + ", expected " +
               (bounds.expect_phases.size() == 1 ? "" : "one of ") +
               PhaseList(bounds.expect_phases);
  }
  return c;
}

// The result starts as passed and only a broken bound changes it. Value, bound and time are filled
// in first, so a passing check carries them too.
Check ProbeCheck(const Step& step, const Bounds& bounds) {
  Check c{.kind = Check::Kind::kProbe,
          .name = "probe: " + step.name,
          .step = step.name,
          .value = step.probe,
          .bound = bounds.min_probe,
          .seconds = step.seconds.value_or(0)};
  // Must stay ahead of the tests below, which read *bounds.min_probe. Without a bound even a step
  // with no percentage passes.
  if (!bounds.min_probe) return c;
  const std::string who = "probe " + OneLine(step.name);
  // A missing percentage is not the same as 0: it fails even under a bound of 0, which a reported
  // 0 would meet.
  if (!step.probe) {
    c.result = Check::Result::kFailed;
    c.reason = who + " has no probe success percentage";
  } else if (*step.probe < *bounds.min_probe) {
    c.result = Check::Result::kFailed;
    c.reason = who + " succeeded " + FormatPercent(*step.probe) + ", below the bound of " +
               FormatPercent(*bounds.min_probe);
  }
  if (c.result == Check::Result::kFailed) c.failure = Check::Failure::kProbe;
  return c;
}

// Needs bounds.min_score to be set, since it is read without a test; Judge calls this only in that
// case. A score equal to the bound passes, and a missing score fails even under a bound of 0.
Check ScoreCheck(const RunState& run, const Bounds& bounds) {
  Check c{.kind = Check::Kind::kScore,
          .name = "resiliency score",
          .value = run.resiliency_score,
          .bound = bounds.min_score};
  if (!run.resiliency_score) {
    c.result = Check::Result::kFailed;
    c.reason = "the run has no resiliency score";
  } else if (*run.resiliency_score < *bounds.min_score) {
    c.result = Check::Result::kFailed;
    c.reason = "the resiliency score " + FormatPercent(*run.resiliency_score) +
               " is below the bound of " + FormatPercent(*bounds.min_score);
  }
  if (c.result == Check::Result::kFailed) c.failure = Check::Failure::kScore;
  return c;
}

// "(median of the last 5 passing runs)", or "(the last passing run)".
std::string MedianOf(size_t runs) {
  if (runs == 1) return "(the last passing run)";
  return "(median of the last " + std::to_string(runs) + " passing runs)";
}

// The regression check `name` of `what` ("probe STEP succeeded" or "the resiliency score is")
// at `value` against `base`.
Check RegressionCheck(std::string name, std::string step, const std::string& what,
                      std::optional<double> value, std::optional<BaselineValue> base,
                      const Bounds& bounds) {
  // `bound` is here the number of points a value may fall, not a floor for the value itself. The
  // caller must have made sure that max_drop is set.
  Check c{.kind = Check::Kind::kRegression,
          .name = std::move(name),
          .step = std::move(step),
          .value = value,
          .bound = bounds.max_drop};
  if (!base) {
    c.result = Check::Result::kSkipped;
    c.reason = "no baseline: the baseline runs have no value for it";
    return c;
  }
  // Stored before the value is tested, so a check skipped for a missing value still shows the
  // baseline it would have been held to.
  c.baseline = base->median;
  c.baseline_runs = base->runs;
  if (!value) {
    c.result = Check::Result::kSkipped;
    c.reason = "no value to compare with its baseline of " + FormatPercent(base->median);
    return c;
  }
  // Positive for a fall, negative for a rise: against a baseline of 95, a value of 70 gives 25 and
  // a value of 100 gives -5. The drop is kept even when it is within the bound.
  c.drop = base->median - *value;
  // A drop equal to the bound passes: from 95 to 85 is 10 points, which is not more than 10.
  if (*c.drop > *bounds.max_drop) {
    c.reason = what + " " + FormatPercent(*value) + ", " + FormatNumber(*c.drop) +
               " points below its baseline of " + FormatPercent(base->median) + " " +
               MedianOf(base->runs) + ", more than the " + FormatNumber(*bounds.max_drop) +
               " allowed";
    // A warned check keeps the result kPassed and the failure kNone, so it is a passed check that
    // has a reason. CompareWithBaseline finds it by `warned`.
    if (bounds.warn_regression) {
      c.warned = true;
    } else {
      c.result = Check::Result::kFailed;
      c.failure = Check::Failure::kRegression;
    }
  }
  return c;
}

}  // namespace

// Call it after Judge and once per verdict, because it appends to what is there.
void CompareWithBaseline(Verdict& verdict, const RunState& run, const Bounds& bounds,
                         const Baseline& baseline) {
  if (!bounds.max_drop) return;
  if (!baseline.ready()) {
    SkipComparison(verdict, "no baseline yet: " + std::to_string(baseline.runs) + " of " +
                                std::to_string(baseline.needed) + " passing runs");
    return;
  }
  // The new checks are gathered apart so that the loop below sees only them. Judge has already
  // copied the reasons of the earlier checks, and going over verdict.checks would add those twice.
  std::vector<Check> checks;
  for (const Step& step : run.steps) {
    checks.push_back(RegressionCheck("regression: " + step.name, step.name,
                                     "probe " + OneLine(step.name) + " succeeded", step.probe,
                                     baseline.step(step.name), bounds));
  }
  // A score on one side only still gets a check, which comes out skipped and says which side is
  // missing. With neither there is no check.
  if (run.resiliency_score || baseline.resiliency_score) {
    checks.push_back(RegressionCheck("regression: resiliency score", "", "the resiliency score is",
                                     run.resiliency_score, baseline.resiliency_score, bounds));
  }
  // The reason is copied out before the check is moved into the verdict; after the move its
  // strings can no longer be relied on.
  for (Check& c : checks) {
    if (c.result == Check::Result::kFailed) verdict.reasons.push_back(c.reason);
    if (c.warned) verdict.warnings.push_back(c.reason);
    verdict.regressed = verdict.regressed || c.result == Check::Result::kFailed || c.warned;
    verdict.checks.push_back(std::move(c));
  }
  // `reasons` still holds what Judge found, so a run that failed on its phase stays failed even if
  // nothing dropped.
  verdict.passed = verdict.reasons.empty();
}

// Leaves `reasons` and `passed` alone, so a comparison that did not take place cannot change the
// outcome.
void SkipComparison(Verdict& verdict, std::string why) {
  verdict.checks.push_back(Check{.kind = Check::Kind::kRegression,
                                 .name = "regression",
                                 .result = Check::Result::kSkipped,
                                 .reason = std::move(why)});
}

bool EndsRun(std::string_view phase, const Bounds& bounds) {
  return service::IsFinalPhase(phase) ||
         std::ranges::find(bounds.expect_phases, phase) != bounds.expect_phases.end();
}

Verdict Judge(const RunState& run, const Bounds& bounds,
              std::optional<std::chrono::seconds> timed_out_after,
              std::optional<std::chrono::seconds> asked) {
  Verdict v;
  v.checks.push_back(PhaseCheck(run, bounds, timed_out_after, asked));
  for (const Step& step : run.steps) v.checks.push_back(ProbeCheck(step, bounds));
  // With no steps the loop above adds nothing, and the bound would pass unnoticed. On a timeout
  // the check is left out altogether rather than added and skipped.
  if (bounds.min_probe && run.steps.empty() && !timed_out_after) {
    v.checks.push_back(Check{.kind = Check::Kind::kNoStep,
                             .name = "probe: (no chaos step)",
                             .result = Check::Result::kFailed,
                             .failure = Check::Failure::kProbe,
                             .reason = "no chaos step reported a probe success percentage",
                             .bound = bounds.min_probe});
  }
  if (bounds.min_score) v.checks.push_back(ScoreCheck(run, bounds));
  // The probe and score checks may have failed on the partial figures of a run still going. They
  // are replaced before the reasons are gathered, which leaves the timeout as the only reason.
  if (timed_out_after) {
    for (Check& c : v.checks) {
      if (c.kind == Check::Kind::kPhase) continue;
      // The new Check is complete before it is assigned, so reading `c` inside it is sound. Fields
      // not named here, such as `failure`, go back to their defaults.
      c = Check{.kind = c.kind,
                .name = c.name,
                .step = c.step,
                .result = Check::Result::kSkipped,
                .reason = "the run did not end",
                .value = c.value,
                .bound = c.bound,
                .seconds = c.seconds};
    }
  }
  for (const Check& c : v.checks) {
    if (c.result == Check::Result::kFailed) v.reasons.push_back(c.reason);
  }
  v.passed = v.reasons.empty();
  return v;
}

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new Failure that has no word here.
std::string_view FailureWord(Check::Failure failure) {
  switch (failure) {
    case Check::Failure::kPhase:
      return "phase";
    case Check::Failure::kProbe:
      return "probe";
    case Check::Failure::kScore:
      return "score";
    case Check::Failure::kTimeout:
      return "timeout";
    case Check::Failure::kRegression:
      return "regression";
    case Check::Failure::kNone:
      break;
  }
  return "";
}

// The view may point into check.name, so it must not outlive the check. A timeout needs its own
// title because its check is named "phase", like that of an unexpected phase.
std::string_view AnnotationTitle(const Check& check) {
  return check.failure == Check::Failure::kTimeout ? std::string_view("timeout")
                                                   : std::string_view(check.name);
}

}  // namespace qel::gate
