#include "gate/judge.h"

#include <gtest/gtest.h>

namespace qel::gate {
namespace {

using Result = Check::Result;

RunState MakeRun(std::string phase, std::vector<Step> steps, std::optional<double> score = 80) {
  return {.phase = std::move(phase), .resiliency_score = score, .steps = std::move(steps)};
}

TEST(EndsRunTest, FinalPhasesAndExpectedOnes) {
  Bounds bounds{.expect_phases = {"Completed", "Done"}};
  for (std::string_view p : {"Completed", "Completed_With_Probe_Failure", "Stopped", "Error",
                             "Timeout", "Failed", "Terminated", "Done"}) {
    EXPECT_TRUE(EndsRun(p, bounds)) << p;
  }
  for (std::string_view p : {"Running", "Queued", "", "completed", "Completed ", "done"}) {
    EXPECT_FALSE(EndsRun(p, bounds)) << p;
  }
}

TEST(JudgeTest, Verdicts) {
  const std::vector<Step> steps = {{.name = "pod-delete", .probe = 100, .seconds = 2},
                                   {.name = "pod-network-latency", .probe = 50}};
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
    Verdict v = Judge(c.run, c.bounds);
    EXPECT_EQ(v.passed, c.passed) << c.name;
    EXPECT_EQ(v.reasons, c.reasons) << c.name;
  }
}

TEST(JudgeTest, ChecksInOrderWithTheirTypes) {
  RunState run =
      MakeRun("Completed_With_Probe_Failure",
              {{.name = "a", .probe = 100, .seconds = 3}, {.name = "b", .probe = 40}}, 70);
  Verdict v = Judge(run, {.min_probe = 90, .min_score = 75});
  ASSERT_EQ(v.checks.size(), 4u);
  struct Want {
    std::string name;
    Result result;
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
  EXPECT_EQ(v.checks[2].value, 40);
  EXPECT_EQ(v.checks[2].bound, 90);
  EXPECT_EQ(v.checks[3].value, 70);
}

TEST(JudgeTest, TimeoutFailsThePhaseAndSkipsTheRest) {
  RunState run = MakeRun("Running", {{.name = "a", .probe = 10}, {.name = "b"}});
  Verdict v = Judge(run, {.min_probe = 90, .min_score = 50}, std::chrono::seconds(60));
  EXPECT_FALSE(v.passed);
  EXPECT_EQ(v.reasons, std::vector<std::string>{
                           "the run was still in phase Running when the timeout of 60 s ended"});
  ASSERT_EQ(v.checks.size(), 4u);
  EXPECT_EQ(FailureWord(v.checks[0].failure), "timeout");
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(v.checks[i].result, Result::kSkipped);
    EXPECT_EQ(v.checks[i].reason, "the run did not end");
  }
}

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

TEST(JudgeTest, TimeoutWithNoChaosStepStandsAlone) {
  Verdict v = Judge(MakeRun("Running", {}), {.min_probe = 90}, std::chrono::seconds(5));
  EXPECT_EQ(v.reasons, std::vector<std::string>{
                           "the run was still in phase Running when the timeout of 5 s ended"});
  ASSERT_EQ(v.checks.size(), 1u);
  EXPECT_EQ(FailureWord(v.checks[0].failure), "timeout");
}

TEST(JudgeTest, ReasonsStayOnOneLine) {
  RunState run = MakeRun("Bad\nPhase", {{.name = "step\r\nname", .probe = 1}});
  Verdict v = Judge(run, {.min_probe = 2});
  ASSERT_EQ(v.reasons.size(), 2u);
  for (const std::string& r : v.reasons) EXPECT_EQ(r.find_first_of("\r\n"), std::string::npos) << r;
  EXPECT_EQ(v.checks[1].step, "step\r\nname");  // the name itself is kept for the reports
}

}  // namespace
}  // namespace qel::gate
