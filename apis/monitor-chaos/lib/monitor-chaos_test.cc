#include "apis/monitor-chaos/lib/monitor-chaos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "apis/monitor-chaos/lib/list-workflow-run.h"
#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::monitor {
namespace {

namespace fs = std::filesystem;

// Runs each test in a private folder with standard output sent to a file.
class MonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    Expected<testutil::TempDir> tmp = testutil::TempDir::Create("qel-monitor-");
    ASSERT_TRUE(tmp) << tmp.error().text();
    tmp_.emplace(std::move(*tmp));
    dir_ = tmp_->path();
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    saved_stdout_ = ::dup(1);
    int fd = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  void TearDown() override {
    ::dup2(saved_stdout_, 1);
    ::close(saved_stdout_);
    fs::current_path(old_cwd_);
  }
  std::string Stdout() { return testutil::ReadFile(dir_ / "stdout.txt").value_or(""); }

  // A record whose endpoint refuses connections, so that every poll fails at once.
  static APIDetails Unreachable(std::string delay, std::string timeout) {
    return {.AccoundID = "acc1", .OrganizationID = "org1", .NotifyID = "n-1", .ApiKey = "key1",
            .ProjectID = "proj1", .WorkflowID = "w", .Delay = std::move(delay),
            .Timeout = std::move(timeout), .Server = "http://127.0.0.1:1/q"};
  }
  std::vector<std::chrono::nanoseconds> sleeps_;
  retry::Sleeper Recorder() {
    return [this](std::chrono::nanoseconds d) { sleeps_.push_back(d); };
  }

  std::optional<testutil::TempDir> tmp_;
  fs::path dir_, old_cwd_;
  int saved_stdout_ = -1;
};

TEST(MonitorScriptTest, MatchesTheTemplateToTheByte) {
  APIDetails d{.AccoundID = "acc1", .OrganizationID = "org1", .NotifyID = "n-1", .ApiKey = "key1",
               .ProjectID = "proj1", .WorkflowID = "w\n", .Delay = "x",
               .Server = "http://127.0.0.1:9/gateway/chaos/manager/api/query"};
  Expected<std::string> script = MonitorScript(d);
  ASSERT_TRUE(script) << script.error().text();
  EXPECT_EQ(*script, testutil::ReadGolden("apis/monitor-chaos/lib/testdata/monitor.sh.golden"));
}

TEST(ListWorkflowRunTest, DocumentKeepsItsLayout) {
  std::string_view doc = kListWorkflowRunDocument;
  EXPECT_TRUE(doc.starts_with("query ListWorkflowRun(\n  $identifiers: IdentifiersRequest!,\n"));
  EXPECT_NE(doc.find("\n      identifiers {\n          orgIdentifier\n          projectIdentifier\n"
                     "          accountIdentifier\n      }\n"), std::string_view::npos);
  EXPECT_TRUE(doc.ends_with("\n    }\n  }\n}"));
  EXPECT_EQ(doc.find_first_of("\"\\\t"), std::string_view::npos);
}

TEST(ParseSecondsTest, AcceptsSignedDecimalOnly) {
  struct Case {
    std::string in;
    int64_t want;
    const char* error;
  } cases[] = {
      {"2", 2, nullptr},
      {"+5", 5, nullptr},
      {"-3", -3, nullptr},
      {"007", 7, nullptr},
      {"9223372036854775807", INT64_MAX, nullptr},
      {"-9223372036854775808", INT64_MIN, nullptr},
      {"9223372036854775808", 0, "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"-99999999999999999999", 0, "strconv.ParseInt: parsing \"-99999999999999999999\": value out of range"},
      {"", 0, "strconv.ParseInt: parsing \"\": invalid syntax"},
      {" 5", 0, "strconv.ParseInt: parsing \" 5\": invalid syntax"},
      {"5s", 0, "strconv.ParseInt: parsing \"5s\": invalid syntax"},
      {"1.5", 0, "strconv.ParseInt: parsing \"1.5\": invalid syntax"},
      {"+", 0, "strconv.ParseInt: parsing \"+\": invalid syntax"},
      {"0x10", 0, "strconv.ParseInt: parsing \"0x10\": invalid syntax"},
      {"1_000", 0, "strconv.ParseInt: parsing \"1_000\": invalid syntax"},
      {"5\n", 0, "strconv.ParseInt: parsing \"5\\n\": invalid syntax"},
  };
  for (const Case& c : cases) {
    Expected<int64_t> got = ParseSeconds(c.in);
    if (c.error) {
      ASSERT_FALSE(got) << c.in;
      EXPECT_EQ(got.error().text(), c.error);
    } else {
      EXPECT_EQ(got.value_or(-1), c.want) << c.in;
    }
  }
}

TEST(IsTerminalPhaseTest, TrimsButComparesExactly) {
  for (const char* s : {"Completed", "  Completed\n", "Stopped\n", "Completed_With_Probe_Failure"}) {
    EXPECT_TRUE(IsTerminalPhase(s)) << s;
  }
  for (const char* s : {"completed", "Running\n", "", "null\n", "Completed Stopped", "Error"}) {
    EXPECT_FALSE(IsTerminalPhase(s)) << s;
  }
}

TEST_F(MonitorTest, PollPrintsStateUntrimmed) {
  struct Case {
    std::string script, stdout_text, error;
  } cases[] = {
      {"printf '  Completed\\n'", "Experiment completed, CurrentState:   Completed\n", ""},
      {"printf Stopped", "Experiment completed, CurrentState: Stopped", ""},
      {"echo Running", "Waiting for experiment completion... CurrentState: Running\n",
       "Waiting for experiment completion... CurrentState: Running\n"},
      {"echo oops >&2; echo Completed; exit 5", "Error: oops\n\n", "exit status 5"},
  };
  for (const Case& c : cases) {
    std::ofstream("poll.sh") << c.script;
    ::ftruncate(1, 0);
    ::lseek(1, 0, SEEK_SET);
    Error err = Poll("poll.sh");
    EXPECT_EQ(err.text(), c.error) << c.script;
    EXPECT_EQ(Stdout(), c.stdout_text) << c.script;
  }
}

TEST_F(MonitorTest, BudgetIsTimeoutOverDelayPlusOnePoll) {
  struct Case {
    std::string delay, timeout;
    size_t polls;
    int64_t wait_seconds;
    std::string timeout_line;
  } cases[] = {
      {"5", "12", 3, 5, "The timeout: 12 and delay: 5 \n"},
      {"0", "0", 91, 2, "The timeout: 180 and delay: 2 \n"},
      {"3", "2", 1, 3, "The timeout: 2 and delay: 3 \n"},
      {"+1", "002", 3, 1, "The timeout: 2 and delay: 1 \n"},
  };
  for (const Case& c : cases) {
    ::ftruncate(1, 0);
    ::lseek(1, 0, SEEK_SET);
    sleeps_.clear();
    Error err = MonitorChaosExperiment(Unreachable(c.delay, c.timeout), Recorder());
    EXPECT_EQ(err.text(), "exit status 7");
    EXPECT_EQ(sleeps_, std::vector<std::chrono::nanoseconds>(c.polls, std::chrono::seconds(c.wait_seconds)));
    std::string out = Stdout();
    EXPECT_TRUE(out.starts_with("The file containing the API command is created successfully\n" +
                                c.timeout_line)) << out;
    size_t errors = 0;
    for (size_t at = out.find("Error: \n"); at != std::string::npos; at = out.find("Error: \n", at + 1)) {
      ++errors;
    }
    EXPECT_EQ(errors, c.polls);
  }
}

TEST_F(MonitorTest, BadNumbersStopBeforeAnyPoll) {
  struct Case {
    std::string delay, timeout, error;
  } cases[] = {
      {"", "180", "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"2", "3m", "strconv.ParseInt: parsing \"3m\": invalid syntax"},
      {"x", "y", "strconv.ParseInt: parsing \"x\": invalid syntax"},
      {"-1", "10", "the delay can't be negative: -1"},
      {"1", "-10", "the timeout can't be negative: -10"},
  };
  for (const Case& c : cases) {
    ::ftruncate(1, 0);
    ::lseek(1, 0, SEEK_SET);
    sleeps_.clear();
    Error err = MonitorChaosExperiment(Unreachable(c.delay, c.timeout), Recorder());
    EXPECT_EQ(err.text(), c.error);
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_EQ(Stdout(), "The file containing the API command is created successfully\n");
  }
}

TEST_F(MonitorTest, RecordCheckFailureIsWrappedAndScriptFileStillCreated) {
  APIDetails d = Unreachable("2", "180");
  d.AccoundID = " ";
  Error err = MonitorChaosExperiment(d, Recorder());
  EXPECT_EQ(err.text(), "fail to create template file with API to monitor experiment, err: "
                        "Account ID can't be empty, please provide a valid account id,");
  EXPECT_TRUE(fs::exists("qel-api.sh"));
  EXPECT_EQ(testutil::ReadFile("qel-api.sh"), "");
  EXPECT_EQ(Stdout(), "");
}

}  // namespace
}  // namespace qel::monitor
