// Run records and suites for qel-gate's tests, made as the gate makes them (NewRun), with the
// outcome a wait would leave, and the report paths the writers are handed.
//
//   SuiteReport suite = Suite({Passing("demo-complete", "n-1"), Errored("demo-error", "x")});
//   ReportPaths paths = Paths({{"junit", "r.xml"}});
//   StepSummary(paths) = "step.md";
#ifndef QEL_TESTING_GATE_RECORDS_H_
#define QEL_TESTING_GATE_RECORDS_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gate/judge.h"
#include "gate/report/reports.h"
#include "gate/run.h"

namespace qel::testutil {

// When the judged runs started: 2026-01-02T03:04:05Z, the fake clock's calendar.
inline const std::chrono::system_clock::time_point kRunStart{std::chrono::seconds(1767323045)};
// How long a judged run was waited for.
inline constexpr std::chrono::milliseconds kRunWait{12345};
// How long a suite was waited for.
inline constexpr std::chrono::milliseconds kSuiteWait{20000};

// The record of a launch of `workflow` whose run is `notify` (empty: not launched yet), its
// outcome still to come.
inline gate::RunRecord Started(std::string workflow, std::string notify = "",
                               gate::Bounds bounds = {}) {
  gate::RunRecord r = gate::NewRun({.WorkflowID = std::move(workflow)}, false, std::move(bounds));
  r.outcome.notify_id = std::move(notify);
  return r;
}

// A launched run that ended as `run` and was judged against `bounds` (and, with `timed_out`,
// found still going when the timeout ended), started at kRunStart and waited for kRunWait.
inline gate::RunRecord Judged(std::string workflow, std::string notify, gate::RunState run,
                              gate::Bounds bounds = {},
                              std::optional<std::chrono::seconds> timed_out = std::nullopt) {
  gate::RunRecord r = Started(std::move(workflow), std::move(notify), std::move(bounds));
  r.outcome.verdict = gate::Judge(run, r.bounds, timed_out);
  r.outcome.status = r.outcome.verdict->passed ? gate::Status::kPassed : gate::Status::kFailed;
  r.outcome.run = std::move(run);
  r.outcome.started = kRunStart;
  r.outcome.elapsed = kRunWait;
  return r;
}

// The same, of run n-1 of workflow demo-probe-failure.
inline gate::RunRecord Judged(gate::RunState run, gate::Bounds bounds = {},
                              std::optional<std::chrono::seconds> timed_out = std::nullopt) {
  return Judged("demo-probe-failure", "n-1", std::move(run), std::move(bounds), timed_out);
}

// A run that passed: one chaos step at 100%, under a probe bound of 90%.
inline gate::RunRecord Passing(std::string workflow, std::string notify) {
  return Judged(std::move(workflow), std::move(notify),
                {.phase = "Completed",
                 .resiliency_score = 100,
                 .steps = {{.name = "pod-delete", .probe = 100}}},
                {.min_probe = 90});
}

// A run that failed its phase and one probe (cpu-hog, 40% under a bound of 90%).
inline gate::RunRecord Failing(std::string workflow, std::string notify) {
  return Judged(std::move(workflow), std::move(notify),
                {.phase = "Completed_With_Probe_Failure",
                 .resiliency_score = 50,
                 .steps = {{.name = "pod-delete", .probe = 100}, {.name = "cpu-hog", .probe = 40}}},
                {.min_probe = 90});
}

// A launch of `workflow` that could not be judged, for `error`; no run, no times.
inline gate::RunRecord Errored(std::string workflow, std::string error) {
  gate::RunRecord r = Started(std::move(workflow));
  r.outcome.error = std::move(error);
  return r;
}

// A run of a suite that was not waited for to its end, last seen Running.
inline gate::RunRecord Skipped(std::string workflow, std::string notify) {
  gate::RunRecord r = Started(std::move(workflow), std::move(notify));
  r.outcome.status = gate::Status::kSkipped;
  r.outcome.run = gate::RunState{.phase = "Running"};
  return r;
}

// The same run, given by its notify id (--notify-id) rather than launched, and named so.
inline gate::RunRecord Followed(gate::RunRecord r) {
  r.followed = true;
  r.request.WorkflowID.clear();
  r.request.NotifyID = r.outcome.notify_id;
  r.name = gate::RunName(r.request.WorkflowID, r.outcome.notify_id, r.followed);
  return r;
}

// A step name with everything that could break a report: markup, quotes, non-ASCII, a control
// character; and the same as every report shows it.
inline const std::string kHostileStep = "<b>&amp; \"q\" 'a' caf\xC3\xA9 \x01|end";
inline const std::string kHostileStepShown = "<b>&amp; \"q\" 'a' caf\xC3\xA9 \xEF\xBF\xBD|end";

// A run that failed every check: its phase, a probe (the hostile step, 50% under a bound of
// 90%) and its score (75% under 80%); its other step, pod-delete, took 2 s and the run 9 s.
inline gate::RunRecord FailingEveryCheck() {
  return Judged({.phase = "Completed_With_Probe_Failure",
                 .resiliency_score = 75,
                 .steps = {{.name = "pod-delete", .probe = 100, .seconds = 2},
                           {.name = kHostileStep, .probe = 50}},
                 .seconds = 9},
                {.min_probe = 90, .min_score = 80});
}

// A run of `count` chaos steps named by `name_of`, every one below the bound.
inline gate::RunRecord ManySteps(std::size_t count,
                                 const std::function<std::string(std::size_t)>& name_of) {
  gate::RunState run{.phase = "Completed_With_Probe_Failure"};
  for (std::size_t i = 0; i < count; ++i) run.steps.push_back({.name = name_of(i), .probe = 10});
  return Judged(std::move(run), {.min_probe = 50});
}

// The suite of `runs`, started at kRunStart and waited for kSuiteWait.
// A run of demo-complete under --max-drop `max_drop` (and --regression warn with `warn`), compared
// with `baseline`: pod-delete at `probe` and the score at `score`.
inline gate::RunRecord Compared(double probe, gate::Baseline baseline, double max_drop = 10,
                                bool warn = false, std::optional<double> score = std::nullopt) {
  gate::RunState run{.phase = "Completed",
                     .resiliency_score = score,
                     .steps = {{.name = "pod-delete", .probe = probe}}};
  gate::RunRecord r = Judged("demo-complete", "n-1", run,
                             gate::Bounds{.max_drop = max_drop, .warn_regression = warn});
  gate::CompareWithBaseline(*r.outcome.verdict, run, r.bounds, baseline);
  r.outcome.status = r.outcome.verdict->passed ? gate::Status::kPassed : gate::Status::kFailed;
  r.baseline = std::move(baseline);
  return r;
}

// The baseline of `runs` runs (3 needed), pod-delete's at `probe` and the score at `score`.
inline gate::Baseline BaselineOf(std::size_t runs, double probe,
                                 std::optional<double> score = std::nullopt) {
  gate::Baseline b{.runs = runs, .needed = 3};
  if (!b.ready()) return b;
  b.steps = {{"pod-delete", {.median = probe, .runs = runs}}};
  if (score) b.resiliency_score = gate::BaselineValue{.median = *score, .runs = runs};
  return b;
}

inline gate::SuiteReport Suite(std::vector<gate::RunRecord> runs) {
  return {.runs = std::move(runs), .started = kRunStart, .elapsed = kSuiteWait};
}

// The suite of the one run `run`, over that run's own start and wait, as the wait leaves it.
inline gate::SuiteReport Alone(gate::RunRecord run) {
  gate::SuiteReport suite{.started = run.outcome.started, .elapsed = run.outcome.elapsed};
  suite.runs.push_back(std::move(run));
  return suite;
}

// A suite with one run of each kind, and a workflow given twice.
inline gate::SuiteReport MixedSuite() {
  return Suite({Passing("demo-complete", "n-1"), Failing("demo-probe-failure", "n-2"),
                Errored("demo-error", "the service started no run: no such workflow"),
                Skipped("demo-never-ends", "n-4"), Passing("demo-complete", "n-5")});
}

// Outside values that would break out of one report or another: a CI command, a table cell,
// markup, a quote, a line, a list item, the encoding.
inline const std::vector<std::string> kHostileValues = {
    "::error::x", "##[add-mask]y", "a\nb",      "a|b",      "<b>x</b>", "a&amp;b",
    "say \"hi\"", "two words",     "tab\there", "\xFF\xFE", "cr\rhere", "</summary>",
    "</details>", "# heading",     "- item",    "`code`",   "*bold*",   "[link](x)",
};

// The report paths that flags name: Paths({{"junit", "r.xml"}, {"json", "r.json"}}).
inline gate::ReportPaths Paths(
    std::initializer_list<std::pair<std::string_view, std::string>> by_flag) {
  gate::ReportPaths paths;
  for (const auto& [flag, path] : by_flag) {
    if (!paths.Set(flag, path)) ADD_FAILURE() << "no report has the flag --" << flag;
  }
  return paths;
}

// The row of ReportKinds() for the CI's step summary: the one no flag names, read from
// $GITHUB_STEP_SUMMARY.
inline std::size_t StepSummaryRow() {
  const auto kinds = gate::ReportKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].variable == "GITHUB_STEP_SUMMARY") return i;
  }
  ADD_FAILURE() << "no report is read from $GITHUB_STEP_SUMMARY";
  return kinds.size();
}

// The path of the CI's step summary in `paths`.
inline std::string& StepSummary(gate::ReportPaths& paths) {
  return paths.paths.at(StepSummaryRow());
}
inline const std::string& StepSummary(const gate::ReportPaths& paths) {
  return paths.paths.at(StepSummaryRow());
}

}  // namespace qel::testutil

#endif  // QEL_TESTING_GATE_RECORDS_H_
