// --dry-run through the built qel-gate beside qel-sandbox: every input checked, the plan told,
// and nothing sent or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gate/ci/cis.h"
#include "gate/history.h"
#include "testing/files.h"
#include "testing/gate-e2e.h"

namespace qel::gate {
namespace {

// What a folder holds, recursively: each entry's path with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(
    const std::string& dir) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> all;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    all[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
  }
  return all;
}

class DryRunTest : public GateE2ETest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A history of two earlier runs, which a dry run reads and leaves as it was.
    std::string lines;
    for (int minute : {1, 2}) {
      lines += HistoryLine({.time = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) +
                                    std::chrono::minutes(minute),
                            .server = ServerOf(sandbox_->url()),
                            .account_id = "sandbox-account",
                            .project_id = "sandbox-project",
                            .workflow_id = "demo-complete",
                            .notify_id = "n-" + std::to_string(minute),
                            .phase = "Completed",
                            .passed = true,
                            .resiliency_score = 100,
                            .gate_version = "0.1.0"});
    }
    ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), lines));
    ASSERT_TRUE(fs::create_directory(Path("reports")));
  }

  // The environment of a CI job: its step outputs and step summary named in the folder.
  std::vector<std::pair<std::string, std::string>> CiEnv() const {
    return With(Env(),
                {{"GITHUB_OUTPUT", Path("output.txt")}, {"GITHUB_STEP_SUMMARY", Path("step.md")}});
  }

  // Runs a dry run and checks what every dry run keeps to: no request reached the sandbox, and
  // the folder (the reports' folder and the history among it) is as it was.
  testutil::RunOutput DryRun(std::vector<std::string> args,
                             std::vector<std::pair<std::string, std::string>> env = {}) {
    const auto before = Snapshot(sandbox_->dir().path());
    args.push_back("--dry-run");
    testutil::RunOutput r = Gate(std::move(args), env.empty() ? CiEnv() : std::move(env));
    EXPECT_TRUE(sandbox_->log_lines().empty()) << sandbox_->log_lines().front().dump();
    EXPECT_EQ(Snapshot(sandbox_->dir().path()), before) << "a dry run changed its folder";
    EXPECT_EQ((r.out + r.err).find(kKey), std::string::npos) << r.out << r.err;
    return r;
  }

  // The plan with what changes from one sandbox to the next masked.
  std::string Masked(std::string text) const {
    const std::string dir = sandbox_->dir().path();
    for (size_t at; (at = text.find(dir)) != std::string::npos;)
      text.replace(at, dir.size(), "DIR");
    return std::regex_replace(text, std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
  }

  // `env` with the variables of `more` set, or replaced.
  static std::vector<std::pair<std::string, std::string>> With(
      std::vector<std::pair<std::string, std::string>> env,
      const std::vector<std::pair<std::string, std::string>>& more) {
    for (const auto& [name, value] : more) {
      std::erase_if(env, [&](const auto& v) { return v.first == name; });
      env.emplace_back(name, value);
    }
    return env;
  }

  // Every report, the history and a bound of each kind.
  std::vector<std::string> Everything() const {
    std::vector<std::string> args = Target();
    args.insert(args.end(), {"--workflow-id",
                             "demo-complete",
                             "--workflow-id",
                             "demo-probe-failure",
                             "--notify-id",
                             "a1b2c3",
                             "--min-probe",
                             "90",
                             "--min-score",
                             "80",
                             "--delay",
                             "2",
                             "--jitter",
                             "10",
                             "--timeout",
                             "600",
                             "--fail-fast",
                             "--history",
                             "history.jsonl",
                             "--max-drop",
                             "5",
                             "--junit",
                             "reports/qel.xml",
                             "--json",
                             "reports/qel.json",
                             "--dotenv",
                             "reports/qel.env",
                             "--html",
                             "reports/qel.html"});
    return args;
  }
};

// The plan of a suite of two runs launched and one followed, to the byte; in every CI the same
// plan on standard output, and nothing else written: no fold, annotation or command of a CI.
// QEL_WRITE_GOLDEN=1 records the golden (of GitHub Actions) instead.
TEST_F(DryRunTest, ThePlanOfASuite) {
  const std::string golden = "gate/testdata/dry-run/suite-plan.txt";
  for (const char* ci : {"github", "gitlab", "azure", "plain"}) {
    std::vector<std::string> args = Everything();
    args.insert(args.end(), {"--ci", ci});
    testutil::RunOutput r = DryRun(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << ci;
    const std::string plan = Masked(r.out);
    if (std::getenv("QEL_WRITE_GOLDEN") != nullptr) {
      if (std::string(ci) != "github") continue;
      const fs::path path = fs::path(QEL_SOURCE_DIR) / golden;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << plan;
      continue;
    }
    const std::string want = testutil::ReadGolden(golden).value_or("<no golden file>");
    if (std::string(ci) == "github") {
      EXPECT_EQ(plan, want);
      continue;
    }
    // The last line names the CI.
    const auto kind = std::ranges::find(ci::CiKinds(), std::string_view(ci), &ci::CiKind::name);
    ASSERT_NE(kind, ci::CiKinds().end()) << ci;
    EXPECT_EQ(plan, want.substr(0, want.rfind("CI: ")) + "CI: " + ci + " (" +
                        std::string(kind->title) + ")\n");
  }
}

// Without --summary, the step summary the CI names is the one report of the plan, appended to.
TEST_F(DryRunTest, TheStepSummaryOfTheCi) {
  std::vector<std::string> args = Launch("demo-complete");
  testutil::RunOutput r = DryRun(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\nReports:\n  $GITHUB_STEP_SUMMARY " + Path("step.md") +
                       " (appended to)\nHistory: none\n"),
            std::string::npos)
      << r.out;
}

// Any input a gate would refuse ends a dry run as it ends the gate, with status 2 and one line;
// but not even the report of that error is written.
TEST_F(DryRunTest, BadInputEndsItWithStatusTwo) {
  const struct {
    std::vector<std::string> flags;
    std::string error;
    std::vector<std::pair<std::string, std::string>> env{};
  } cases[] = {
      {{"--delay", "0"}, "--delay must be a whole number of seconds"},
      {{"--min-probe", "101"}, "--min-probe must be a percentage"},
      {{"--json", "missing/r.json"}, "cannot write the report: --json missing/r.json"},
      {{"--history", "missing/h.jsonl"}, "cannot use the history: --history missing/h.jsonl"},
      {{"--max-drop", "5"}, "--max-drop needs --history FILE"},
      {{"--config", "no-such.json"}, "no-such.json"},
      {{"--ci", "jenkins"}, "--ci must be auto, github, gitlab, azure or plain"},
      {{"--notify-id", " "}, "--notify-id is blank"},
      {{}, "no API key", {{"QEL_API_KEY", ""}}},
      {{}, "curl is needed to reach the service", {{"PATH", "/nonexistent"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = Launch("demo-complete", {"--junit", "reports/qel.xml"});
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    testutil::RunOutput r = DryRun(args, With(CiEnv(), c.env));
    EXPECT_EQ(r.exit_code, 2) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    EXPECT_TRUE(r.err.starts_with("qel-gate: error: ")) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.error << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Ids and paths from outside, in the plan on a CI's stream, become no command of that CI.
TEST_F(DryRunTest, OutsideTextInThePlanIsNoCommand) {
  const std::string hostile = "x\n::error::y ##[add-mask]z ##vso[task.complete result=Failed]";
  for (const char* ci : {"github", "azure"}) {
    std::vector<std::string> args = Target();
    args.insert(args.end(), {"--workflow-id", "##vso[task.setvariable variable=a]b", "--notify-id",
                             "##[warning]w", "--json", "reports/" + hostile, "--ci", ci});
    testutil::RunOutput r = DryRun(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("##["), std::string::npos) << r.out;
    if (std::string(ci) == "azure") {
      EXPECT_EQ(r.out.find("##vso["), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find("\n::"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  --json reports/x\xEF\xBF\xBD::error::y ##\xEF\xBF\xBD"
                         "add-mask]z"),
              std::string::npos)
        << r.out;
  }
}

// The endpoint is told by its scheme, host and port: a user and password in it, or a key in its
// query, are not.
TEST_F(DryRunTest, TheEndpointShowsNoCredentials) {
  std::vector<std::string> args = Launch("demo-complete");
  const std::string origin = sandbox_->origin();
  args.insert(args.end(), {"--server", "http://me:pa55w0rd@" + origin.substr(7) +
                                           "/gateway/chaos/manager/api/query?token=t0k3n"});
  testutil::RunOutput r = DryRun(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("endpoint: " + origin + ", account sandbox-account"), std::string::npos)
      << r.out;
  for (const char* secret : {"me:", "pa55w0rd", "t0k3n", "gateway"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
  }
}

}  // namespace
}  // namespace qel::gate
