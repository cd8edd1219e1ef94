/*
 * Tests the monitor in isolation: script text, number parsing, phase comparison, single polls and
 * the whole polling loop. FakeEnv stands in for the outside world, with a spawner that replays
 * canned script results, a sleeper that records the waits asked for, and a buffer that collects
 * the output. The loop tests compare all three, so a changed message, poll count or wait shows up
 * at once.
 */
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

#include "pkg/service/list-workflow-run.h"
#include "testing/fake-env.h"
#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::monitor {
namespace {

namespace fs = std::filesystem;

// Runs each test in a private folder, with canned script runs and recorded waits: no bash, no
// curl, no real sleep.
class MonitorTest : public testing::Test {
 protected:
  // The monitor writes its script under a relative name, so the working folder is moved to a new
  // one for each test. The old folder is remembered first, because TearDown has to return to it.
  void SetUp() override {
    Expected<testutil::TempDir> tmp = testutil::TempDir::Create("qel-monitor-");
    ASSERT_TRUE(tmp) << tmp.error().text();
    tmp_.emplace(std::move(*tmp));
    dir_ = tmp_->path();
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The test must leave the folder while it still exists; tmp_ is destroyed only after TearDown,
    // together with the fixture.
    fs::current_path(old_cwd_);
  }

  // Delay and timeout are passed as text, so that a test can hand over malformed numbers. FileName
  // is not set, and the script then goes to qel-api.sh.
  static APIDetails Record(std::string delay, std::string timeout) {
    return {.AccoundID = "acc1", .OrganizationID = "org1", .NotifyID = "n-1", .ApiKey = "key1",
            .ProjectID = "proj1", .WorkflowID = "w", .Delay = std::move(delay),
            .Timeout = std::move(timeout), .Server = "http://127.0.0.1:1/q"};
  }
  // A poll whose request could not connect: curl's status 7, nothing printed.
  static process::Result Refused() { return testutil::Exited(7); }

  // Optional because a TempDir comes from Create, which can fail, and so can't be made when the
  // fixture is constructed.
  std::optional<testutil::TempDir> tmp_;
  fs::path dir_, old_cwd_;
};

TEST(MonitorScriptTest, MatchesTheTemplateToTheByte) {
  // The line feed in WorkflowID and the "x" in Delay are not part of a phase query, so they must
  // not keep the script from being built.
  APIDetails d{.AccoundID = "acc1", .OrganizationID = "org1", .NotifyID = "n-1", .ApiKey = "key1",
               .ProjectID = "proj1", .WorkflowID = "w\n", .Delay = "x",
               .Server = "http://127.0.0.1:9/gateway/chaos/manager/api/query"};
  Expected<std::string> script = MonitorScript(d);
  ASSERT_TRUE(script) << script.error().text();
  EXPECT_EQ(*script, testutil::ReadGolden("apis/monitor-chaos/lib/testdata/monitor.sh.golden"));
}

TEST(ListWorkflowRunTest, DocumentKeepsItsLayout) {
  std::string_view doc = service::kListWorkflowRunDocument;
  EXPECT_TRUE(doc.starts_with("query ListWorkflowRun(\n  $identifiers: IdentifiersRequest!,\n"));
  EXPECT_NE(doc.find("\n      identifiers {\n          orgIdentifier\n          projectIdentifier\n"
                     "          accountIdentifier\n      }\n"), std::string_view::npos);
  EXPECT_TRUE(doc.ends_with("\n    }\n  }\n}"));
  // Quotes, backslashes and tabs would each need escaping inside a JSON string; the document has
  // to stay free of them.
  EXPECT_EQ(doc.find_first_of("\"\\\t"), std::string_view::npos);
}

// The cases sit on both sides of each limit: 9223372036854775807 is accepted and one more is out
// of range. White space, units, fractions, hexadecimal and digit separators are invalid syntax,
// while leading zeros are plain decimal, so "007" is 7.
TEST(ParseSecondsTest, AcceptsSignedDecimalOnly) {
  struct Case {
    std::string in;
    int64_t want;
    // Null marks a case that must parse; otherwise this is the whole error text, with the input
    // quoted and a line feed shown as \n.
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
      // Fatal, because asking a successful result for its error on the next line would be invalid.
      ASSERT_FALSE(got) << c.in;
      EXPECT_EQ(got.error().text(), c.error);
    } else {
      // A value refused by mistake reads as -1 here, which no case wants, so it can't pass
      // unnoticed.
      EXPECT_EQ(got.value_or(-1), c.want) << c.in;
    }
  }
}

TEST(IsTerminalPhaseTest, TrimsButComparesExactly) {
  for (const char* s : {"Completed", "  Completed\n", "Stopped\n", "Completed_With_Probe_Failure"}) {
    EXPECT_TRUE(IsTerminalPhase(s)) << s;
  }
  // White space is trimmed at the ends only, so "Completed Stopped" matches neither phase. Letter
  // case counts, and "null", which jq prints for a missing phase, is not final.
  for (const char* s : {"completed", "Running\n", "", "null\n", "Completed Stopped", "Error"}) {
    EXPECT_FALSE(IsTerminalPhase(s)) << s;
  }
}

// The phase is trimmed for the comparison but printed as it came, with its leading blanks and with
// or without a line feed. The last case prints "Completed" and exits with 5: the failure wins. Its
// text ends in two line feeds, one from the script's error output and one added by Poll.
TEST_F(MonitorTest, PollPrintsStateUntrimmed) {
  struct Case {
    process::Result run;
    std::string stdout_text, error;
  } cases[] = {
      {testutil::Ok("  Completed\n"), "Experiment completed, CurrentState:   Completed\n", ""},
      {testutil::Ok("Stopped"), "Experiment completed, CurrentState: Stopped", ""},
      {testutil::Ok("Running\n"), "Waiting for experiment completion... CurrentState: Running\n",
       "Waiting for experiment completion... CurrentState: Running\n"},
      {testutil::Exited(5, "Completed\n", "oops\n"), "Error: oops\n\n", "exit status 5"},
  };
  for (const Case& c : cases) {
    testutil::FakeEnv f;
    f.spawner.Play({c.run});
    Error err = Poll("poll.sh", f.env());
    EXPECT_EQ(err.text(), c.error) << c.stdout_text;
    EXPECT_EQ(f.out.text(), c.stdout_text);
    ASSERT_EQ(f.spawner.calls().size(), 1u);
    EXPECT_EQ(f.spawner.calls()[0].command.argv.back(), "poll.sh");
    // With combined capture, a warning on the error stream would become part of the phase text.
    EXPECT_EQ(f.spawner.calls()[0].command.capture, runner::Capture::kSeparate);
  }
}

// The phases are polled until one ends the run; the script run is the one just written.
TEST_F(MonitorTest, PollsTheWrittenScriptUntilTheRunEnds) {
  testutil::FakeEnv f;
  f.spawner.Play(
      {testutil::Ok("Running\n"), testutil::Ok("Running\n"), testutil::Ok("Completed\n")});
  APIDetails d = Record("1", "10");
  d.FileName = "poll.sh";
  EXPECT_FALSE(MonitorChaosExperiment(d, f.env()));
  EXPECT_EQ(f.out.text(),
            "The file containing the API command is created successfully\n"
            "The timeout: 10 and delay: 1 \n"
            "Waiting for experiment completion... CurrentState: Running\n"
            "Waiting for experiment completion... CurrentState: Running\n"
            "Experiment completed, CurrentState: Completed\n");
  ASSERT_EQ(f.spawner.calls().size(), 3u);
  // Built again from the same record, to show that every poll ran the script this call wrote, and
  // ran it unchanged.
  Expected<std::string> script = MonitorScript(d);
  ASSERT_TRUE(script);
  for (const auto& call : f.spawner.calls()) {
    EXPECT_EQ(call.command.argv.back(), "poll.sh");
    EXPECT_EQ(call.script, *script);
  }
  // Three polls give three waits: the policy also waits after the poll that found the final phase.
  EXPECT_EQ(f.sleeper.waits, std::vector<std::chrono::nanoseconds>(3, std::chrono::seconds(1)));
}

// A wait cut short (as by a signal) ends the polling at once with the sleeper's error.
TEST_F(MonitorTest, WaitCutShortStopsPolling) {
  testutil::FakeEnv f;
  f.spawner.Play({testutil::Ok("Running\n")});
  // The budget would allow 100 / 5 + 1 = 21 polls. The second wait fails, so only two take place,
  // and the sleeper's "stopped" replaces the waiting text as the result.
  f.sleeper.stop_at = 2;
  EXPECT_EQ(MonitorChaosExperiment(Record("5", "100"), f.env()).text(), "stopped");
  EXPECT_EQ(f.spawner.calls().size(), 2u);
}

// The division drops the remainder: 12 / 5 = 2 gives three polls, and 2 / 3 = 0 still gives one.
// Two zeros take the defaults, 180 / 2 + 1 = 91 polls. "+1" and "002" are printed as the numbers
// read, 1 and 2, not as the text given.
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
    testutil::FakeEnv f;
    // One canned result is enough for any number of polls, as the spawner goes on repeating it.
    f.spawner.Play({Refused()});
    Error err = MonitorChaosExperiment(Record(c.delay, c.timeout), f.env());
    EXPECT_EQ(err.text(), "exit status 7");
    EXPECT_EQ(f.sleeper.waits, std::vector<std::chrono::nanoseconds>(c.polls, std::chrono::seconds(c.wait_seconds)));
    EXPECT_EQ(f.spawner.calls().size(), c.polls);
    const std::string& out = f.out.text();
    EXPECT_TRUE(out.starts_with("The file containing the API command is created successfully\n" +
                                c.timeout_line)) << out;
    size_t errors = 0;
    // Nothing was printed on the error stream, so each failed poll shows as "Error: " with a bare
    // line feed.
    for (size_t at = out.find("Error: \n"); at != std::string::npos; at = out.find("Error: \n", at + 1)) {
      ++errors;
    }
    EXPECT_EQ(errors, c.polls);
  }
}

// The delay is parsed before the timeout, so "x" is the one reported when both are bad. Signs are
// checked only after both have parsed.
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
    testutil::FakeEnv f;
    f.spawner.Play({Refused()});
    Error err = MonitorChaosExperiment(Record(c.delay, c.timeout), f.env());
    EXPECT_EQ(err.text(), c.error);
    EXPECT_TRUE(f.sleeper.waits.empty());
    EXPECT_TRUE(f.spawner.calls().empty());
    // The script is written before the numbers are read, so its success line appears even though
    // no poll follows. The timeout line doesn't, because it comes after the checks.
    EXPECT_EQ(f.out.text(), "The file containing the API command is created successfully\n");
  }
}

TEST_F(MonitorTest, RecordCheckFailureIsWrappedAndScriptFileStillCreated) {
  APIDetails d = Record("2", "180");
  // A single blank counts as an empty account id.
  d.AccoundID = " ";
  testutil::FakeEnv f;
  Error err = MonitorChaosExperiment(d, f.env());
  EXPECT_EQ(err.text(), "fail to create template file with API to monitor experiment, err: "
                        "Account ID can't be empty, please provide a valid account id,");
  EXPECT_TRUE(fs::exists("qel-api.sh"));
  // The file is created before the record is checked, so it exists but holds nothing. Comparing
  // with "" also fails if the file can't be read.
  EXPECT_EQ(testutil::ReadFile("qel-api.sh"), "");
  // The success line is written only after the script has been, so a refused record leaves the
  // output empty.
  EXPECT_EQ(f.out.text(), "");
  EXPECT_TRUE(f.spawner.calls().empty());
}

}  // namespace
}  // namespace qel::monitor
