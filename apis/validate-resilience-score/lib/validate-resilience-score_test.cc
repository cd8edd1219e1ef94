/*
 * Tests the validate operation without a service: the scripts against golden files, the answer
 * check against fixed texts, and the whole flow with prepared results in place of the two script
 * runs. In the flow test the fake environment supplies TMPDIR and records each call with the text
 * of its script. That record lets the test inspect the full-answer script after the operation has
 * removed it.
 */
#include "apis/validate-resilience-score/lib/validate-resilience-score.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/fake-env.h"
#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::validate {
namespace {

std::string Golden(const std::string& name) {
  // A missing golden file reads as an empty string, so the comparison fails instead of being
  // skipped.
  return testutil::ReadGolden("apis/validate-resilience-score/lib/testdata/" + name).value_or("");
}

TEST(ValidateScriptsTest, MatchTheTemplatesToTheByte) {
  APIDetails d{.AccoundID = "acc1", .OrganizationID = "org1", .NotifyID = "n-1", .ApiKey = "key1",
               .ProjectID = "proj1", .WorkflowID = "w", .Delay = "not used", .Timeout = "-",
               .Server = "http://127.0.0.1:9/gateway/chaos/manager/api/query"};
  Expected<std::string> probe = ProbeScript(d);
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_EQ(*probe, Golden("probe.sh.golden"));
  // ProbeScript is this same request with the jq pipeline added, so a change to the shared request
  // alters both golden files.
  Expected<std::string> full = GetResilienceScoreOutput(d);
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(*full, Golden("full-answer.sh.golden"));
}

TEST(CheckRunAnswerTest, OnlyARunWithExecutionDataCounts) {
  // Only the first answer meets every condition; its nodes object is empty, since the member has
  // to exist but needs no steps. The others each miss something: no run at all, empty execution
  // data, an object where JSON text is due, or an answer cut short.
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

// The full-answer script, which holds the key, goes to a private file in the folder that the
// environment's TMPDIR names (/tmp without one), and is gone once it has run.
TEST(ValidateTest, FullAnswerScriptIsPrivateInTmpdirAndRemoved) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create("qel-validate-unit-");
  ASSERT_TRUE(dir) << dir.error().text();
  // This execution data has no nodes, so CheckRunAnswer would refuse it. It passes here because
  // the probe prints 100, and the check runs only when there are no percentages.
  const std::string answer =
      R"({"data":{"listWorkflowRun":{"workflowRuns":[{"executionData":"{}"}]}}})";
  struct Case {
    std::optional<std::string> tmpdir;
    std::string folder;
  } cases[] = {{dir->Join("tmp"), dir->Join("tmp")}, {"", "/tmp"}, {std::nullopt, "/tmp"}};
  // mkstemp doesn't create folders, so this one must exist before the first case.
  std::filesystem::create_directory(dir->Join("tmp"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
    testutil::FakeEnv f;
    if (c.tmpdir) f.vars["TMPDIR"] = *c.tmpdir;
    // Played in call order: the probe script first, then the full-answer script, which runs
    // because Output is set.
    f.spawner.Play({testutil::Ok("100\n"), testutil::Ok(answer)});
    APIDetails d{.AccoundID = "acc1",
                 .NotifyID = "n-1",
                 .ApiKey = "key1",
                 .ProjectID = "proj1",
                 .WorkflowID = "w",
                 .FileName = dir->Join("probe.sh"),
                 .Output = dir->Join("run.json"),
                 .Server = "http://127.0.0.1:9/q"};
    Error err = ValidateResilienceScore(d, f.env());
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(f.out.text(), "100\n");
    ASSERT_EQ(f.spawner.calls().size(), 2u);
    const std::string full = f.spawner.calls()[1].command.argv.back();
    EXPECT_TRUE(full.starts_with(c.folder + "/qel-answer-")) << full;
    // Looks at the text recorded when the script was run, as the file itself is gone by now.
    EXPECT_NE(f.spawner.calls()[1].script.find("x-api-key: key1"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(full));
    EXPECT_EQ(testutil::ReadFile(dir->Join("run.json")).value_or(""), answer);
  }
}

}  // namespace
}  // namespace qel::validate
