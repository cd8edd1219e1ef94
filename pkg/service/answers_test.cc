// The readers of the service's answers: what they find, which each program then judges by its own
// rule.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pkg/service/launch-answer.h"
#include "pkg/service/run-list.h"

namespace qel::service {
namespace {

using nlohmann::ordered_json;

// A ListWorkflowRun answer listing one run whose executionData is `execution` (as JSON text
// unless `as_object`).
std::string ListAnswer(ordered_json run_members, const ordered_json& execution,
                       bool as_object = false) {
  // In the text form the inner dump() makes a string and the ordered_json around it a JSON string
  // value, so the outer dump() below escapes it once more and a reader has to parse twice. A
  // run_members given as {} is null, and this subscript turns it into an object.
  run_members["executionData"] = as_object ? execution : ordered_json(execution.dump());
  // The run list is built with array() because a brace list around a single JSON value may be
  // taken as a copy of that value instead of a list of one.
  ordered_json answer = {
      {"data",
       {{"listWorkflowRun",
         {{"totalNoOfWorkflowRuns", 1}, {"workflowRuns", ordered_json::array({run_members})}}}}}};
  return answer.dump();
}

// Nodes in an order that is not the order of their keys, so that a sorted reader shows.
ordered_json Execution() {
  // Of the seven nodes, z-root and y-install have no chaosData and c-null has a null one, so four
  // count as steps. In the order given they are x-delete, b-latency, a-hog and d-bad; sorted by
  // key, a-hog would come first. The times are strings, as are two of the percentages, so the
  // reader's number parsing is exercised as well.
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
         {{"name", "bad-percentage"},
          {"startedAt", ""},
          {"finishedAt", "soon"},
          {"chaosData", {{"probeSuccessPercentage", "ninety"}}}}}}}};
}

// The same run is read twice, with executionData first as JSON text and then as an object.
// Everything expected is the same for both except the execution_data form itself.
TEST(ReadRunListTest, ReadsPhaseScoreAndChaosStepsInTheAnswersOrder) {
  for (bool as_object : {false, true}) {
    RunList list = ReadRunList(
        ListAnswer({{"phase", "Completed"}, {"resiliencyScore", 93.75}, {"workflowID", "wf-1"}},
                   Execution(), as_object));
    // This has to be an ASSERT: the lines below dereference list.first, which is undefined when it
    // is empty.
    ASSERT_TRUE(list.json && list.listed && list.first);
    const ListedRun& r = *list.first;
    EXPECT_EQ(r.phase, "Completed");
    EXPECT_EQ(r.workflow_id, "wf-1");
    EXPECT_EQ(r.resiliency_score, 93.75);
    // From the run's own times, "1012" - "1000", and not from the times of its steps.
    EXPECT_EQ(r.seconds, 12);
    EXPECT_EQ(r.execution_data, as_object ? ExecutionData::kObject : ExecutionData::kText);
    EXPECT_TRUE(r.nodes);
    // The size is asserted before steps is indexed, since steps[3] on a shorter vector would read
    // out of bounds.
    ASSERT_EQ(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[0].name, "pod-delete");
    EXPECT_EQ(r.steps[0].probe, 100);
    // 1004 - 1001, both sent as strings.
    EXPECT_EQ(r.steps[0].seconds, 3);
    EXPECT_EQ(r.steps[0].started_at, 1001);  // text holding a number, as the service sends it
    EXPECT_EQ(r.steps[0].finished_at, 1004);
    EXPECT_EQ(r.steps[1].name, "pod-network-latency");
    EXPECT_EQ(r.steps[1].probe, 87.5);  // a string holding a number
    // This node has neither time, and a duration needs both; the result is no value rather than 0.
    EXPECT_EQ(r.steps[1].seconds, std::nullopt);
    EXPECT_EQ(r.steps[2].name, "pod-cpu-hog");
    EXPECT_EQ(r.steps[2].probe, std::nullopt);  // no percentage yet
    EXPECT_EQ(r.steps[3].name, "bad-percentage");
    EXPECT_EQ(r.steps[3].probe, std::nullopt);
    EXPECT_EQ(r.steps[3].started_at, std::nullopt);   // empty
    EXPECT_EQ(r.steps[3].finished_at, std::nullopt);  // not a number
    EXPECT_EQ(r.steps[1].started_at, std::nullopt);   // missing
  }
}

// Each row bends one part of a run and expects the rest to be read as usual: a wrong type empties
// its own field and never drops the run. With the score sent as "50", for example, the score is
// still 50 and the four steps are still there.
TEST(ReadRunListTest, OddRunsStillRead) {
  // execution_data tells the JSON type the member arrived in, so text that is empty or doesn't
  // parse is still kText. nodes tells whether a "nodes" member was found, whatever its type: the
  // list {1, 2} gives nodes true and no steps. object is false just for the run that is a bare
  // string, where each lookup comes back as missing.
  struct Case {
    std::string name, answer, phase;
    std::optional<double> score;
    size_t steps;
    ExecutionData execution_data;
    bool nodes, object;
  } cases[] = {
      {"score as a string",
       ListAnswer({{"phase", "Running"}, {"resiliencyScore", "50"}}, Execution()), "Running", 50, 4,
       ExecutionData::kText, true, true},
      {"no phase, null score", ListAnswer({{"resiliencyScore", nullptr}}, Execution()), "",
       std::nullopt, 4, ExecutionData::kText, true, true},
      {"phase not a string", ListAnswer({{"phase", 3}}, Execution()), "", std::nullopt, 4,
       ExecutionData::kText, true, true},
      {"phase as sent, blanks and all", ListAnswer({{"phase", " Completed\n"}}, Execution()),
       " Completed\n", std::nullopt, 4, ExecutionData::kText, true, true},
      {"executionData not JSON",
       R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Completed","executionData":"{"}]}}})",
       "Completed", std::nullopt, 0, ExecutionData::kText, false, true},
      {"executionData empty text",
       R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":""}]}}})", "", std::nullopt,
       0, ExecutionData::kText, false, true},
      {"executionData text of JSON without nodes",
       ListAnswer({{"phase", "Completed"}}, {{"startedAt", 1}}), "Completed", std::nullopt, 0,
       ExecutionData::kText, false, true},
      {"nodes not an object", ListAnswer({{"phase", "Completed"}}, {{"nodes", {1, 2}}}),
       "Completed", std::nullopt, 0, ExecutionData::kText, true, true},
      {"nodes empty, as an object", ListAnswer({}, {{"nodes", ordered_json::object()}}, true), "",
       std::nullopt, 0, ExecutionData::kObject, true, true},
      {"no executionData", R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Error"}]}}})",
       "Error", std::nullopt, 0, ExecutionData::kMissing, false, true},
      {"executionData null",
       R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":null}]}}})", "",
       std::nullopt, 0, ExecutionData::kMissing, false, true},
      {"executionData a number",
       R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":7}]}}})", "", std::nullopt,
       0, ExecutionData::kOther, false, true},
      {"run not an object", R"({"data":{"listWorkflowRun":{"workflowRuns":["Completed"]}}})", "",
       std::nullopt, 0, ExecutionData::kMissing, false, false},
  };
  for (const Case& c : cases) {
    RunList list = ReadRunList(c.answer);
    // Even the run that is no object must fill list.first, because it is the first element of the
    // list. The row's name is streamed so that a failure tells which case broke.
    ASSERT_TRUE(list.json && list.listed && list.first) << c.name;
    const ListedRun& r = *list.first;
    EXPECT_EQ(r.phase, c.phase) << c.name;
    EXPECT_EQ(r.resiliency_score, c.score) << c.name;
    EXPECT_EQ(r.steps.size(), c.steps) << c.name;
    EXPECT_EQ(r.execution_data, c.execution_data) << c.name;
    EXPECT_EQ(r.nodes, c.nodes) << c.name;
    EXPECT_EQ(r.object, c.object) << c.name;
  }
}

// None of these answers gives a run, but json and listed tell apart why. An empty array is a
// proper list with nothing in it (true, true); valid JSON without the array gives true, false;
// text that is empty, cut short or HTML gives false, false.
TEST(ReadRunListTest, AnswersWithoutARun) {
  // error_message comes from errors[0] alone: where the first message is the number 7, the string
  // in the second entry is not used instead. An entry that is a bare string has no "message"
  // member and gives none either.
  struct Case {
    std::string answer;
    bool json, listed;
    std::optional<std::string> error_message;
  } cases[] = {
      {R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})", true, true,
       std::nullopt},
      {"", false, false, std::nullopt},
      {"<html>502</html>", false, false, std::nullopt},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Compl)", false, false,
       std::nullopt},
      {R"({"errors":[{"message":"unknown project"}],"data":null})", true, false, "unknown project"},
      {R"({"errors":[{"message":7},{"message":"second"}]})", true, false, std::nullopt},
      {R"({"errors":["unknown project"]})", true, false, std::nullopt},
      {R"({"data":{"listWorkflowRun":null}})", true, false, std::nullopt},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":{}}}})", true, false, std::nullopt},
      {"[]", true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    RunList list = ReadRunList(c.answer);
    EXPECT_EQ(list.json, c.json) << c.answer;
    EXPECT_EQ(list.listed, c.listed) << c.answer;
    EXPECT_EQ(list.error_message, c.error_message) << c.answer;
    EXPECT_FALSE(list.first) << c.answer;
  }
}

// The three texts are found independently, so one answer can give both error_message and message,
// and a missing one doesn't affect the others. An empty or numeric notifyID counts as no id. Where
// "data" is an array, the id inside it is not found, because lookups don't go into arrays.
TEST(ReadLaunchAnswerTest, ReportsTheNotifyIdAndTheMessages) {
  // In the answers, which are raw strings, \n is a JSON escape of two characters; in the expected
  // message it is a real newline, so that row also checks unescaping. The answer cut short lacks
  // its last closing brace: the id in it is complete, yet nothing is reported, since the text is
  // not one JSON value.
  struct Case {
    std::string answer;
    bool json;
    std::optional<std::string> notify_id, error_message, message;
  } cases[] = {
      {R"({"data":{"runChaosExperiment":{"notifyID":"n-1"}}})", true, "n-1", {}, {}},
      {R"({"data":{"runChaosExperiment":{"notifyID":""}}})", true, {}, {}, {}},
      {R"({"data":{"runChaosExperiment":{"notifyID":7}}})", true, {}, {}, {}},
      {R"({"data":{"runChaosExperiment":null}})", true, {}, {}, {}},
      {R"({"data":[{"runChaosExperiment":{"notifyID":"n-1"}}]})", true, {}, {}, {}},
      {R"({"data":null,"errors":[{"message":"workflow\nnot found"}]})",
       true,
       {},
       "workflow\nnot found",
       {}},
      {R"({"message":"invalid api key"})", true, {}, {}, "invalid api key"},
      {R"({"errors":[{"code":1}],"message":"both"})", true, {}, {}, "both"},
      {R"({"errors":[{"message":"first"}],"message":"both"})", true, {}, "first", "both"},
      // A member given twice: the last one counts.
      {R"({"data":{"runChaosExperiment":{"notifyID":"a","notifyID":"b"}}})", true, "b", {}, {}},
      {"[1,2]", true, {}, {}, {}},
      {"internal server error\n", false, {}, {}, {}},
      {R"({"data":{"runChaosExperiment":{"notifyID":"7f3a"}})", false, {}, {}, {}},  // cut short
      {"", false, {}, {}, {}},
  };
  // The whole answer is streamed as the label, as these rows have no name.
  for (const Case& c : cases) {
    LaunchAnswer a = ReadLaunchAnswer(c.answer);
    EXPECT_EQ(a.json, c.json) << c.answer;
    EXPECT_EQ(a.notify_id, c.notify_id) << c.answer;
    EXPECT_EQ(a.error_message, c.error_message) << c.answer;
    EXPECT_EQ(a.message, c.message) << c.answer;
  }
}

}  // namespace
}  // namespace qel::service
