// The Azure Pipelines writer: its logging commands, written and read back as the agent reads
// them.
#include "gate/ci/azure.h"

#include <gtest/gtest.h>

#include "gate/ci/cis.h"
#include "testing/fake-env.h"
#include "testing/gate-records.h"

namespace qel::gate::ci {
namespace {

TEST(AzureEscapeTest, EachSpecialCharacterAsTheAgentReadsItBack) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"plain text: a, b", "plain text: a, b"},
      {"50%", "50%AZP25"},
      {"%0A stays text", "%AZP250A stays text"},  // '%' first, so no code can be forged
      {"a;b]c", "a;b]c"},                         // the message follows the command's "]"
      {"line\r\nbreak", "line%0D%0Abreak"},
  };
  for (const Case& c : cases) EXPECT_EQ(AzureEscape(c.text), c.want) << c.text;
}

// A suite of the runs `runs`, each judged with --min-probe 90 against the probes given.
SuiteReport Judged(const std::vector<std::pair<std::string, std::vector<double>>>& runs) {
  SuiteReport suite;
  for (const auto& [workflow, probes] : runs) {
    RunRecord r = NewRun({.WorkflowID = workflow}, /*followed=*/false, {.min_probe = 90});
    r.outcome.notify_id = "n-" + workflow;
    RunState state{.phase = "Completed", .resiliency_score = 80};
    for (std::size_t i = 0; i < probes.size(); ++i) {
      state.steps.push_back({.name = "s" + std::to_string(i), .probe = probes[i]});
    }
    r.outcome.verdict = Judge(state, r.bounds);
    r.outcome.status = r.outcome.verdict->passed ? Status::kPassed : Status::kFailed;
    r.outcome.run = std::move(state);
    suite.runs.push_back(std::move(r));
  }
  return suite;
}

class AzureWriterTest : public ::testing::Test {
 protected:
  std::unique_ptr<Writer> writer_ = AzureMake();
  StringOutput log_;
  testutil::FakeClock clock_;

 private:
  std::unique_ptr<Writer> AzureMake() {
    Expected<const CiKind*> azure =
        ChooseCi("azure", [](std::string_view) { return std::nullopt; });
    EXPECT_TRUE(azure);
    return (*azure)->make({.log = log_, .clock = clock_, .version = "9.9"});
  }
};

TEST_F(AzureWriterTest, TheAgentReadsStandardOutput) {
  Expected<const CiKind*> azure = ChooseCi("azure", [](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(azure);
  EXPECT_EQ((*azure)->stream, CiKind::Stream::kOut);
}

TEST_F(AzureWriterTest, ThePassIsFoldedAndGetsNoIssue) {
  const SuiteReport suite = Judged({{"w", {100}}});
  writer_->BeginProgress(suite);
  writer_->progress().Write("qel-gate: 0s: phase ##vso[task.complete]x\n");
  writer_->EndProgress();
  writer_->Annotate(suite, "the log");
  EXPECT_EQ(log_.text(),
            "##[group]qel-gate: workflow w\n"
            "qel-gate: version 9.9\n"
            "qel-gate: 0s: phase ##vso\xEF\xBF\xBDtask.complete]x\n"
            "##[endgroup]\n");
}

TEST_F(AzureWriterTest, ReasonsAreIssuesUnderTheCapOfTheWholeSuite) {
  const SuiteReport suite =
      Judged({{"a", std::vector<double>(6, 10)}, {"b", std::vector<double>(6, 10)}});
  writer_->Annotate(suite, "the JSON report");
  const std::string text = log_.text();
  std::size_t issues = 0;
  for (std::size_t at = 0;
       (at = text.find("##vso[task.logissue type=error]", at)) != std::string::npos; ++at) {
    ++issues;
  }
  EXPECT_EQ(issues, kMaxReasons + 1) << text;
  EXPECT_NE(text.find("##vso[task.logissue type=error]qel-gate: a: probe: s0: probe s0 succeeded "
                      "10%AZP25, below the bound of 90%AZP25\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(
      text.ends_with("##vso[task.logissue type=error]qel-gate: more reasons: 3 more "
                     "reasons are left out; the JSON report has them all\n"))
      << text;
}

TEST_F(AzureWriterTest, AWarnedDropIsAWarningIssue) {
  writer_->Annotate(
      testutil::Alone(testutil::Compared(70, testutil::BaselineOf(5, 95), 10, /*warn=*/true)),
      "the log");
  EXPECT_EQ(log_.text(),
            "##vso[task.logissue type=warning]qel-gate: regression: pod-delete: probe pod-delete "
            "succeeded 70%AZP25, 25 points below its baseline of 95%AZP25 (median of the last 5 "
            "passing runs), more than the 10 allowed\n");
}

TEST_F(AzureWriterTest, OutputsAreVariablesAndTheSummaryIsAttachedByItsAbsolutePath) {
  SuiteReport suite = Judged({{"w;x]", {100}}});
  ReportPaths paths;
  ASSERT_TRUE(paths.Set("summary", "out/s.md"));
  ASSERT_FALSE(writer_->WriteOutputs(suite, paths));
  const std::string text = log_.text();
  EXPECT_NE(text.find("##vso[task.setvariable variable=QEL_WORKFLOW_ID;isoutput=true]w;x]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("##vso[task.setvariable variable=QEL_STATUS;isoutput=true]passed\n"),
            std::string::npos);
  EXPECT_NE(
      text.find("##vso[task.setvariable variable=QEL_SUMMARY_REPORT;isoutput=true]out/s.md\n"),
      std::string::npos);
  const std::string upload = "##vso[task.uploadsummary]/";
  ASSERT_NE(text.find(upload), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("/out/s.md\n")) << text;

  // A summary that could not be written is not attached.
  std::size_t before_failed = log_.text().size();
  suite.write_failed = true;
  ASSERT_FALSE(writer_->WriteOutputs(suite, paths));
  EXPECT_EQ(log_.text().find("uploadsummary", before_failed), std::string::npos);
  suite.write_failed = false;

  // No --summary, no attachment.
  const std::size_t before = log_.text().size();
  ASSERT_FALSE(writer_->WriteOutputs(suite, ReportPaths()));
  EXPECT_EQ(log_.text().find("uploadsummary", before), std::string::npos);
}

}  // namespace
}  // namespace qel::gate::ci
