/*
 * Tests the judgement on runs and baselines built in memory, with no service involved. Most
 * outcomes are rows of a table, and the row's name is printed when an expectation fails. Reasons
 * are compared word for word, so a change to a message in the judge has to be made here too. The
 * comparison tests first call Judge with the same run and bounds, because CompareWithBaseline adds
 * to the verdict Judge returns.
 */
#include "gate/judge.h"

#include <gtest/gtest.h>

namespace qel::gate {
namespace {

using Result = Check::Result;

// The score defaults to 80 so that cases about phases or probes need not mention it. Pass
// std::nullopt for a run without a score.
RunState MakeRun(std::string phase, std::vector<Step> steps, std::optional<double> score = 80) {
  return {.phase = std::move(phase), .resiliency_score = score, .steps = std::move(steps)};
}

TEST(EndsRunTest, FinalPhasesAndExpectedOnes) {
  // "Done" is not a final phase of the service; it ends the run below only because it is expected
  // here.
  Bounds bounds{.expect_phases = {"Completed", "Done"}};
  for (std::string_view p : {"Completed", "Completed_With_Probe_Failure", "Stopped", "Error",
                             "Timeout", "Failed", "Terminated", "Done"}) {
    EXPECT_TRUE(EndsRun(p, bounds)) << p;
  }
  // Phases are compared exactly: a different case or a trailing space makes another phase, and an
  // empty phase does not end a run.
  for (std::string_view p : {"Running", "Queued", "", "completed", "Completed ", "done"}) {
    EXPECT_FALSE(EndsRun(p, bounds)) << p;
  }
}

TEST(JudgeTest, Verdicts) {
  // The two percentages lie on either side of the bounds used below: 50 lets both steps pass,
  // since a value at its bound is enough, while 60 and 90 fail only the second step.
  const std::vector<Step> steps = {{.name = "pod-delete", .probe = 100, .seconds = 2},
                                   {.name = "pod-network-latency", .probe = 50}};
  // `reasons` is compared as a whole, so an empty list in a passing case also asserts that nothing
  // was reported. The cases with a bound of 0 show that a missing percentage, step or score fails
  // where a value of 0 would pass.
  struct Case {
    std::string name;
    RunState run;
    Bounds bounds;
    bool passed;
    std::vector<std::string> reasons;
  } cases[] = {
      {"phase alone decides", MakeRun("Completed", steps), {}, true, {}},
      {"unexpected phase",
       MakeRun("Completed_With_Probe_Failure", steps),
       {},
       false,
       {"the run ended in phase Completed_With_Probe_Failure, expected Completed"}},
      {"one of several phases",
       MakeRun("Stopped", steps),
       {.expect_phases = {"Completed", "Stopped"}},
       true,
       {}},
      {"none of several phases",
       MakeRun("Error", steps),
       {.expect_phases = {"Completed", "Stopped"}},
       false,
       {"the run ended in phase Error, expected one of Completed, Stopped"}},
      {"probe below its bound",
       MakeRun("Completed", steps),
       {.min_probe = 90},
       false,
       {"probe pod-network-latency succeeded 50%, below the bound of 90%"}},
      {"probe at its bound", MakeRun("Completed", steps), {.min_probe = 50}, true, {}},
      {"probe without percentage",
       MakeRun("Completed", {{.name = "hog"}}),
       {.min_probe = 0},
       false,
       {"probe hog has no probe success percentage"}},
      {"no percentage, no bound", MakeRun("Completed", {{.name = "hog"}}), {}, true, {}},
      {"no chaos step under a probe bound",
       MakeRun("Completed", {}),
       {.min_probe = 0},
       false,
       {"no chaos step reported a probe success percentage"}},
      {"no chaos step, no probe bound", MakeRun("Completed", {}), {.min_score = 50}, true, {}},
      {"no chaos step among other faults, in order",
       MakeRun("Error", {}, 10),
       {.min_probe = 50, .min_score = 20},
       false,
       {"the run ended in phase Error, expected Completed",
        "no chaos step reported a probe success percentage",
        "the resiliency score 10% is below the bound of 20%"}},
      {"score below its bound",
       MakeRun("Completed", steps, 79.5),
       {.min_score = 80},
       false,
       {"the resiliency score 79.5% is below the bound of 80%"}},
      {"no score",
       MakeRun("Completed", steps, std::nullopt),
       {.min_score = 0},
       false,
       {"the run has no resiliency score"}},
      {"every reason, in order",
       MakeRun("Stopped", steps, 10),
       {.min_probe = 60, .min_score = 20},
       false,
       {"the run ended in phase Stopped, expected Completed",
        "probe pod-network-latency succeeded 50%, below the bound of 60%",
        "the resiliency score 10% is below the bound of 20%"}},
  };
  for (const Case& c : cases) {
    // No timeout is given, so each run is judged as one that ended, whatever its phase.
    Verdict v = Judge(c.run, c.bounds);
    EXPECT_EQ(v.passed, c.passed) << c.name;
    EXPECT_EQ(v.reasons, c.reasons) << c.name;
  }
}

// Fixes the order that reports rely on: the phase, the steps in the order of the run, then the
// score.
TEST(JudgeTest, ChecksInOrderWithTheirTypes) {
  RunState run =
      MakeRun("Completed_With_Probe_Failure",
              {{.name = "a", .probe = 100, .seconds = 3}, {.name = "b", .probe = 40}}, 70);
  // Only step "a" meets its bound, with 100 against 90. Step "b" has 40 against 90, the score has
  // 70 against 75, and the phase is not the default "Completed".
  Verdict v = Judge(run, {.min_probe = 90, .min_score = 75});
  // An ASSERT rather than an EXPECT, because the lines below index into the checks and must not
  // run on a shorter list.
  ASSERT_EQ(v.checks.size(), 4u);
  struct Want {
    std::string name;
    Result result;
    // The word from FailureWord, which is empty for a check that passed.
    std::string type;
  } want[] = {{"phase", Result::kFailed, "phase"},
              {"probe: a", Result::kPassed, ""},
              {"probe: b", Result::kFailed, "probe"},
              {"resiliency score", Result::kFailed, "score"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v.checks[i].name, want[i].name);
    EXPECT_EQ(v.checks[i].result, want[i].result) << want[i].name;
    EXPECT_EQ(FailureWord(v.checks[i].failure), want[i].type) << want[i].name;
  }
  EXPECT_EQ(v.checks[1].step, "a");
  EXPECT_EQ(v.checks[1].seconds, 3);
  // `value` and `bound` are optionals, and an empty one equals no number, so these lines also
  // check that they are set.
  EXPECT_EQ(v.checks[2].value, 40);
  EXPECT_EQ(v.checks[2].bound, 90);
  EXPECT_EQ(v.checks[3].value, 70);
}

TEST(JudgeTest, TimeoutFailsThePhaseAndSkipsTheRest) {
  // Judged as an ended run, both steps would fail under a bound of 90, one for its 10% and one for
  // having no percentage, while the default score of 80 would pass. After a timeout all three must
  // come out skipped.
  RunState run = MakeRun("Running", {{.name = "a", .probe = 10}, {.name = "b"}});
  Verdict v = Judge(run, {.min_probe = 90, .min_score = 50}, std::chrono::seconds(60));
  EXPECT_FALSE(v.passed);
  EXPECT_EQ(v.reasons, std::vector<std::string>{
                           "the run was still in phase Running when the timeout of 60 s ended"});
  ASSERT_EQ(v.checks.size(), 4u);
  EXPECT_EQ(FailureWord(v.checks[0].failure), "timeout");
  // Starts at 1 because check 0 is the phase, the one check that fails on a timeout.
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(v.checks[i].result, Result::kSkipped);
    EXPECT_EQ(v.checks[i].reason, "the run did not end");
  }
}

// The check has a kind of its own but shares the failure word "probe" with the step checks. Its
// `step` stays empty, as there is no step to name.
TEST(JudgeTest, NoChaosStepIsAProbeCheckOfItsOwn) {
  Verdict v = Judge(MakeRun("Completed", {}), {.min_probe = 90});
  ASSERT_EQ(v.checks.size(), 2u);
  const Check& c = v.checks[1];
  EXPECT_EQ(c.kind, Check::Kind::kNoStep);
  EXPECT_EQ(c.name, "probe: (no chaos step)");
  EXPECT_EQ(c.result, Result::kFailed);
  EXPECT_EQ(FailureWord(c.failure), "probe");
  EXPECT_EQ(c.bound, 90);
  EXPECT_EQ(c.step, "");
}

// The counterpart of the test above: on a timeout the check for missing steps is not added at all,
// not even as skipped. With no min_score either, the phase check is the only one left.
TEST(JudgeTest, TimeoutWithNoChaosStepStandsAlone) {
  Verdict v = Judge(MakeRun("Running", {}), {.min_probe = 90}, std::chrono::seconds(5));
  EXPECT_EQ(v.reasons, std::vector<std::string>{
                           "the run was still in phase Running when the timeout of 5 s ended"});
  ASSERT_EQ(v.checks.size(), 1u);
  EXPECT_EQ(FailureWord(v.checks[0].failure), "timeout");
}

TEST(JudgeTest, ReasonsStayOnOneLine) {
  // Line breaks are put in both the phase and the step name, and both checks fail (1 is below 2),
  // so each name ends up in a reason.
  RunState run = MakeRun("Bad\nPhase", {{.name = "step\r\nname", .probe = 1}});
  Verdict v = Judge(run, {.min_probe = 2});
  ASSERT_EQ(v.reasons.size(), 2u);
  for (const std::string& r : v.reasons) EXPECT_EQ(r.find_first_of("\r\n"), std::string::npos) << r;
  EXPECT_EQ(v.checks[1].step, "step\r\nname");  // the name itself is kept for the reports
}

// A baseline of `runs` runs (3 needed) with pod-delete at `probe` and the score at `score`.
Baseline BaselineWith(size_t runs, double probe, std::optional<double> score = std::nullopt) {
  Baseline b{.runs = runs, .needed = 3};
  // With fewer than the 3 runs needed, the steps and the score stay empty, and `probe` and `score`
  // go unused.
  if (!b.ready()) return b;
  b.steps = {{"pod-delete", {.median = probe, .runs = runs}}};
  if (score) b.resiliency_score = BaselineValue{.median = *score, .runs = runs};
  return b;
}

TEST(CompareWithBaselineTest, DropsPastTheBoundFailOrWarn) {
  // The two bounds differ only in warn_regression, so the first two cases show the same drop of 25
  // points once as a failure and once as a warning.
  const Bounds fail{.max_drop = 10};
  const Bounds warn{.max_drop = 10, .warn_regression = true};
  // `regressed` is held apart from `passed` because a warned drop sets both. In the score case the
  // probe stays at its baseline of 95, so the single reason comes from the score: 80 - 60.5 = 19.5
  // points.
  struct Case {
    std::string name;
    RunState run;
    Bounds bounds;
    Baseline baseline;
    bool passed;
    bool regressed;
    std::vector<std::string> reasons;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a drop past the bound fails",
       MakeRun("Completed", {{.name = "pod-delete", .probe = 70}}, std::nullopt),
       fail,
       BaselineWith(5, 95),
       false,
       true,
       {"probe pod-delete succeeded 70%, 25 points below its baseline of 95% (median of the last "
        "5 passing runs), more than the 10 allowed"},
       {}},
      {"the same drop warned passes",
       MakeRun("Completed", {{.name = "pod-delete", .probe = 70}}, std::nullopt),
       warn,
       BaselineWith(5, 95),
       true,
       true,
       {},
       {"probe pod-delete succeeded 70%, 25 points below its baseline of 95% (median of the last "
        "5 passing runs), more than the 10 allowed"}},
      {"a drop of exactly the bound passes",
       MakeRun("Completed", {{.name = "pod-delete", .probe = 85}}, std::nullopt),
       fail,
       BaselineWith(5, 95),
       true,
       false,
       {},
       {}},
      {"a rise passes",
       MakeRun("Completed", {{.name = "pod-delete", .probe = 100}}, std::nullopt),
       fail,
       BaselineWith(3, 95),
       true,
       false,
       {},
       {}},
      {"the score",
       MakeRun("Completed", {{.name = "pod-delete", .probe = 95}}, 60.5),
       fail,
       BaselineWith(3, 95, 80),
       false,
       true,
       {"the resiliency score is 60.5%, 19.5 points below its baseline of 80% (median of the "
        "last 3 passing runs), more than the 10 allowed"},
       {}},
      {"no baseline yet",
       MakeRun("Completed", {{.name = "pod-delete", .probe = 0}}, 0),
       fail,
       BaselineWith(2, 95),
       true,
       false,
       {},
       {}},
      {"a step without a baseline does not fail",
       MakeRun("Completed", {{.name = "new-step", .probe = 0}}, std::nullopt),
       fail,
       BaselineWith(5, 95),
       true,
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    // The bounds set neither min_probe nor min_score and each run ends in the expected phase, so
    // Judge gives no reasons of its own. What is compared below comes from the comparison alone,
    // even for values of 0.
    Verdict v = Judge(c.run, c.bounds);
    CompareWithBaseline(v, c.run, c.bounds, c.baseline);
    EXPECT_EQ(v.passed, c.passed) << c.name;
    EXPECT_EQ(v.regressed, c.regressed) << c.name;
    EXPECT_EQ(v.reasons, c.reasons) << c.name;
    EXPECT_EQ(v.warnings, c.warnings) << c.name;
  }
}

TEST(CompareWithBaselineTest, ChecksSayWhatTheyCompared) {
  const Bounds bounds{.max_drop = 10};
  // Each step stands for one outcome: pod-delete drops too far, new-step has a value but no
  // baseline, and no-value has a baseline but no value. The run has no score while the baseline
  // has one, which still yields a skipped check.
  RunState run = MakeRun("Completed",
                         {{.name = "pod-delete", .probe = 70},
                          {.name = "new-step", .probe = 50},
                          {.name = "no-value"}},
                         std::nullopt);
  Baseline baseline = BaselineWith(4, 95, 80);
  // BaselineWith only knows pod-delete, so the baseline of the step without a value is added by
  // hand.
  baseline.steps.push_back({"no-value", {.median = 90, .runs = 4}});
  Verdict v = Judge(run, bounds);
  CompareWithBaseline(v, run, bounds, baseline);
  // An expected check, cut down to the fields a comparison fills in. An empty `baseline` or `drop`
  // means the check must not have one.
  struct Want {
    std::string name;
    Result result;
    std::string reason;
    std::optional<double> baseline;
    std::optional<double> drop;
  };
  std::vector<Want> want = {
      {"regression: pod-delete", Result::kFailed,
       "probe pod-delete succeeded 70%, 25 points below its baseline of 95% (median of the last 4 "
       "passing runs), more than the 10 allowed",
       95, 25},
      {"regression: new-step", Result::kSkipped,
       "no baseline: the baseline runs have no value for it", std::nullopt, std::nullopt},
      {"regression: no-value", Result::kSkipped, "no value to compare with its baseline of 90%", 90,
       std::nullopt},
      {"regression: resiliency score", Result::kSkipped,
       "no value to compare with its baseline of 80%", 80, std::nullopt},
  };
  // The verdict also holds the phase and probe checks from Judge, so only the regression checks
  // are picked out, in their order, and put in the same form as `want`.
  std::vector<Want> got;
  for (const Check& c : v.checks) {
    if (c.kind != Check::Kind::kRegression) continue;
    got.push_back({c.name, c.result, c.reason, c.baseline, c.drop});
    // Skipped checks must not carry a failure, or a report would give a type to something that did
    // not fail.
    EXPECT_EQ(c.failure,
              c.result == Result::kFailed ? Check::Failure::kRegression : Check::Failure::kNone);
  }
  // Stops here on a different count, since the loop below reads `got` at the indexes of `want`.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].result, want[i].result) << want[i].name;
    EXPECT_EQ(got[i].reason, want[i].reason) << want[i].name;
    // Two empty optionals compare equal, so this also checks that a skipped check has no baseline
    // or drop where none is expected.
    EXPECT_EQ(got[i].baseline, want[i].baseline) << want[i].name;
    EXPECT_EQ(got[i].drop, want[i].drop) << want[i].name;
  }
  EXPECT_EQ(FailureWord(Check::Failure::kRegression), "regression");

  // Starts from a fresh verdict, because `v` already holds the checks of the first comparison.
  Verdict early = Judge(run, bounds);
  CompareWithBaseline(early, run, bounds, BaselineWith(2, 95));
  // One check stands for the whole comparison when there are too few runs. It is the last one,
  // since the comparison appends after the checks from Judge.
  ASSERT_EQ(early.checks.back().name, "regression");
  EXPECT_EQ(early.checks.back().result, Result::kSkipped);
  EXPECT_EQ(early.checks.back().reason, "no baseline yet: 2 of 3 passing runs");
}

}  // namespace
}  // namespace qel::gate
