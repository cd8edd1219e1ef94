// The end of a gate, for one run and for a suite: annotations, reports, step outputs and the exit
// status, on GitHub Actions with real files.
#include "gate/ci-output.h"

#include <gtest/gtest.h>

#include "gate/ci/github.h"
#include "gate/report/json.h"
#include "gate/report/junit.h"
#include "testing/fake-env.h"
#include "testing/files.h"
#include "testing/gate-records.h"
#include "testing/temp-dir-test.h"

namespace qel::gate {
namespace {

using testutil::Alone;
using testutil::Paths;
using testutil::Started;

// A run of `workflow` (run `notify`) that ended in `status`.
RunRecord RunOf(std::string workflow, std::string notify, Status status) {
  switch (status) {
    case Status::kPassed:
      return testutil::Judged(std::move(workflow), std::move(notify), {.phase = "Completed"});
    case Status::kFailed:
      return testutil::Judged(std::move(workflow), std::move(notify), {.phase = "Error"});
    case Status::kError:
      return testutil::Errored(std::move(workflow), "HTTP 500");
    case Status::kSkipped:
      break;
  }
  return testutil::Skipped(std::move(workflow), std::move(notify));
}

class CiOutputTest : public testutil::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    github_output_ = dir_->Join("output");
  }

  // The environment of a GitHub Actions step: GITHUB_OUTPUT only.
  Env Environment() {
    fake_.vars = {{"GITHUB_OUTPUT", github_output_}};
    return fake_.env();
  }

  // Finishes `suite` on GitHub Actions, writing the reports `paths` name; returns the status.
  int Finish(const SuiteReport& suite, const ReportPaths& paths) {
    const Env env = Environment();
    CiOutput output("github", env, {});
    return output.Finish(suite, paths);
  }

  std::string Outputs() { return testutil::ReadFile(github_output_).value_or(""); }

  std::string github_output_;
  testutil::FakeEnv fake_;
  StringOutput& err_ = fake_.err;
};

TEST_F(CiOutputTest, TheExitStatusIsTheSuites) {
  struct Case {
    std::string name;
    std::vector<RunRecord> runs;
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
    EXPECT_EQ(Finish({.runs = c.runs}, Paths({{"json", dir_->Join("r.json")}})), c.status)
        << c.name;
    EXPECT_NE(Outputs().find("\n" + c.told), std::string::npos) << c.name << "\n" << Outputs();
    EXPECT_EQ(Outputs().find("\nruns=") != std::string::npos, c.runs.size() > 1) << c.name;
  }
}

TEST_F(CiOutputTest, AReportNotWrittenMakesTheSuiteAnError) {
  struct Case {
    std::string name;
    std::vector<RunRecord> runs;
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
    EXPECT_EQ(Finish({.runs = c.runs}, Paths({{"junit", missing}})), 2) << c.name;
    const std::string why =
        "cannot write the report: open " + missing + ": no such file or directory";
    EXPECT_NE(err_.text().find("qel-gate: error: " + why + "\n"), std::string::npos)
        << c.name << "\n"
        << err_.text();
    EXPECT_NE(err_.text().find("::error title=qel-gate%3A error::" + why + "\n"), std::string::npos)
        << c.name << "\n"
        << err_.text();
    EXPECT_NE(Outputs().find("\npassed=false\nstatus=error\nregressions=\njunit-report=" + missing +
                             "\n"),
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
  const SuiteReport failed = Alone(RunOf("a", "n-1", Status::kFailed));
  const ReportPaths paths =
      Paths({{"junit", dir_->Join("one.xml")}, {"json", dir_->Join("one.json")}});
  ASSERT_TRUE(testutil::WriteFile(github_output_, "earlier=1\n"));
  EXPECT_EQ(Finish(failed, paths), 1);
  // Its failed check annotated under its own title, its reports and its own step outputs.
  EXPECT_EQ(err_.text(),
            "::error title=qel-gate%3A phase::the run ended in phase Error, expected Completed\n");
  EXPECT_EQ(testutil::ReadFile(paths.Of("junit")), JunitReport(failed));
  EXPECT_EQ(testutil::ReadFile(paths.Of("json")), JsonReport(failed));
  EXPECT_EQ(Outputs(), "earlier=1\n" + ci::StepOutputLines(failed, paths));
  EXPECT_TRUE(Outputs().starts_with("earlier=1\nnotify-id=n-1\nworkflow-id=a\nphase=Error\n"))
      << Outputs();
}

TEST_F(CiOutputTest, TheSuitesFold) {
  fake_.vars.clear();
  const Env env = fake_.env();
  const SuiteReport three = {.runs = {Started("a"), Started("b"), Started("c")}};
  CiOutput github("github", env, {});
  github.Begin(three);
  github.progress().Failed("x");
  EXPECT_TRUE(err_.text().starts_with("::group::qel-gate: 3 runs\nqel-gate: version "))
      << err_.text();
  EXPECT_TRUE(err_.text().ends_with("\n::endgroup::\nqel-gate: error: x\n")) << err_.text();
  err_ = StringOutput();
  CiOutput plain("plain", env, {});
  plain.Begin(three);
  plain.progress().Failed("x");
  EXPECT_EQ(err_.text(), "qel-gate: error: x\n");
}

// The live status line is drawn only on a terminal, and the terminal that counts is the log's:
// standard output on Azure Pipelines, standard error elsewhere.
TEST_F(CiOutputTest, TheLogsStreamDecidesWhetherTheLineIsLive) {
  const Env env = fake_.env();
  struct Case {
    std::string ci;
    CiOutput::Live live;
    bool want;
  } cases[] = {
      {"github", {.err = true, .out = false}, true}, {"github", {.err = false, .out = true}, false},
      {"azure", {.err = true, .out = false}, false}, {"azure", {.err = false, .out = true}, true},
      {"plain", {.err = true, .out = true}, true},
  };
  for (const Case& c : cases) {
    CiOutput output(c.ci, env, c.live);
    EXPECT_EQ(output.progress().live(), c.want) << c.ci;
  }
}

}  // namespace
}  // namespace qel::gate
