#include "gate/answer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qel::gate {
namespace {

using nlohmann::ordered_json;

// A ListWorkflowRun answer listing one run whose executionData is `execution` (as JSON text
// unless `as_object`).
std::string ListAnswer(ordered_json run_members, const ordered_json& execution,
                       bool as_object = false) {
  run_members["executionData"] = as_object ? execution : ordered_json(execution.dump());
  ordered_json answer = {
      {"data",
       {{"listWorkflowRun",
         {{"totalNoOfWorkflowRuns", 1}, {"workflowRuns", ordered_json::array({run_members})}}}}}};
  return answer.dump();
}

// Nodes in an order that is not the order of their keys, so that a sorted reader shows.
ordered_json Execution() {
  return {
      {"startedAt", "1000"},
      {"finishedAt", "1012"},
      {"nodes",
       {{"z-root", {{"name", "wf"}, {"phase", "Succeeded"}}},
        {"y-install", {{"name", "install-chaos-faults"}}},
        {"x-delete",
         {{"name", "pod-delete"},
          {"startedAt", "1001"},
          {"finishedAt", "1004"},
          {"chaosData", {{"probeSuccessPercentage", 100}}}}},
        {"b-latency",
         {{"name", "pod-network-latency"}, {"chaosData", {{"probeSuccessPercentage", "87.5"}}}}},
        {"a-hog", {{"name", "pod-cpu-hog"}, {"chaosData", {{"experimentStatus", "Running"}}}}},
        {"c-null", {{"name", "not-chaos"}, {"chaosData", nullptr}}},
        {"d-bad",
         {{"name", "bad-percentage"}, {"chaosData", {{"probeSuccessPercentage", "ninety"}}}}}}}};
}

TEST(ReadListAnswerTest, ReadsPhaseScoreAndChaosStepsInTheAnswersOrder) {
  for (bool as_object : {false, true}) {
    auto run = ReadListAnswer(
        ListAnswer({{"phase", "Completed"}, {"resiliencyScore", 93.75}}, Execution(), as_object));
    ASSERT_TRUE(run) << run.error().text();
    ASSERT_TRUE(*run);
    const RunState& r = **run;
    EXPECT_EQ(r.phase, "Completed");
    EXPECT_EQ(r.resiliency_score, 93.75);
    EXPECT_EQ(r.seconds, 12);
    ASSERT_EQ(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[0].name, "pod-delete");
    EXPECT_EQ(r.steps[0].probe, 100);
    EXPECT_EQ(r.steps[0].seconds, 3);
    EXPECT_EQ(r.steps[1].name, "pod-network-latency");
    EXPECT_EQ(r.steps[1].probe, 87.5);  // a string holding a number
    EXPECT_EQ(r.steps[1].seconds, std::nullopt);
    EXPECT_EQ(r.steps[2].name, "pod-cpu-hog");
    EXPECT_EQ(r.steps[2].probe, std::nullopt);  // no percentage yet
    EXPECT_EQ(r.steps[3].name, "bad-percentage");
    EXPECT_EQ(r.steps[3].probe, std::nullopt);
  }
}

TEST(ReadListAnswerTest, OddRunsStillRead) {
  struct Case {
    std::string name, answer, phase;
    std::optional<double> score;
    size_t steps;
  } cases[] = {
      {"score as a string",
       ListAnswer({{"phase", "Running"}, {"resiliencyScore", "50"}}, Execution()), "Running", 50,
       4},
      {"no phase, null score", ListAnswer({{"resiliencyScore", nullptr}}, Execution()), "",
       std::nullopt, 4},
      {"phase not a string", ListAnswer({{"phase", 3}}, Execution()), "", std::nullopt, 4},
      {"executionData not JSON",
       R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Completed","executionData":"{"}]}}})",
       "Completed", std::nullopt, 0},
      {"nodes not an object", ListAnswer({{"phase", "Completed"}}, {{"nodes", {1, 2}}}),
       "Completed", std::nullopt, 0},
      {"no executionData", R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Error"}]}}})",
       "Error", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto run = ReadListAnswer(c.answer);
    ASSERT_TRUE(run && *run) << c.name;
    EXPECT_EQ((*run)->phase, c.phase) << c.name;
    EXPECT_EQ((*run)->resiliency_score, c.score) << c.name;
    EXPECT_EQ((*run)->steps.size(), c.steps) << c.name;
  }
}

TEST(ReadListAnswerTest, NoRunYetAndBrokenAnswers) {
  auto none = ReadListAnswer(
      R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  struct Case {
    std::string answer, error;
  } cases[] = {
      {"", "the answer is not JSON"},
      {"<html>502</html>", "the answer is not JSON"},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Compl)", "the answer is not JSON"},
      {R"({"errors":[{"message":"unknown project"}],"data":null})",
       "the service said: unknown project"},
      {R"({"data":{"listWorkflowRun":null}})", "the answer holds no run list"},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":{}}}})", "the answer holds no run list"},
      {"[]", "the answer holds no run list"},
  };
  for (const Case& c : cases) {
    auto run = ReadListAnswer(c.answer);
    ASSERT_FALSE(run) << c.answer;
    EXPECT_EQ(run.error().text(), c.error) << c.answer;
  }
}

TEST(ReadLaunchAnswerTest, NotifyIdOrWhyThereIsNone) {
  struct Case {
    std::string answer, notify, error;
  } cases[] = {
      {R"({"data":{"runChaosExperiment":{"notifyID":"n-1"}}})", "n-1", ""},
      {R"({"data":{"runChaosExperiment":{"notifyID":""}}})", "", "the answer names no run"},
      {R"({"data":{"runChaosExperiment":null}})", "", "the answer names no run"},
      {R"({"data":{"runChaosExperiment":{"notifyID":7}}})", "", "the answer names no run"},
      {R"({"errors":[{"message":"workflow \"x\" not found"}]})", "",
       "the service said: workflow \"x\" not found"},
      {"internal server error\n", "", "the answer is not JSON"},
  };
  for (const Case& c : cases) {
    auto notify = ReadLaunchAnswer(c.answer);
    EXPECT_EQ(notify.value_or(""), c.notify) << c.answer;
    EXPECT_EQ(notify ? "" : notify.error().text(), c.error) << c.answer;
  }
}

}  // namespace
}  // namespace qel::gate
