// The end of a gate, for one run and for a suite: annotations, reports, step outputs and the exit
// status, on GitHub Actions with real files.
#include "gate/ci-output.h"

#include <gtest/gtest.h>

#include "testing/fake-env.h"
#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

using Status = Outcome::Status;

Report RunOf(std::string workflow, std::string notify, Status status) {
  Report r{.workflow_id = std::move(workflow)};
  r.outcome.notify_id = std::move(notify);
  r.outcome.status = status;
  if (status == Status::kPassed || status == Status::kFailed) {
    r.outcome.run = RunState{.phase = status == Status::kPassed ? "Completed" : "Error"};
    r.outcome.verdict = Judge(*r.outcome.run, {});
  } else if (status == Status::kError) {
    r.outcome.error = "HTTP 500";
  }
  return r;
}

class CiOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-gate-output-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
    github_output_ = dir_->Join("output");
  }

  // The environment of a GitHub Actions step: GITHUB_OUTPUT only.
  Getenv Environment() {
    return [this](std::string_view name) -> std::optional<std::string> {
      if (name == "GITHUB_OUTPUT") return github_output_;
      return std::nullopt;
    };
  }

  // Finishes `suite` on GitHub Actions, writing the reports `paths` name; returns the status.
  int Finish(const SuiteReport& suite, const ReportPaths& paths) {
    CiOutput output("github", err_, clock_, Environment(), /*live=*/false);
    return output.Finish(suite, paths);
  }

  std::string Outputs() { return testutil::ReadFile(github_output_).value_or(""); }

  std::optional<testutil::TempDir> dir_;
  std::string github_output_;
  testutil::FakeClock clock_;
  StringOutput err_;
};

TEST_F(CiOutputTest, TheExitStatusIsTheSuites) {
  struct Case {
    std::string name;
    std::vector<Report> runs;
    int status;
    std::string told;  // the passed and status outputs
  } cases[] = {
      {"one run passed", {RunOf("a", "n-1", Status::kPassed)}, 0, "passed=true\nstatus=passed\n"},
      {"one run failed", {RunOf("a", "n-1", Status::kFailed)}, 1, "passed=false\nstatus=failed\n"},
      {"one run in error", {RunOf("a", "", Status::kError)}, 2, "passed=false\nstatus=error\n"},
      {"all passed",
       {RunOf("a", "n-1", Status::kPassed), RunOf("b", "n-2", Status::kPassed)},
       0,
       "passed=true\nstatus=passed\n"},
      {"a failure wins over an error",
       {RunOf("a", "", Status::kError), RunOf("b", "n-2", Status::kFailed),
        RunOf("c", "n-3", Status::kSkipped)},
       1,
       "passed=false\nstatus=failed\n"},
      {"an error beside passes",
       {RunOf("a", "n-1", Status::kPassed), RunOf("b", "", Status::kError)},
       2,
       "passed=false\nstatus=error\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testutil::WriteFile(github_output_, ""));
    EXPECT_EQ(Finish({.runs = c.runs}, {.json = dir_->Join("r.json")}), c.status) << c.name;
    EXPECT_NE(Outputs().find("\n" + c.told), std::string::npos) << c.name << "\n" << Outputs();
    EXPECT_EQ(Outputs().find("\nruns=") != std::string::npos, c.runs.size() > 1) << c.name;
  }
}

TEST_F(CiOutputTest, AReportNotWrittenMakesTheSuiteAnError) {
  struct Case {
    std::string name;
    std::vector<Report> runs;
  } cases[] = {
      {"one run that passed", {RunOf("a", "n-1", Status::kPassed)}},
      {"one run that failed", {RunOf("a", "n-1", Status::kFailed)}},
      {"a suite that passed",
       {RunOf("a", "n-1", Status::kPassed), RunOf("b", "n-2", Status::kPassed)}},
      {"a suite that failed",
       {RunOf("a", "n-1", Status::kFailed), RunOf("b", "n-2", Status::kPassed)}},
  };
  const std::string missing = dir_->Join("no/r.xml");
  for (const Case& c : cases) {
    ASSERT_TRUE(testutil::WriteFile(github_output_, ""));
    err_ = StringOutput();
    EXPECT_EQ(Finish({.runs = c.runs}, {.junit = missing}), 2) << c.name;
    const std::string why =
        "cannot write the report: open " + missing + ": no such file or directory";
    EXPECT_NE(err_.text().find("qel-gate: error: " + why + "\n"), std::string::npos)
        << c.name << "\n"
        << err_.text();
    EXPECT_NE(err_.text().find("::error title=qel-gate%3A error::" + why + "\n"), std::string::npos)
        << c.name << "\n"
        << err_.text();
    EXPECT_NE(Outputs().find("\npassed=false\nstatus=error\njunit-report=" + missing + "\n"),
              std::string::npos)
        << c.name << "\n"
        << Outputs();
    if (c.runs.size() > 1) {
      EXPECT_NE(Outputs().find("\nruns=a b\n"), std::string::npos) << c.name;
    } else {
      EXPECT_TRUE(Outputs().starts_with("notify-id=n-1\nworkflow-id=a\n")) << c.name;
    }
  }
}

TEST_F(CiOutputTest, StepOutputsNotWrittenMakeTheSuiteAnError) {
  github_output_ = dir_->Join("no/output");
  SuiteReport suite{
      .runs = {RunOf("a", "n-1", Status::kPassed), RunOf("b", "n-2", Status::kPassed)}};
  EXPECT_EQ(Finish(suite, {}), 2);
  EXPECT_NE(err_.text().find("qel-gate: error: cannot write the step outputs: open " +
                             github_output_ + ": no such file or directory\n"),
            std::string::npos)
      << err_.text();
}

TEST_F(CiOutputTest, ASuiteOfOneRunFinishesAsThatRun) {
  Report failed = RunOf("a", "n-1", Status::kFailed);
  const ReportPaths one{.junit = dir_->Join("one.xml"), .json = dir_->Join("one.json")};
  const ReportPaths suite{.junit = dir_->Join("suite.xml"), .json = dir_->Join("suite.json")};
  ASSERT_TRUE(testutil::WriteFile(github_output_, ""));
  StringOutput err_one, err_suite;
  CiOutput by_run("github", err_one, clock_, Environment(), false);
  EXPECT_EQ(by_run.Finish(failed, one), 1);
  const std::string outputs_one = Outputs();
  CiOutput by_suite("github", err_suite, clock_, Environment(), false);
  EXPECT_EQ(by_suite.Finish(OneRun(failed), suite), 1);
  EXPECT_EQ(err_suite.text(), err_one.text());
  EXPECT_EQ(testutil::ReadFile(suite.junit), testutil::ReadFile(one.junit));
  EXPECT_EQ(testutil::ReadFile(suite.json), testutil::ReadFile(one.json));
  const std::string outputs_suite = Outputs().substr(outputs_one.size());
  std::string expected = outputs_one;
  expected.replace(expected.find(one.junit), one.junit.size(), suite.junit);
  expected.replace(expected.find(one.json), one.json.size(), suite.json);
  EXPECT_EQ(outputs_suite, expected);
}

TEST_F(CiOutputTest, TheSuitesFold) {
  Getenv getenv = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  CiOutput github("github", err_, clock_, getenv, false);
  github.BeginSuite(3);
  github.progress().Failed("x");
  EXPECT_TRUE(err_.text().starts_with("::group::qel-gate: 3 runs\nqel-gate: version "))
      << err_.text();
  EXPECT_TRUE(err_.text().ends_with("\n::endgroup::\nqel-gate: error: x\n")) << err_.text();
  StringOutput plain_err;
  CiOutput plain("plain", plain_err, clock_, getenv, false);
  plain.BeginSuite(3);
  plain.progress().Failed("x");
  EXPECT_EQ(plain_err.text(), "qel-gate: error: x\n");
}

}  // namespace
}  // namespace qel::gate
