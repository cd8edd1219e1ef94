#include "gate/progress.h"

#include <gtest/gtest.h>

namespace qel::gate {
namespace {

using std::chrono::seconds;

// A gate's only run (an empty tag) tells its lines untagged.
TEST(ProgressTest, PlainLinesTellOnlyChanges) {
  StringOutput out;
  Progress p(out, /*live=*/false);
  RunProgress run(p, "");
  run.Following("n-1");
  run.State(seconds(0), std::nullopt);
  run.State(seconds(5), std::nullopt);
  run.State(seconds(10), "Running");
  p.Tick(seconds(12));
  run.State(seconds(15), "Running");
  run.PollFailed(seconds(20), "HTTP 502: bad\ngateway");
  run.State(seconds(25), "Running");
  run.State(seconds(3725), "Error");
  run.Judged(seconds(3725), "n-1", "Error", Verdict{.passed = false, .reasons = {"r1", "r2"}});
  EXPECT_EQ(out.text(),
            "qel-gate: following run n-1\n"
            "qel-gate: 0s: run not listed yet\n"
            "qel-gate: 10s: phase Running\n"
            "qel-gate: 20s: poll failed: HTTP 502: bad\xEF\xBF\xBDgateway; polling again\n"
            "qel-gate: 1h02m05s: phase Error\n"
            "qel-gate: FAILED: run n-1, phase Error\n"
            "qel-gate: - r1\n"
            "qel-gate: - r2\n");
}

TEST(ProgressTest, LiveLineIsRedrawnAndClearedAroundOtherLines) {
  StringOutput out;
  Progress p(out, /*live=*/true);
  RunProgress run(p, "");
  run.Launched("wf", "n-1");
  p.Tick(seconds(1));  // nothing to show before the first poll
  run.State(seconds(2), "Running");
  p.Tick(seconds(75));
  run.PollFailed(seconds(80), "HTTP 500");
  run.Failed(seconds(81), "the service refused the API key (HTTP 401)");
  EXPECT_EQ(out.text(),
            "qel-gate: launched workflow wf: run n-1\n"
            "\r\x1b[Kqel-gate: 2s: phase Running"
            "\r\x1b[Kqel-gate: 1m15s: phase Running"
            "\r\x1b[Kqel-gate: 1m20s: poll failed: HTTP 500; polling again\n"
            "qel-gate: 1m15s: phase Running"
            "\r\x1b[Kqel-gate: error: the service refused the API key (HTTP 401)\n");
}

TEST(ProgressTest, TheFoldEndsOnceBeforeTheVerdictWithTheStatusLineCleared) {
  struct Case {
    bool live;
    bool error;  // an error line rather than a verdict
    std::string text;
  } cases[] = {
      {false, false,
       "qel-gate: following run n-1\n"
       "qel-gate: 2s: phase Running\n"
       "<end>qel-gate: PASSED: run n-1 ended in phase Completed\n"
       "qel-gate: error: late\n"},
      {true, false,
       "qel-gate: following run n-1\n"
       "\r\x1b[Kqel-gate: 2s: phase Running"
       "\r\x1b[K<end>qel-gate: PASSED: run n-1 ended in phase Completed\n"
       "qel-gate: error: late\n"},
      {true, true,
       "qel-gate: following run n-1\n"
       "\r\x1b[Kqel-gate: 2s: phase Running"
       "\r\x1b[K<end>qel-gate: error: refused\n"
       "qel-gate: error: late\n"},
  };
  for (const Case& c : cases) {
    StringOutput out;
    Progress p(out, c.live);
    p.BeforeVerdict([&out] { out.Write("<end>"); });
    RunProgress run(p, "");
    run.Following("n-1");
    run.State(seconds(2), "Running");
    if (c.error) {
      run.Failed(seconds(3), "refused");
    } else {
      run.Judged(seconds(3), "n-1", "Completed", Verdict{.passed = true, .reasons = {}});
    }
    p.Failed("late");  // a report that could not be written
    EXPECT_EQ(out.text(), c.text) << c.live << c.error;
  }
}

TEST(ProgressTest, AVerdictTellsItsWarningsAfterItsReasons) {
  StringOutput out;
  Progress p(out, /*live=*/false);
  RunProgress run(p, "");
  run.Following("n-1");
  run.Judged(seconds(3), "n-1", "Completed",
             Verdict{.passed = true, .reasons = {}, .warnings = {"w1", "w2"}});
  EXPECT_EQ(out.text(),
            "qel-gate: following run n-1\n"
            "qel-gate: PASSED: run n-1 ended in phase Completed\n"
            "qel-gate: - warning: w1\n"
            "qel-gate: - warning: w2\n");
}

// A run of a suite: its lines name it, its changes of phase are lines even when live, the live
// line counts the runs going, and its verdict waits for the suite's end, after the fold.
TEST(ProgressTest, RunsOfASuiteNameThemselvesAndKeepTheirVerdicts) {
  StringOutput out;
  Progress p(out, /*live=*/true);
  p.BeforeVerdict([&out] { out.Write("<end>"); });
  RunProgress a(p, "api"), b(p, "db\n#2");
  a.Launched("api", "n-1");
  b.Following("n-2");
  a.State(seconds(0), "Running");
  b.State(seconds(0), std::nullopt);
  p.Going(2);
  p.Tick(seconds(3));
  a.State(seconds(5), "Running");  // no change: nothing
  a.Judged(seconds(5), "n-1", "Completed", Verdict{.passed = true, .reasons = {}});
  b.PollFailed(seconds(5), "HTTP 502");
  p.Going(1);
  p.Tick(seconds(7));
  b.Failed(seconds(9), "the service refused the API key (HTTP 401)");
  EXPECT_EQ(a.verdict(), "qel-gate: [api] PASSED: run n-1 ended in phase Completed\n");
  EXPECT_EQ(b.verdict(),
            "qel-gate: [db\xEF\xBF\xBD#2] error: the service refused the API key (HTTP 401)\n");
  p.SuiteEnded(a.verdict() + b.verdict(), {Status::kPassed, Status::kError});
  EXPECT_EQ(out.text(),
            "qel-gate: [api] launched workflow api: run n-1\n"
            "qel-gate: [db\xEF\xBF\xBD#2] following run n-2\n"
            "qel-gate: [api] 0s: phase Running\n"
            "qel-gate: [db\xEF\xBF\xBD#2] 0s: run not listed yet\n"
            "\r\x1b[Kqel-gate: 3s: 2 runs going"
            "\r\x1b[Kqel-gate: [api] 5s: PASSED\n"
            "qel-gate: 3s: 2 runs going"
            "\r\x1b[Kqel-gate: [db\xEF\xBF\xBD#2] 5s: poll failed: HTTP 502; polling again\n"
            "qel-gate: 3s: 2 runs going"
            "\r\x1b[Kqel-gate: 7s: 1 run going"
            "\r\x1b[Kqel-gate: [db\xEF\xBF\xBD#2] 9s: error\n"
            "qel-gate: 7s: 1 run going"
            "\r\x1b[K<end>qel-gate: [api] PASSED: run n-1 ended in phase Completed\n"
            "qel-gate: [db\xEF\xBF\xBD#2] error: the service refused the API key (HTTP 401)\n"
            "qel-gate: ERROR: 2 runs: 1 passed, 1 error\n");
}

}  // namespace
}  // namespace qel::gate
