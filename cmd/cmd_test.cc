// qel-cli as users run it: the built binary, its standard streams and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pkg/build/build-settings.h"
#include "testing/subprocess.h"
#include "testing/runs.h"
#include "testing/temp-dir.h"
#include "testing/files.h"

namespace qel::cmd {
namespace {

namespace fs = std::filesystem;
using testutil::RunOutput;

const std::string kCli = std::string(QEL_BUILD_DIR) + "/bin/qel-cli";

// The help texts as users see them; the default endpoint is a build setting.
std::string Golden(const std::string& name) {
  std::string text = testutil::ReadFile(fs::path(QEL_SOURCE_DIR) / "cmd/testdata" / name);
  const std::string marker = "@DEFAULT_SERVER@";
  if (size_t at = text.find(marker); at != std::string::npos) {
    text.replace(at, marker.size(), build::kDefaultServer);
  }
  return text;
}

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-cli-test-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }
  // Runs qel-cli with `args` (a bash word list) in the test's folder.
  RunOutput Cli(const std::string& args) {
    auto r = testutil::RunBash("'" + kCli + "' " + args, {.cwd = dir_->path()});
    EXPECT_TRUE(r) << r.error().text();
    return r.value_or(RunOutput{});
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_->Join(name), std::ios::binary) << text;
    return dir_->Join(name);
  }
  std::optional<testutil::TempDir> dir_;
};

TEST_F(CliTest, HelpTexts) {
  struct Case {
    std::string args, golden;
  } cases[] = {
      {"", "root-help.txt"},
      {"help", "root-help.txt"},
      {"--help", "root-help.txt"},
      {"-h", "root-help.txt"},
      {"--help generate", "root-help.txt"},
      {"help generate", "generate-help.txt"},
      {"generate --help", "generate-help.txt"},
      {"generate -h", "generate-help.txt"},
      {"generate --api launch-experiment --account-id a -h", "generate-help.txt"},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args;
    EXPECT_EQ(r.out, Golden(c.golden)) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
  }
  EXPECT_TRUE(dir_ && fs::is_empty(dir_->path()));  // no operation ran
}

TEST_F(CliTest, FrameworkErrorsGoToStandardError) {
  const std::string gen_usage = Golden("generate-help.txt").substr(
      Golden("generate-help.txt").find("Usage:"));
  const std::string root_usage = Golden("root-help.txt").substr(
      Golden("root-help.txt").find("Usage:"));
  const std::string suggest = "\n\nDid you mean this?\n\tgenerate\n";
  struct Case {
    std::string args, err;
  } cases[] = {
      {"gen", "Error: unknown command \"gen\" for \"qel-cli\"" + suggest + "\n"
              "Run 'qel-cli --help' for usage.\n"
              "Error: unknown command \"gen\" for \"qel-cli\"" + suggest + "\n"},
      {"GENERATE", "Error: unknown command \"GENERATE\" for \"qel-cli\"" + suggest + "\n"
                   "Run 'qel-cli --help' for usage.\n"
                   "Error: unknown command \"GENERATE\" for \"qel-cli\"" + suggest + "\n"},
      {"hlep", "Error: unknown command \"hlep\" for \"qel-cli\"\n"
               "Run 'qel-cli --help' for usage.\n"
               "Error: unknown command \"hlep\" for \"qel-cli\"\n"},
      {"generate --bogus=1", "Error: unknown flag: --bogus\n" + gen_usage + "\n"
                             "Error: unknown flag: --bogus\n"},
      {"generate --api", "Error: flag needs an argument: --api\n" + gen_usage + "\n"
                         "Error: flag needs an argument: --api\n"},
      {"generate -x", "Error: unknown shorthand flag: 'x' in -x\n" + gen_usage + "\n"
                      "Error: unknown shorthand flag: 'x' in -x\n"},
      {"generate --bogus --help", "Error: unknown flag: --bogus\n" + gen_usage + "\n"
                                  "Error: unknown flag: --bogus\n"},
      {"--version", "Error: unknown flag: --version\n" + root_usage + "\n"
                    "Error: unknown flag: --version\n"},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

TEST_F(CliTest, UnknownHelpTopic) {
  RunOutput r = Cli("help nothing here");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  std::string usage = Golden("root-help.txt");
  usage = usage.substr(usage.find("Usage:"));
  usage.erase(usage.find("Flags:"), usage.find("Use \"") - usage.find("Flags:"));
  EXPECT_EQ(r.err, "Unknown help topic [`nothing` `here`]\n" + usage);
}

TEST_F(CliTest, NoOperationMeansNothingToDo) {
  for (const char* args : {"generate", "generate --api nothing extra words", "generate --api ''",
                           "generate -- --api launch-experiment",
                           "generate --api launch-experiment --api LAUNCH-EXPERIMENT"}) {
    RunOutput r = Cli(args);
    EXPECT_EQ(r.exit_code, 0) << args;
    EXPECT_EQ(r.out + r.err, "") << args;
  }
  EXPECT_TRUE(fs::is_empty(dir_->path()));
}

TEST_F(CliTest, LaunchWithoutValuesFailsWithTheNestedLine) {
  RunOutput r = Cli("generate --api launch-experiment");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "fail to create template file with API to launch experiment, err: fail to create "
            "template file with API to launch chaos experiment, err: Account ID can't be empty, "
            "please provide a valid account id,,");
  EXPECT_EQ(testutil::ReadFile(dir_->Join("qel-api.sh")), "");
  // The last value of a flag given twice wins; flags may stand before the command word.
  r = Cli("--api x generate --api nothing --api launch-experiment");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.starts_with("fail to create template file with API to launch experiment"));
}

TEST_F(CliTest, FailureLinesOfEachOperation) {
  struct Case {
    std::string args, out;
  } cases[] = {
      {"generate --api monitor-experiment --account-id a --project-id p --api-key k --delay x "
       "--server http://127.0.0.1:1/q",
       "The file containing the API command is created successfully\n"
       "monitor chaos failed, err: strconv.ParseInt: parsing \"x\": invalid syntax,"},
      {"generate --api validate-resilience-score --account-id a --project-id p --workflow-id '' "
       "--api-key k",
       "fail to create template file with API to validate resilience score of the workflow, err: "
       "Stage 1: Failed to create template file with API to validate resilience score for an "
       "experiment. Error: WorkflowID can't be empty " + std::string(build::kDocsUrl).insert(0,
       "Don't know how to derive this tunable? Visit now, Visit now ") + ","},
  };
  for (const Case& c : cases) {
    RunOutput r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

TEST_F(CliTest, ConfigurationFileErrors) {
  struct Case {
    std::string content, out;
  } cases[] = {
      {"", "Error decoding JSON: EOF\n"},
      {"[{\"apiKey\":", "Error decoding JSON: unexpected EOF\n"},
      {"{\"api\":\"launch-experiment\"}",
       "Error decoding JSON: cannot use object as the configuration: want an array or null\n"},
      {"[{\"delay\":5}]",
       "Error decoding JSON: cannot use number as the value of \"delay\": want a string or null\n"},
  };
  for (const Case& c : cases) {
    std::string path = Write("config.json", c.content);
    RunOutput r = Cli("generate --config '" + path + "'");
    EXPECT_EQ(r.exit_code, 1) << c.content;
    EXPECT_EQ(r.out, c.out) << c.content;
  }
  RunOutput r = Cli("generate --config missing.json");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "open missing.json: no such file or directory\n");
  for (const char* empty : {"[]", "null", "[null]", " [] trailing words"}) {
    std::string path = Write("config.json", empty);
    r = Cli("generate --api launch-experiment --config '" + path + "'");
    EXPECT_EQ(r.exit_code, 0) << empty;
    EXPECT_EQ(r.out, "") << empty;
  }
}

// Configuration mode ignores the other flags but for monitor's delay, timeout and notify id.
class CliSandboxTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    auto s = testutil::Sandbox::Start({"--run-seconds", "0"});
    ASSERT_TRUE(s) << s.error().text();
    sandbox_.emplace(std::move(*s));
  }
  std::string Config(const std::string& api, const std::string& notify, bool with_server = true) {
    nlohmann::json entry = {{"apiKey", "sandbox-key"},   {"accountId", "sandbox-account"},
                            {"organizationId", "default"}, {"projectId", "sandbox-project"},
                            {"workflowId", "demo-complete"}, {"api", api},
                            {"notifyId", notify},          {"delay", "bad"},
                            {"timeout", "bad"}};
    if (with_server) entry["server"] = sandbox_->url();
    return Write("config.json", nlohmann::json::array({entry}).dump());
  }
  std::string LoggedNotifyId(size_t line) {
    auto lines = sandbox_->log_lines();
    if (line >= lines.size()) return "<none>";
    return lines[line]["variables"]["request"]["notifyIDs"][0].get<std::string>();
  }
  std::optional<testutil::Sandbox> sandbox_;
};

TEST_F(CliSandboxTest, MonitorTakesDelayTimeoutAndNotifyIdFromFlags) {
  auto notify = testutil::StartRun(*sandbox_, "demo-complete");
  ASSERT_TRUE(notify) << notify.error().text();
  std::string config = Config("monitor-experiment", "from-file");
  RunOutput r = Cli("generate --config '" + config + "' --notify-id " + *notify +
                    " --delay 1 --timeout 1 --api nothing --server http://127.0.0.1:1/q");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "The file containing the API command is created successfully\n"
                   "The timeout: 1 and delay: 1 \n"
                   "Experiment completed, CurrentState: Completed\n");
  EXPECT_EQ(LoggedNotifyId(1), *notify);
}

TEST_F(CliSandboxTest, ValidateTakesNotifyIdFromTheFile) {
  auto notify = testutil::StartRun(*sandbox_, "demo-complete");
  ASSERT_TRUE(notify) << notify.error().text();
  std::string config = Config("validate-resilience-score", *notify);
  RunOutput r = Cli("generate --config '" + config + "' --notify-id ignored");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "100\n100\n");
  EXPECT_EQ(LoggedNotifyId(1), *notify);
}

TEST_F(CliSandboxTest, LaunchPrintsTheAnswerAndAFileWithoutServerHasNoEndpoint) {
  RunOutput r = Cli("generate --config '" + Config("launch-experiment", "") + "'");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with(R"({"data":{"runChaosExperiment":{"notifyID":")")) << r.out;
  r = Cli("generate --config '" + Config("launch-experiment", "", false) + "' --server " +
          sandbox_->url());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.starts_with("Error: exit status ")) << r.out;
  EXPECT_EQ(sandbox_->log_lines().size(), 1u);
}

}  // namespace
}  // namespace qel::cmd
