#include "apis/validate-resilience-score/lib/validate-resilience-score.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/files.h"

namespace qel::validate {
namespace {

std::string Golden(const std::string& name) {
  return testutil::ReadGolden("apis/validate-resilience-score/lib/testdata/" + name).value_or("");
}

TEST(ValidateScriptsTest, MatchTheTemplatesToTheByte) {
  APIDetails d{.AccoundID = "acc1", .OrganizationID = "org1", .NotifyID = "n-1", .ApiKey = "key1",
               .ProjectID = "proj1", .WorkflowID = "w", .Delay = "not used", .Timeout = "-",
               .Server = "http://127.0.0.1:9/gateway/chaos/manager/api/query"};
  Expected<std::string> probe = ProbeScript(d);
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_EQ(*probe, Golden("probe.sh.golden"));
  Expected<std::string> full = GetResilienceScoreOutput(d);
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(*full, Golden("full-answer.sh.golden"));
}

TEST(CheckRunAnswerTest, OnlyARunWithExecutionDataCounts) {
  struct Case {
    std::string answer;
    bool ok;
  } cases[] = {
      {R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":"{\"nodes\":{}}"}]}}})",
       true},
      {"", false},
      {"<html></html>", false},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":[]}}})", false},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":""}]}}})", false},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":{"nodes":{}}}]}}})", false},
      {R"({"errors":[{"message":"unauthorized"}]})", false},
      {R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":"{\"nodes\":)", false},
  };
  for (const Case& c : cases) {
    Error err = CheckRunAnswer(c.answer);
    EXPECT_EQ(!err, c.ok) << c.answer;
    if (err) {
      EXPECT_EQ(err.text(), "the service's answer holds no run with execution data");
    }
  }
}

}  // namespace
}  // namespace qel::validate
