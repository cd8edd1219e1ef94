// A suite of runs under one wait: launches first, then rounds that poll every run still going at
// once, one schedule, one timeout, verdicts fixed as runs end.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "gate/follow.h"
#include "pkg/env/output.h"
#include "testing/fake-transport.h"
#include "testing/gate-answers.h"

namespace qel::gate {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testutil::Answer;
using testutil::Busy;
using testutil::Launched;
using testutil::Listed;

// A service of canned runs: a launch of workflow W starts run "n-W" (or gets launches[W]); each
// poll of run N gets the next of polls[N], the last one again once they are used up.
struct FakeService {
  std::map<std::string, PostResult> launches;
  std::map<std::string, std::vector<PostResult>> polls;
  std::map<std::string, size_t> polled;
  std::vector<std::string> log;  // "launch W" or "poll N", in order

  PostResult operator()(const Request& request) {
    auto body = nlohmann::json::parse(request.body);
    const std::string query = body["query"];
    if (query.starts_with("mutation RunChaosExperiment")) {
      const std::string workflow = body["variables"]["workflowID"];
      log.push_back("launch " + workflow);
      if (auto it = launches.find(workflow); it != launches.end()) return it->second;
      return Launched("n-" + workflow);
    }
    const std::string notify = body["variables"]["request"]["notifyIDs"][0];
    log.push_back("poll " + notify);
    const std::vector<PostResult>& plays = polls[notify];
    if (plays.empty()) return Listed("Running");
    size_t& n = polled[notify];
    return plays[std::min(n++, plays.size() - 1)];
  }
};

class FollowSuiteTest : public ::testing::Test {
 protected:
  FollowSuiteTest() {
    transport_.answer = [this](const Request& r) { return service_(r); };
  }

  static APIDetails Run(std::string workflow, std::string notify = "") {
    return {.AccoundID = "acc",
            .OrganizationID = "default",
            .NotifyID = std::move(notify),
            .ApiKey = "key",
            .ProjectID = "proj",
            .WorkflowID = std::move(workflow),
            .Server = "http://127.0.0.1:1/q"};
  }

  // Waits for the suite of `runs`, each record made as the gate makes it, with a delay of 5 s and
  // no jitter, within a timeout of 60 s.
  SuiteReport Go(std::vector<APIDetails> runs, bool fail_fast = false) {
    const FollowSettings s{.schedule = {.delay = seconds(5), .jitter_percent = 0},
                           .timeout = seconds(60),
                           .fail_fast = fail_fast};
    SuiteReport suite;
    for (APIDetails& r : runs) {
      const bool followed = !r.NotifyID.empty();
      suite.runs.push_back(
          NewRun(std::move(r), followed, {.expect_phases = {"Completed"}, .min_probe = 90}));
    }
    FollowAll(s, suite, fake_.env(), transport_, progress_);
    return suite;
  }

  testutil::FakeEnv fake_;
  testutil::FakeTransport transport_{fake_.clock};
  FakeService service_;
  StringOutput err_;
  Progress progress_{err_, /*live=*/false};
};

// Each run of a suite has a wait of its own: from its launch, or from its first poll when
// followed (after the launches), to the moment it was seen ended.
TEST_F(FollowSuiteTest, EachRunsOwnWaitStartsAtItsLaunchOrFirstPoll) {
  service_.polls["n-a"] = {Listed("Running"), Listed("Completed")};
  service_.polls["n-f"] = {Listed("Completed")};
  const auto start = fake_.clock.WallNow();
  SuiteReport suite = Go({Run("a"), Run("b"), Run("", "n-f")});
  ASSERT_EQ(suite.runs.size(), 3u);
  const Outcome& a = suite.runs[0].outcome;
  const Outcome& b = suite.runs[1].outcome;
  const Outcome& f = suite.runs[2].outcome;
  EXPECT_EQ(suite.started, start);
  ASSERT_TRUE(a.own_start && b.own_start && f.own_start);
  EXPECT_EQ(*a.own_start, start);
  EXPECT_EQ(*b.own_start, start + milliseconds(50));   // launched second
  EXPECT_EQ(*f.own_start, start + milliseconds(100));  // its first poll, after both launches
  EXPECT_EQ(f.timeline.size(), 1u);
  EXPECT_LT(f.own_wait, a.own_wait);  // seen ended in the first round, a in the second
  EXPECT_EQ(a.timeline.size(), 2u);
}

TEST_F(FollowSuiteTest, LaunchesFirstThenPollsEveryRunStillGoingEachRound) {
  service_.polls["n-a"] = {Listed("Running"), Listed("Completed")};
  service_.polls["n-b"] = {Listed("Running"), Listed("Running"), Listed("Completed", {50})};
  service_.polls["n-9"] = {Listed("Error")};
  SuiteReport o = Go({Run("a"), Run("b"), Run("", "n-9")});

  EXPECT_EQ(StatusesOf(o),
            (std::vector<Status>{Status::kPassed, Status::kFailed, Status::kFailed}));
  EXPECT_EQ(service_.log, (std::vector<std::string>{"launch a", "launch b",  // launches first
                                                    "poll n-a", "poll n-b", "poll n-9",  // round 1
                                                    "poll n-a", "poll n-b",              // round 2
                                                    "poll n-b"}));                       // round 3
  EXPECT_EQ(transport_.batches(), (std::vector<size_t>{3, 2, 1}));
  EXPECT_EQ(fake_.sleeper.waits.size(), 2u);  // one wait between rounds, not one per run
  EXPECT_EQ(o.runs[0].outcome.notify_id, "n-a");
  EXPECT_EQ(o.runs[2].outcome.notify_id, "n-9");
  // A run's verdict is fixed when it ends: its elapsed time stops there.
  EXPECT_LT(o.runs[0].outcome.elapsed, o.runs[1].outcome.elapsed);
  EXPECT_EQ(o.elapsed, o.runs[1].outcome.elapsed);
  EXPECT_EQ(err_.text(),
            "qel-gate: [a] launched workflow a: run n-a\n"
            "qel-gate: [b] launched workflow b: run n-b\n"
            "qel-gate: [n-9] following run n-9\n"
            "qel-gate: [a] 0s: phase Running\n"
            "qel-gate: [b] 0s: phase Running\n"
            "qel-gate: [n-9] 0s: phase Error\n"
            "qel-gate: [n-9] 0s: FAILED\n"
            "qel-gate: [a] 5s: phase Completed\n"
            "qel-gate: [a] 5s: PASSED\n"
            "qel-gate: [b] 10s: phase Completed\n"
            "qel-gate: [b] 10s: FAILED\n"
            "qel-gate: [a] PASSED: run n-a ended in phase Completed\n"
            "qel-gate: [b] FAILED: run n-b, phase Completed\n"
            "qel-gate: [b] - probe step-0 succeeded 50%, below the bound of 90%\n"
            "qel-gate: [n-9] FAILED: run n-9, phase Error\n"
            "qel-gate: [n-9] - the run ended in phase Error, expected Completed\n"
            "qel-gate: FAILED: 3 runs: 1 passed, 2 failed\n");
}

// A launch fault makes that run an error and the others go on; a refused key ends the suite
// before any further launch; with --fail-fast the first run that fails ends the wait.
TEST_F(FollowSuiteTest, LaunchFaultsAndFailFast) {
  struct Case {
    std::string name;
    std::map<std::string, PostResult> launches;
    bool fail_fast;
    std::vector<Status> statuses;
    std::vector<std::string> log;
  } cases[] = {
      {"launch fault",
       {{"b", Answer(500, "boom")}},
       false,
       {Status::kPassed, Status::kError, Status::kPassed},
       {"launch a", "launch b", "launch c", "poll n-a", "poll n-c"}},
      {"refused key",
       {{"a", Answer(401, "no")}},
       false,
       {Status::kError, Status::kSkipped, Status::kSkipped},
       {"launch a"}},
      {"fail fast on a launch fault",
       {{"b", Answer(500, "boom")}},
       true,
       {Status::kSkipped, Status::kError, Status::kSkipped},
       {"launch a", "launch b"}},
  };
  for (Case& c : cases) {
    service_ = FakeService{};
    service_.launches = c.launches;
    service_.polls["n-a"] = {Listed("Completed")};
    service_.polls["n-c"] = {Listed("Completed")};
    SuiteReport o = Go({Run("a"), Run("b"), Run("c")}, c.fail_fast);
    EXPECT_EQ(StatusesOf(o), c.statuses) << c.name;
    EXPECT_EQ(service_.log, c.log) << c.name;
  }
}

TEST_F(FollowSuiteTest, FailFastStopsWaitingOnceOneRunFailed) {
  service_.polls["n-a"] = {Listed("Running")};  // never ends
  service_.polls["n-b"] = {Listed("Running"), Listed("Error")};
  SuiteReport o = Go({Run("a"), Run("b")}, /*fail_fast=*/true);
  EXPECT_EQ(StatusesOf(o), (std::vector<Status>{Status::kSkipped, Status::kFailed}));
  EXPECT_EQ(o.runs[0].outcome.error, "not waited for: run b failed (--fail-fast)");
  EXPECT_EQ(transport_.batches(), (std::vector<size_t>{2, 2}));
  EXPECT_TRUE(
      err_.text().ends_with("qel-gate: [a] skipped: not waited for: run b failed (--fail-fast)\n"
                            "qel-gate: [b] FAILED: run n-b, phase Error\n"
                            "qel-gate: [b] - the run ended in phase Error, expected Completed\n"
                            "qel-gate: FAILED: 2 runs: 1 failed, 1 skipped\n"))
      << err_.text();
}

// The next round waits for the longest Retry-After any poll got; faults in one round grow the
// backoff once; a good answer to any poll of the round ends it.
TEST_F(FollowSuiteTest, OneScheduleForTheWholeSuite) {
  struct Case {
    std::string name;
    std::vector<PostResult> a, b;
    std::vector<seconds> waits;  // the first waits, with --delay 5 and no jitter
  } cases[] = {
      {"retry-after of one poll holds the round",
       {Listed("Running"), Listed("Completed")},
       {Busy(429, "20"), Listed("Completed")},
       {seconds(20)}},
      {"the longest retry-after",
       {Busy(503, "30"), Listed("Completed")},
       {Busy(429, "20"), Listed("Completed")},
       {seconds(30)}},
      {"two faults in a round grow the backoff once",
       {Answer(502, ""), Answer(502, ""), Listed("Completed")},
       {Answer(502, ""), Answer(502, ""), Listed("Completed")},
       {seconds(5), seconds(10)}},
      {"a good answer ends the backoff",
       {Answer(502, ""), Answer(502, ""), Listed("Completed")},
       {Listed("Running"), Listed("Running"), Listed("Completed")},
       {seconds(5), seconds(5)}},
  };
  for (Case& c : cases) {
    service_ = FakeService{};
    service_.polls["n-a"] = c.a;
    service_.polls["n-b"] = c.b;
    fake_.sleeper.waits.clear();
    SuiteReport o = Go({Run("a"), Run("b")});
    EXPECT_EQ(StatusesOf(o), (std::vector<Status>{Status::kPassed, Status::kPassed})) << c.name;
    ASSERT_GE(fake_.sleeper.waits.size(), c.waits.size()) << c.name;
    for (size_t i = 0; i < c.waits.size(); ++i) {
      EXPECT_EQ(fake_.sleeper.waits[i], c.waits[i]) << c.name << " wait " << i;
    }
  }
}

// The timeout covers the whole suite: every run still going is judged (or fails) when it ends.
TEST_F(FollowSuiteTest, TheTimeoutEndsEveryRunStillGoing) {
  service_.polls["n-a"] = {Listed("Completed")};
  service_.polls["n-b"] = {Listed("Running")};
  service_.polls["n-c"] = {Answer(200, R"({"data":{"listWorkflowRun":{"workflowRuns":[]}}})")};
  SuiteReport o = Go({Run("a"), Run("b"), Run("c")});
  EXPECT_EQ(StatusesOf(o), (std::vector<Status>{Status::kPassed, Status::kFailed, Status::kError}));
  EXPECT_EQ(o.runs[2].outcome.error, "the service never listed run n-c within the timeout of 60 s");
  EXPECT_LE(o.elapsed, seconds(60));
}

// A stop signal during a round stops every request of it and the whole wait; no verdict is told.
TEST_F(FollowSuiteTest, AStopEndsTheSuite) {
  transport_.answer = [this](const Request& r) -> PostResult {
    if (service_.log.size() == 3) {
      return std::unexpected(NoReply{NoReply::Kind::kStopped, "stopped", 15});
    }
    return service_(r);
  };
  SuiteReport o = Go({Run("a"), Run("b"), Run("c")});
  EXPECT_EQ(o.stop_signal, 15);        // the suite's, for every run of it
  EXPECT_EQ(service_.log.size(), 3u);  // after the stop, nothing more is sent
  EXPECT_EQ(err_.text().find("FAILED"), std::string::npos) << err_.text();
  EXPECT_EQ(err_.text().find("PASSED"), std::string::npos) << err_.text();
}

}  // namespace
}  // namespace qel::gate
