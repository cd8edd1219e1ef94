// The judgement of a run: which phases end the wait, and whether a run that ended passes.
#ifndef QEL_GATE_JUDGE_H_
#define QEL_GATE_JUDGE_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate/answer.h"
#include "gate/history.h"

namespace qel::gate {

struct Bounds {
  std::vector<std::string> expect_phases{"Completed"};  // the phases that pass; exact case
  std::optional<double> min_probe{};  // every chaos step's probe success percentage at least this
  std::optional<double> min_score{};  // the run's resiliency score at least this
  // With max_drop, no value more than this many points below its baseline (CompareWithBaseline);
  // warn_regression makes such a drop a warning rather than a failure.
  std::optional<double> max_drop{};
  bool warn_regression = false;
};

// Whether `phase` ends a run: one of service::kFinalPhases (pkg/service/phases.h: Completed,
// Completed_With_Probe_Failure, Stopped, Error, Timeout, Failed, Terminated), or one of
// `bounds.expect_phases`.
bool EndsRun(std::string_view phase, const Bounds& bounds);

// One check of the judgement; a report shows each as a test case.
struct Check {
  // kNoStep stands for the chaos steps a run under min_probe did not report: there is one only
  // when the run ended with no chaos step at all.
  // kRegression compares a value with its baseline (CompareWithBaseline).
  enum class Kind { kPhase, kProbe, kScore, kNoStep, kRegression };
  enum class Result { kPassed, kFailed, kSkipped };
  // Why a failed check failed.
  enum class Failure { kNone, kPhase, kProbe, kScore, kTimeout, kRegression };
  Kind kind = Kind::kPhase;
  // "phase", "probe: STEP", "resiliency score", "probe: (no chaos step)", "regression: STEP",
  // "regression: resiliency score" or "regression"
  std::string name{};
  std::string step{};  // STEP, for a probe check
  Result result = Result::kPassed;
  Failure failure = Failure::kNone;  // when failed
  std::string reason{};              // one line: why it failed, or why it was skipped
  std::optional<double> value{};     // the step's percentage or the run's score
  std::optional<double> bound{};     // the bound it was held to
  double seconds = 0;                // how long the step took, when the answer says
  // A regression check's baseline, how many runs it is the median of, and the drop below it.
  std::optional<double> baseline{};
  size_t baseline_runs = 0;
  std::optional<double> drop{};
  bool warned = false;  // passed, but with a drop past the bound told as a warning
};

// A failure's word, as the JUnit report types it: "phase", "probe", "score", "timeout" or
// "regression"; empty for kNone.
std::string_view FailureWord(Check::Failure failure);

// The name a CI's annotation gives a failed check: "timeout" for a timeout, else its name.
std::string_view AnnotationTitle(const Check& check);

struct Verdict {
  bool passed = false;
  std::vector<Check> checks{};          // the phase first, then one per chaos step (or kNoStep),
                                        // then the score
  std::vector<std::string> reasons;     // the reasons of the failed checks, in order
  std::vector<std::string> warnings{};  // the reasons of the warned checks, in order
  bool regressed = false;               // a value dropped past max_drop, failed or warned
};

// Judges `run` against `bounds`. `timed_out_after`, when given, says that the wait ended with the
// run still going after that long: the phase check then fails as "timeout" and the others are
// skipped. A probe check fails for a percentage below min_probe, or for none at all when min_probe
// is set; without min_probe every probe check passes. A run that ended with no chaos step at all
// fails under min_probe, since the bound then checked nothing: a kNoStep check of type "probe",
// "no chaos step reported a probe success percentage" (not on a timeout, whose verdict stands
// alone). The score check is there only with min_score. `asked`, with `timed_out_after`, says
// that the wait ended early because the service asked to wait that long, past the timeout: the
// timeout's reason says so.
Verdict Judge(const RunState& run, const Bounds& bounds,
              std::optional<std::chrono::seconds> timed_out_after = std::nullopt,
              std::optional<std::chrono::seconds> asked = std::nullopt);

// Compares the judged `run` with its `baseline` under bounds.max_drop, adding to `verdict` one
// check per chaos step ("regression: STEP") and one for the score ("regression: resiliency
// score", when the run or the baseline has one), or, with too few baseline runs, one skipped
// "regression" check: "no baseline yet: 2 of 3 passing runs". A value more than max_drop points
// below its baseline fails its check, type "regression" (or, with warn_regression, passes warned):
// "probe pod-delete succeeded 70%, 25 points below its baseline of 95% (median of the last 5
// passing runs), more than the 10 allowed". A step without a baseline, or a value missing, is a
// skipped check saying so.
void CompareWithBaseline(Verdict& verdict, const RunState& run, const Bounds& bounds,
                         const Baseline& baseline);

// Adds the one skipped "regression" check, for `why` the run was not compared.
void SkipComparison(Verdict& verdict, std::string why);

}  // namespace qel::gate

#endif  // QEL_GATE_JUDGE_H_
