// qel-gate's rule for the service's answers and its texts; what the answers hold is read, and
// tested, in pkg/service.
#include "gate/answer.h"

#include <gtest/gtest.h>

namespace qel::gate {
namespace {

TEST(ReadListAnswerTest, NoRunYetAndBrokenAnswers) {
  auto none = ReadListAnswer(
      R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto run = ReadListAnswer(
      R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Running","executionData":{}}]}}})");
  ASSERT_TRUE(run && *run);
  EXPECT_EQ((*run)->phase, "Running");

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
