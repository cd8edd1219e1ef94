// The monitor operation against a running sandbox, with the real bash, curl and jq.
#include <gtest/gtest.h>

#include <filesystem>

#include "apis/monitor-chaos/lib/monitor-chaos.h"
#include "testing/fake-env.h"
#include "testing/runs.h"
#include "testing/sandbox-test.h"

namespace qel::monitor {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr std::string_view kHeader =
    "The file containing the API command is created successfully\n";

size_t Count(std::string_view text, std::string_view what) {
  size_t n = 0;
  // The search resumes one byte after each match, so overlapping matches count too: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Unlike a fixture that starts its sandbox in SetUp, this one leaves the start to each test,
// because the arguments differ. Record reads the sandbox and must come after that start.
class MonitorE2ETest : public testutil::SandboxTest {
 protected:
  APIDetails Record(std::string notify, std::string delay, std::string timeout) const {
    APIDetails d = testutil::SandboxRecord(*sandbox_);
    d.NotifyID = std::move(notify);
    d.Delay = std::move(delay);
    d.Timeout = std::move(timeout);
    return d;
  }
  // Counts the waits and makes each a short real one, so that the sandbox's clock moves on.
  Sleeper Waits(milliseconds real) {
    // The sleeper records into this fixture, so it must not be used once the test object is gone.
    return [this, real](nanoseconds d) {
      waits_.push_back(d);
      return SleepFor(real);
    };
  }

  std::vector<nanoseconds> waits_;
};

TEST_F(MonitorE2ETest, FollowsARunToEachFinalPhase) {
  // Three real waits of 700 ms outlast a run of 2 seconds, well within the 11 polls that a timeout
  // of 10 and a delay of 1 allow.
  ASSERT_NO_FATAL_FAILURE(StartSandbox({"--run-seconds", "2"}));
  struct Case {
    std::string workflow, phase;
  } cases[] = {{"demo-complete", "Completed"},
               {"demo-probe-failure", "Completed_With_Probe_Failure"},
               {"demo-stopped", "Stopped"}};
  for (const Case& c : cases) {
    auto notify = testutil::StartRun(*sandbox_, c.workflow);
    ASSERT_TRUE(notify) << notify.error().text();
    // The fixture lives through all the cases, so the waits of the previous one have to be dropped
    // before they are counted again.
    waits_.clear();
    testutil::BashEnv io;
    Error err =
        MonitorChaosExperiment(Record(*notify, "1", "10"), io.env(Waits(milliseconds(700))));
    std::string printed = io.out.text();
    EXPECT_FALSE(err) << err.text();
    EXPECT_TRUE(printed.starts_with(std::string(kHeader) +
                                    "The timeout: 10 and delay: 1 \n"
                                    "Waiting for experiment completion... CurrentState: Running\n"))
        << printed;
    EXPECT_TRUE(printed.ends_with("Experiment completed, CurrentState: " + c.phase + "\n"))
        << printed;
    EXPECT_GE(waits_.size(), 2u);
    EXPECT_EQ(waits_.size(), Count(printed, "CurrentState: "));  // a wait after every poll
    // What is recorded is the wait the monitor asked for, not the shorter one really slept.
    for (nanoseconds w : waits_) EXPECT_EQ(w, std::chrono::seconds(1));
  }
}

TEST_F(MonitorE2ETest, BudgetRunsOutOnARunThatNeverEnds) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({}));
  auto notify = testutil::StartRun(*sandbox_, "demo-never-ends");
  ASSERT_TRUE(notify) << notify.error().text();
  testutil::BashEnv io;
  // 2 / 1 = 2 further tries make three polls. The real wait is zero, so the test takes no longer
  // than its scripts.
  Error err = MonitorChaosExperiment(Record(*notify, "1", "2"), io.env(Waits(milliseconds(0))));
  std::string printed = io.out.text();
  // When the budget is spent, the caller gets the last poll's error, which is the waiting line
  // itself.
  EXPECT_EQ(err.text(), "Waiting for experiment completion... CurrentState: Running\n");
  EXPECT_EQ(Count(printed, "Waiting for experiment completion... CurrentState: Running\n"), 3u);
  EXPECT_EQ(waits_.size(), 3u);
  EXPECT_EQ(sandbox_->log_lines().size(), 4u);  // the launch and three polls
}

TEST_F(MonitorE2ETest, UnknownRunIsNeverFinished) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({}));
  testutil::BashEnv io;
  Error err = MonitorChaosExperiment(Record("abc", "5", "12"), io.env(Waits(milliseconds(0))));
  std::string printed = io.out.text();
  // A run that the service doesn't know is no script failure: jq prints "null" and exits normally,
  // so the monitor waits as it would for a running one. 12 / 5 = 2 gives three polls.
  EXPECT_EQ(err.text(), "Waiting for experiment completion... CurrentState: null\n");
  EXPECT_EQ(printed, std::string(kHeader) + "The timeout: 12 and delay: 5 \n" +
                         "Waiting for experiment completion... CurrentState: null\n"
                         "Waiting for experiment completion... CurrentState: null\n"
                         "Waiting for experiment completion... CurrentState: null\n");
}

TEST_F(MonitorE2ETest, FailingPollsPrintOneErrorLineEach) {
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"--fault", "html"}}, {{"--fault", "truncated-json"}}, {{"--fault", "close"}}};
  for (const Case& c : cases) {
    // Each case starts the sandbox afresh, since the fault is chosen by its arguments.
    ASSERT_NO_FATAL_FAILURE(StartSandbox(c.args));
    waits_.clear();
    testutil::BashEnv io;
    Error err = MonitorChaosExperiment(Record("abc", "1", "2"), io.env(Waits(milliseconds(0))));
    std::string printed = io.out.text();
    // Only the start of the text is pinned, so that one check serves all three faults whatever
    // status each ends with.
    EXPECT_TRUE(err.text().starts_with("exit status ")) << err.text();
    // A failed poll uses up one try and doesn't end the monitor: 2 / 1 + 1 = 3 polls, each with
    // its own error line and wait.
    EXPECT_EQ(Count(printed, "Error: "), 3u) << printed;
    EXPECT_EQ(waits_.size(), 3u);
  }
}

}  // namespace
}  // namespace qel::monitor
