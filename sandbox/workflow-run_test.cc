/*
 * Looks at runs of the catalogue's workflows at chosen offsets from one fixed start, so no test
 * waits or reads a real clock. MakeRun builds the run, RunView or PhaseAt is asked about a moment,
 * and Percentages and NodePhases parse the executionData text back into lists that can be compared
 * whole. A table follows runs through their phases; the later tests cover a zero duration, the
 * selected fields, the exact text of some members and percentages given as strings.
 */
#include "sandbox/workflow-run.h"

#include <gtest/gtest.h>

#include "testing/graphql.h"

namespace qel::sandbox {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

// A whole second, so the millisecond texts expected below are easy to derive: 1700000000000 at the
// start and 1700000001234 after 1234 ms.
const TimePoint kStart = TimePoint(std::chrono::seconds(1700000000));

// With the usual 3000 ms, a step takes 750 ms in a workflow of four steps and 1000 ms in one of
// three.
WorkflowRun MakeRun(const std::string& workflow_id, milliseconds duration = milliseconds(3000)) {
  return WorkflowRun{.notify_id = "notify-1",
                     .workflow_run_id = "0123456789abcdef",
                     .workflow = BuiltinCatalog().at(workflow_id),
                     .duration = duration,
                     .started_at = kStart};
}

// What the validate script's jq steps would pick out: the probe percentages of the nodes that
// have chaos data, in node order.
std::vector<json> Percentages(const ordered_json& view) {
  // Parsing into ordered_json keeps the nodes as they were written; plain json would sort them by
  // id, putting step 10 before step 2.
  ordered_json execution = ordered_json::parse(view["executionData"].get<std::string>());
  std::vector<json> out;
  for (const auto& [id, node] : execution["nodes"].items()) {
    // A chaos step that is awaited, running or omitted has no chaosData and adds nothing, so the
    // list can be shorter than the number of chaos steps.
    if (node.contains("chaosData")) out.push_back(node["chaosData"]["probeSuccessPercentage"]);
  }
  return out;
}

std::vector<std::string> NodePhases(const ordered_json& view) {
  ordered_json execution = ordered_json::parse(view["executionData"].get<std::string>());
  std::vector<std::string> out;
  for (const auto& [id, node] : execution["nodes"].items()) out.push_back(node["phase"]);
  return out;
}

// Follows the step arithmetic through the run. With four steps, 1500 ms gives 1500 * 4 / 3000 = 2
// done, and 2999 ms gives 3 with the last still Running; only at 3000 ms is that one finished too.
TEST(RunViewTest, ProgressesWithTheClock) {
  struct Case {
    std::string workflow;
    milliseconds at;
    std::string phase;
    // Held as json so that the type counts too: the number 100 does not equal the string "100".
    std::vector<json> percentages;
    std::vector<std::string> node_phases;  // root first
    int passed, failed, awaited, stopped;
    double score;
  } cases[] = {
      {"demo-complete",
       milliseconds(0),
       "Running",
       {},
       {"Running", "Running", "Pending", "Pending", "Pending"},
       0,
       0,
       2,
       0,
       0},
      {"demo-complete",
       milliseconds(-5000),
       "Running",
       {},  // a clock that went back
       {"Running", "Running", "Pending", "Pending", "Pending"},
       0,
       0,
       2,
       0,
       0},
      {"demo-complete",
       milliseconds(1500),
       "Running",
       {100},
       {"Running", "Succeeded", "Succeeded", "Running", "Pending"},
       1,
       0,
       1,
       0,
       50},
      {"demo-complete",
       milliseconds(2999),
       "Running",
       {100, 100},
       {"Running", "Succeeded", "Succeeded", "Succeeded", "Running"},
       2,
       0,
       0,
       0,
       100},
      {"demo-complete",
       milliseconds(3000),
       "Completed",
       {100, 100},
       {"Completed", "Succeeded", "Succeeded", "Succeeded", "Succeeded"},
       2,
       0,
       0,
       0,
       100},
      {"demo-probe-failure",
       milliseconds(3000),
       "Completed_With_Probe_Failure",
       {100, 50},
       {"Completed_With_Probe_Failure", "Succeeded", "Succeeded", "Succeeded", "Succeeded"},
       1,
       1,
       0,
       0,
       75},
      {"demo-stopped",
       milliseconds(3000),
       "Stopped",
       {0},
       {"Stopped", "Succeeded", "Stopped", "Omitted"},
       0,
       0,
       0,
       1,
       0},
      {"demo-never-ends",
       milliseconds(2000),
       "Running",
       {100},
       {"Running", "Succeeded", "Succeeded", "Running"},
       1,
       0,
       0,
       0,
       100},
      {"demo-never-ends",
       milliseconds(86400000),
       "Running",
       {100},
       {"Running", "Succeeded", "Succeeded", "Running"},
       1,
       0,
       0,
       0,
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workflow + " at " + std::to_string(c.at.count()) + " ms");
    WorkflowRun run = MakeRun(c.workflow);
    ordered_json view = RunView(run, Credentials{}, kStart + c.at);
    EXPECT_EQ(PhaseAt(run, kStart + c.at), c.phase);
    EXPECT_EQ(view["phase"], c.phase);
    EXPECT_EQ(Percentages(view), c.percentages);
    EXPECT_EQ(NodePhases(view), c.node_phases);
    EXPECT_EQ(view["experimentsPassed"], c.passed);
    EXPECT_EQ(view["experimentsFailed"], c.failed);
    EXPECT_EQ(view["experimentsAwaited"], c.awaited);
    EXPECT_EQ(view["experimentsStopped"], c.stopped);
    // The total is checked against the four expected counts, since each chaos step falls under
    // exactly one of them.
    EXPECT_EQ(view["totalExperiments"], c.passed + c.failed + c.awaited + c.stopped);
    EXPECT_DOUBLE_EQ(view["resiliencyScore"].get<double>(), c.score);
  }
}

TEST(RunViewTest, ZeroDurationHasEndedAtOnce) {
  // Looked at in its very first instant, when 0 ms have passed and 0 >= 0 already ends it.
  WorkflowRun run = MakeRun("demo-probe-failure", milliseconds(0));
  EXPECT_EQ(PhaseAt(run, kStart), "Completed_With_Probe_Failure");
  EXPECT_EQ(Percentages(RunView(run, Credentials{}, kStart)), (std::vector<json>{100, 50}));
  // A run that never ends does not end early either.
  EXPECT_EQ(PhaseAt(MakeRun("demo-never-ends", milliseconds(0)), kStart), "Running");
}

TEST(RunViewTest, HasEveryFieldTheDocumentSelects) {
  // The first look finds the run just started, the second 2000 ms past its end, so the view is
  // matched with and without chaosData.
  for (milliseconds at : {milliseconds(0), milliseconds(5000)}) {
    ordered_json data = {
        {"listWorkflowRun",
         {{"totalNoOfWorkflowRuns", 1},
          {"workflowRuns", {RunView(MakeRun("demo-complete"), Credentials{}, kStart + at)}}}}};
    Error e = testutil::MatchesSelection(testutil::ListWorkflowRunDocument(), data);
    EXPECT_FALSE(e) << e.text();
  }
}

TEST(RunViewTest, ReportsIdentifiersTimesAndTextMembers) {
  Credentials c{.api_key = "k", .account_id = "acc", .org_id = "org", .project_id = "proj"};
  // After 1234 ms the run is still going, so updatedAt follows the clock instead of the run's end.
  ordered_json view = RunView(MakeRun("demo-complete"), c, kStart + milliseconds(1234));
  EXPECT_EQ(view["identifiers"].dump(),
            R"({"orgIdentifier":"org","projectIdentifier":"proj","accountIdentifier":"acc"})");
  EXPECT_EQ(view["workflowID"], "demo-complete");
  EXPECT_EQ(view["workflowRunID"], "0123456789abcdef");
  EXPECT_EQ(view["createdAt"], "1700000000000");
  EXPECT_EQ(view["updatedAt"], "1700000001234");
  // Both chaos steps are listed though neither has finished: 1234 * 4 / 3000 gives 1 step done,
  // and that one is no chaos step.
  EXPECT_EQ(view["weightages"].dump(), R"([{"experimentName":"pod-delete","weightage":10},)"
                                       R"({"experimentName":"pod-cpu-hog","weightage":10}])");
  EXPECT_TRUE(view["executionData"].is_string());
  EXPECT_TRUE(json::parse(view["workflowManifest"].get<std::string>()).is_object());
  EXPECT_EQ(view.dump().find("\"k\""), std::string::npos);  // the key is nowhere
}

TEST(RunViewTest, StringPercentagesAreReportedAsGiven) {
  WorkflowRun run = MakeRun("demo-complete", milliseconds(0));
  run.workflow.steps[1].probe_success_percentage = "87.5";
  // Unequal weights tell the weighted mean from the plain one, which would be 93.75.
  run.workflow.steps[2].weightage = 30;
  ordered_json view = RunView(run, Credentials{}, kStart);
  EXPECT_EQ(Percentages(view), (std::vector<json>{"87.5", 100}));
  // (87.5 * 10 + 100 * 30) / 40 = 96.875, given to two decimals.
  EXPECT_DOUBLE_EQ(view["resiliencyScore"].get<double>(), 96.88);
  EXPECT_EQ(view["experimentsFailed"], 1);
}

}  // namespace
}  // namespace qel::sandbox
