#include "gate/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "testing/files.h"
#include "testing/gate-fakes.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

using nlohmann::json;

PostResult Answer(std::string body) { return Reply{200, std::move(body)}; }

const PostResult kLaunched = Answer(R"({"data":{"runChaosExperiment":{"notifyID":"n-1"}}})");
const PostResult kCompleted = Answer(
    R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Completed","executionData":"{}"}]}}})");

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-gate-command-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }

  int Gate(std::vector<std::string> args, Transport* transport) {
    GateEnv env{.transport = transport,
                .no_transport = "curl is needed to reach the service: no curl here",
                .clock = clock_,
                .sleep = sleeper_.sleeper(),
                .stopped = [this] { return signal_; },
                .getenv = [](std::string_view name) -> std::optional<std::string> {
                  if (name == "QEL_API_KEY") return "env-key";
                  return std::nullopt;
                },
                .live = false};
    out_ = StringOutput();
    err_ = StringOutput();
    return gate::Run(args, cli::Io{out_, err_}, env);
  }

  std::vector<std::string> Args() const {
    return {
        "--account-id", "acc",     "--project-id",           "proj",   "--workflow-id",
        "wf",           "--junit", dir_->Join("report.xml"), "--json", dir_->Join("report.json")};
  }

  testutil::FakeClock clock_;
  testutil::FakeSleeper sleeper_{clock_};
  testutil::FakeTransport transport_{clock_};
  StringOutput out_, err_;
  int signal_ = 0;
  std::optional<testutil::TempDir> dir_;
};

TEST_F(CommandTest, StatusesAndReports) {
  transport_.Play({kLaunched, kCompleted});
  EXPECT_EQ(Gate(Args(), &transport_), kPassed) << err_.text();
  EXPECT_EQ(out_.text(), "");
  EXPECT_EQ(transport_.requests().at(0).api_key, "env-key");
  EXPECT_EQ(json::parse(testutil::ReadFile(dir_->Join("report.json")).value_or(""))["passed"], true);

  transport_.Reset();
  transport_.Play(
      {kLaunched,
       Answer(R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Stopped"}]}}})")});
  EXPECT_EQ(Gate(Args(), &transport_), kFailed) << err_.text();
  EXPECT_EQ(json::parse(testutil::ReadFile(dir_->Join("report.json")).value_or(""))["passed"], false);
}

TEST_F(CommandTest, CannotJudgeWritesTheErrorInTheReports) {
  std::vector<std::string> args = Args();
  args.insert(args.end(), {"--delay", "0"});
  EXPECT_EQ(Gate(args, &transport_), kCannotJudge);
  EXPECT_TRUE(transport_.requests().empty());
  const std::string delay_error =
      "--delay must be a whole number of seconds from 1 to 31536000, not \"0\"";
  EXPECT_EQ(err_.text(), "qel-gate: error: " + delay_error + "\n");
  EXPECT_EQ(json::parse(testutil::ReadFile(dir_->Join("report.json")).value_or(""))["error"], delay_error);

  EXPECT_EQ(Gate(Args(), nullptr), kCannotJudge);
  EXPECT_EQ(err_.text(), "qel-gate: error: curl is needed to reach the service: no curl here\n");
  EXPECT_NE(testutil::ReadFile(dir_->Join("report.xml")).value_or("").find("no curl here"), std::string::npos);

  EXPECT_EQ(Gate({"--no-such-flag"}, &transport_), kCannotJudge);
  EXPECT_TRUE(err_.text().starts_with("Error: unknown flag: --no-such-flag\n")) << err_.text();
  EXPECT_EQ(Gate({"stray"}, &transport_), kCannotJudge);
  EXPECT_TRUE(err_.text().starts_with("Error: unknown command \"stray\" for \"qel-gate\"\n"));
}

TEST_F(CommandTest, StopSignalEndsWithoutReports) {
  transport_.Play({kLaunched, std::unexpected(NoReply{NoReply::Kind::kStopped, "stopped", 15})});
  EXPECT_EQ(Gate(Args(), &transport_), 128 + 15);
  EXPECT_FALSE(std::filesystem::exists(dir_->Join("report.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir_->Join("report.json")));
}

TEST_F(CommandTest, HelpTellsTheStatusesAndWhereTheKeyComesFrom) {
  EXPECT_EQ(Gate({"--help"}, &transport_), 0);
  const std::string& help = out_.text();
  for (std::string_view part :
       {"Exit status:\n  0  the run passed\n  1  the run failed",
        "  2  qel-gate could not judge the run", "QEL_API_KEY", "Usage:\n  qel-gate [flags]\n",
        "--min-probe percent", "--expect-phase phases", "completion", "--ci name",
        "--dotenv file", "--version", "no chaos step in the answer of a run\nthat ended, the run fails",
        "$GITHUB_OUTPUT"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(transport_.requests().empty());
}

}  // namespace
}  // namespace qel::gate
