/*
 * Drives whole qel-gate command lines through gate::Run against a fake environment, clock, spawner
 * and transport, then checks the exit status, the two output streams, the requests sent and the
 * report files. A test queues the service's answers with Play before it calls the fixture's Gate,
 * in the order the gate asks for them: the launch first, then the poll. Reports go to a temporary
 * directory, so a test can read back what a run left there. The later tests cover the help and
 * completion texts, which must send nothing.
 */
#include "gate/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "testing/fake-transport.h"
#include "testing/files.h"
#include "testing/gate-answers.h"
#include "testing/temp-dir-test.h"

namespace qel::gate {
namespace {

using nlohmann::json;
using testutil::Answer;

// Played in this order, the two answers make a gate that passes: a launch, then one poll that
// finds the run already ended.
const PostResult kLaunched = testutil::Launched("n-1");
const PostResult kCompleted = Answer(
    200,
    R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Completed","executionData":"{}"}]}}})");

// Members are initialised in the order they are declared, so fake_ must stay first: clock_, out_
// and err_ refer into it, and transport_ is built on clock_.
class CommandTest : public testutil::TempDirTest {
 protected:
  // Empties both outputs first, so that a test calling it several times reads only the last run's
  // text. A null `transport` makes the gate look for curl in the fake PATH. random_ is read at
  // each call, so a test may replace it beforehand.
  int Gate(std::vector<std::string> args, Transport* transport) {
    fake_.out = StringOutput();
    fake_.err = StringOutput();
    return gate::Run(args, fake_.env(), {.transport = transport, .random = random_});
  }

  // Gives no --api-key and no configuration file, so the key comes from QEL_API_KEY. Tests append
  // further flags to the copy they get.
  std::vector<std::string> Args() const {
    return {
        "--account-id", "acc",     "--project-id",           "proj",   "--workflow-id",
        "wf",           "--junit", dir_->Join("report.xml"), "--json", dir_->Join("report.json")};
  }

  // No curl on PATH unless a test puts one there; the key in the environment.
  testutil::FakeEnv fake_{.vars = {{"PATH", ""}, {"QEL_API_KEY", "env-key"}}};
  testutil::FakeClock& clock_ = fake_.clock;
  testutil::FakeTransport transport_{clock_};
  const StringOutput& out_ = fake_.out;
  const StringOutput& err_ = fake_.err;
  // A constant source keeps the jittered waits the same from run to run.
  Expected<RandomSource> random_ = RandomSource([] { return 0.5; });
};

TEST_F(CommandTest, StatusesAndReports) {
  transport_.Play({kLaunched, kCompleted});
  EXPECT_EQ(Gate(Args(), &transport_), kExitPassed) << err_.text();
  EXPECT_EQ(out_.text(), "");
  EXPECT_EQ(transport_.requests().at(0).api_key, "env-key");
  // Should the report be missing, the empty text makes json::parse throw, which fails the test.
  EXPECT_EQ(json::parse(testutil::ReadFile(dir_->Join("report.json")).value_or(""))["passed"],
            true);

  // The second gate writes to the same paths, so reading false below also shows that the first
  // report was replaced.
  transport_.Reset();
  transport_.Play(
      {kLaunched,
       Answer(200, R"({"data":{"listWorkflowRun":{"workflowRuns":[{"phase":"Stopped"}]}}})")});
  EXPECT_EQ(Gate(Args(), &transport_), kExitFailed) << err_.text();
  EXPECT_EQ(json::parse(testutil::ReadFile(dir_->Join("report.json")).value_or(""))["passed"],
            false);
}

TEST_F(CommandTest, CannotJudgeWritesTheErrorInTheReports) {
  std::vector<std::string> args = Args();
  // Zero is just below the range's lower end. The settings are read after the report paths pass
  // their check and before a transport is chosen, so the error reaches the reports and no request
  // is sent.
  args.insert(args.end(), {"--delay", "0"});
  EXPECT_EQ(Gate(args, &transport_), kExitCannotJudge);
  EXPECT_TRUE(transport_.requests().empty());
  const std::string delay_error =
      "--delay must be a whole number of seconds from 1 to 31536000, not \"0\"";
  EXPECT_EQ(err_.text(), "qel-gate: error: " + delay_error + "\n");
  EXPECT_EQ(json::parse(testutil::ReadFile(dir_->Join("report.json")).value_or(""))["error"],
            delay_error);

  // No transport handed in, and no curl in the environment's PATH.
  const std::string no_curl =
      "curl is needed to reach the service: exec: \"curl\": executable file not found in $PATH";
  EXPECT_EQ(Gate(Args(), nullptr), kExitCannotJudge);
  EXPECT_EQ(err_.text(), "qel-gate: error: " + no_curl + "\n");
  EXPECT_EQ(json::parse(testutil::ReadFile(dir_->Join("report.json")).value_or(""))["error"],
            no_curl);
  // The search for curl fails before there is any command to start.
  EXPECT_TRUE(fake_.spawner.calls().empty());

  // The command-line layer refuses these before the gate's handler runs, hence "Error: " in place
  // of the gate's own "qel-gate: error: " prefix. Run turns the missing status into 2.
  EXPECT_EQ(Gate({"--no-such-flag"}, &transport_), kExitCannotJudge);
  EXPECT_TRUE(err_.text().starts_with("Error: unknown flag: --no-such-flag\n")) << err_.text();
  EXPECT_EQ(Gate({"stray"}, &transport_), kExitCannotJudge);
  EXPECT_TRUE(err_.text().starts_with("Error: unknown command \"stray\" for \"qel-gate\"\n"));
}

// Without a transport handed in, the requests go to the curl found in the environment's PATH,
// started by the seam's spawner.
TEST_F(CommandTest, CurlFromThePathRunsThroughTheSpawner) {
  const std::string bin = dir_->Join("bin");
  std::filesystem::create_directory(bin);
  // An empty file will do, since the fake spawner never executes it, but it needs the execute
  // permission to be found as a program.
  ASSERT_TRUE(testutil::WriteFile(bin + "/curl", ""));
  std::filesystem::permissions(bin + "/curl", std::filesystem::perms::owner_all);
  // The first directory does not exist, so the search has to go on to the second.
  fake_.vars["PATH"] = dir_->Join("nothing-here") + ":" + bin;
  // Imitates curl's output for a reply: the body, a blank line, then the HTTP status. It
  // dereferences `r`, so it takes only results that hold a reply.
  auto curl_answer = [](const PostResult& r) {
    return process::Result{.status = {.exit_code = 0}, .out = r->body + "\n\n200"};
  };
  fake_.spawner.Play({curl_answer(kLaunched), curl_answer(kCompleted)});
  EXPECT_EQ(Gate(Args(), nullptr), kExitPassed) << err_.text();
  // One process for each request: the launch and the single poll.
  ASSERT_EQ(fake_.spawner.calls().size(), 2u);
  for (const auto& call : fake_.spawner.calls()) {
    EXPECT_EQ(call.command.program, bin + "/curl");
    EXPECT_NE(call.command.input.value_or("").find("x-api-key: env-key"), std::string::npos);
  }
}

TEST_F(CommandTest, NoRandomSourceIsAnErrorOnlyWithJitter) {
  random_ = Fail(Error("no source of random numbers: entropy gone"));
  // The first gate stops before sending, so these answers are still queued for the second one,
  // which passes on them without another Play.
  transport_.Play({kLaunched, kCompleted});
  EXPECT_EQ(Gate(Args(), &transport_), kExitCannotJudge);
  EXPECT_EQ(err_.text(),
            "qel-gate: error: no source of random numbers: entropy gone (--jitter 0 waits without "
            "one)\n");
  EXPECT_TRUE(transport_.requests().empty());
  EXPECT_NE(testutil::ReadFile(dir_->Join("report.xml")).value_or("").find("entropy gone"),
            std::string::npos);

  // With no jitter the source is never consulted, so the same failing random_ does no harm.
  std::vector<std::string> exact = Args();
  exact.insert(exact.end(), {"--jitter", "0"});
  EXPECT_EQ(Gate(exact, &transport_), kExitPassed) << err_.text();
}

TEST_F(CommandTest, StopSignalEndsWithoutReports) {
  // The launch succeeds and the poll is cut short by signal 15, so the status is 128 + 15 = 143,
  // returned before the reports are written.
  transport_.Play({kLaunched, std::unexpected(NoReply{NoReply::Kind::kStopped, "stopped", 15})});
  EXPECT_EQ(Gate(Args(), &transport_), 128 + 15);
  EXPECT_FALSE(std::filesystem::exists(dir_->Join("report.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir_->Join("report.json")));
}

// The help fits a screen: one paragraph, then the blocks in their order, the exit statuses one
// line each; no line wider than 96 columns, the flags' descriptions filled to it. The manual page
// tells the rest.
TEST_F(CommandTest, TheHelpFitsAScreen) {
  EXPECT_EQ(Gate({"--help"}, &transport_), 0);
  const std::string& help = out_.text();
  // The first blank line ends the opening paragraph; "Usage:" directly after it proves there is no
  // second one.
  std::size_t at = help.find("\n\n");
  ASSERT_NE(at, std::string::npos) << help;
  EXPECT_TRUE(help.substr(at + 2).starts_with("Usage:\n")) << "more than one paragraph:\n" << help;
  for (std::string_view block :
       {"\n\nUsage:\n", "\n\nExamples:\n", "\n\nAvailable Commands:\n", "\n\nFlags:\n",
        "\n\nExit status (for a suite: 1 when any run failed, else 2 when any could not be judged, "
        "else 0):\n  0 ",
        "\n\nUse \"qel-gate [command] --help\""}) {
    const std::size_t next = help.find(block, at);
    EXPECT_NE(next, std::string::npos) << block << "\nin order in:\n" << help;
    // Each search starts from the block found before, which is what checks the order. A missing
    // block leaves `at` in place, so the rest are still looked for.
    if (next != std::string::npos) at = next;
  }
  const std::string statuses = help.substr(help.find("\nExit status"));
  for (std::string_view status : {"\n  0      ", "\n  1      ", "\n  2      ", "\n  128+N  "}) {
    EXPECT_NE(statuses.find(status), std::string::npos) << status;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 96u) << line;
  EXPECT_TRUE(transport_.requests().empty());
}

// A bare `completion` must print the same text as its --help, with status 0 and nothing on
// standard error. The "%s" in each shell's loading line must come out as "qel-gate".
TEST_F(CommandTest, CompletionHelpNamesTheThreeShells) {
  const std::string listing =
      "Generate the autocompletion script for the specified shell\n\n"
      "Usage:\n  qel-gate completion\n  qel-gate completion [command]\n\n"
      "Available Commands:\n"
      "  bash        Generate the autocompletion script for bash\n"
      "  fish        Generate the autocompletion script for fish\n"
      "  zsh         Generate the autocompletion script for zsh\n\n"
      "Flags:\n  -h, --help   help for completion\n\n"
      "Use \"qel-gate completion [command] --help\" for more information about a command.\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"completion"}, listing},
      {{"completion", "--help"}, listing},
      {{"completion", "fish", "--help"},
       "Generate the autocompletion script for the fish shell. To load it in the current shell "
       "session:\n\n\tqel-gate completion fish | source\n\n"
       "Usage:\n  qel-gate completion fish\n\n"
       "Flags:\n  -h, --help              help for fish\n"
       "      --no-descriptions   disable completion descriptions\n"},
      {{"completion", "zsh", "--help"},
       "Generate the autocompletion script for the zsh shell. To load it in the current shell "
       "session:\n\n\tsource <(qel-gate completion zsh)\n\n"
       "Usage:\n  qel-gate completion zsh\n\n"
       "Flags:\n  -h, --help              help for zsh\n"
       "      --no-descriptions   disable completion descriptions\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gate(c.args, &transport_), 0) << c.args.back();
    EXPECT_EQ(out_.text(), c.out);
    EXPECT_EQ(err_.text(), "");
  }
  // For the script itself, only the opening words are checked.
  EXPECT_EQ(Gate({"completion", "bash"}, &transport_), 0);
  EXPECT_TRUE(out_.text().starts_with("# bash completion")) << out_.text().substr(0, 80);
  EXPECT_TRUE(transport_.requests().empty());
}

}  // namespace
}  // namespace qel::gate
