#include "gate/follow.h"

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "pkg/env/output.h"
#include "testing/fake-transport.h"
#include "testing/gate-answers.h"

namespace qel::gate {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using testutil::Answer;
using testutil::Busy;
using testutil::Launched;
using testutil::Listed;
using testutil::NoAnswer;
using testutil::NotListed;

// One run, launched or followed (by `notify`), waited for as the gate's only run.
class FollowTest : public ::testing::Test {
 protected:
  Outcome Go(std::vector<PostResult> plays, std::string notify = "",
             FollowSettings settings = Settings()) {
    transport_.Play(std::move(plays));
    return Wait(settings, std::move(notify), progress_, [this] { return Draw(); });
  }
  Outcome Go(std::vector<PostResult> plays, FollowSettings settings) {
    return Go(std::move(plays), "", settings);
  }

  // Waits for the one run, its record made as the gate makes it: the suite is kept in suite_.
  Outcome Wait(const FollowSettings& settings, std::string notify, Progress& progress,
               const RandomSource& random = {}) {
    suite_ = SuiteReport{};
    const bool followed = !notify.empty();
    suite_.runs.push_back(NewRun(RunRequest(std::move(notify)), followed, {}));
    FollowAll(settings, suite_, fake_.env(), transport_, progress, random);
    return suite_.runs.front().outcome;
  }

  // Moves the clock on to the next whole second of the calendar.
  void ToWholeSecond() {
    const auto wall = clock_.WallNow();
    clock_.Advance(std::chrono::ceil<seconds>(wall.time_since_epoch()) - wall.time_since_epoch());
  }

  // "+N": the HTTP date N seconds from now on the fake calendar; any other text as it is.
  std::string DateOrText(const std::string& text) {
    if (!text.starts_with("+")) return text;
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::floor<seconds>(clock_.WallNow()) + seconds(std::stoi(text.substr(1))));
    std::tm fields{};
    gmtime_r(&t, &fields);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &fields);
    return date;
  }

  // The random source: `draws_` in turn, over and over.
  double Draw() {
    ++drawn_;
    return draws_.empty() ? 0.5 : draws_[(drawn_ - 1) % draws_.size()];
  }

  // The request values of the run: a launch of wf, or following `notify`.
  static APIDetails RunRequest(std::string notify) {
    return {.AccoundID = "acc",
            .OrganizationID = "default",
            .NotifyID = std::move(notify),
            .ApiKey = "key",
            .ProjectID = "proj",
            .WorkflowID = "wf",
            .Server = "http://127.0.0.1:1/q"};
  }

  // A delay of 5 s and no jitter, within a timeout of 60 s.
  static FollowSettings Settings() {
    return {.schedule = {.delay = seconds(5), .jitter_percent = 0}, .timeout = seconds(60)};
  }

  std::string Operation(size_t request) const {
    auto body = nlohmann::json::parse(transport_.requests().at(request).body);
    std::string query = body["query"];
    return query.substr(0, query.find('('));
  }

  testutil::FakeEnv fake_;
  testutil::FakeClock& clock_ = fake_.clock;
  testutil::FakeSleeper& sleeper_ = fake_.sleeper;
  int& signal_ = fake_.signal;
  testutil::FakeTransport transport_{clock_};
  SuiteReport suite_;  // the last wait's
  StringOutput err_;
  Progress progress_{err_, /*live=*/false};
  std::vector<double> draws_;
  size_t drawn_ = 0;
};

// The run's own wait starts at its launch and ends when it is seen ended; each phase seen is kept
// once, at the moment it was first seen. (Each request takes 50 ms on the fake clock.)
TEST_F(FollowTest, TheRunsOwnWaitAndThePhasesSeen) {
  const auto start = clock_.WallNow();
  Outcome o =
      Go({Launched("n-1"), NotListed(), Listed("Running"), Listed("Running"), Listed("Completed")});
  ASSERT_EQ(o.status, Status::kPassed);
  ASSERT_TRUE(o.own_start);
  EXPECT_EQ(*o.own_start, start);  // the launch
  ASSERT_EQ(o.timeline.size(), 2u);
  EXPECT_EQ(o.timeline[0].phase, "Running");
  EXPECT_EQ(o.timeline[0].at, milliseconds(5150));
  EXPECT_EQ(o.timeline[1].phase, "Completed");
  EXPECT_EQ(o.timeline[1].at, milliseconds(15250));
  EXPECT_EQ(o.own_wait, milliseconds(15250));

  // Followed, its own wait starts at its first poll; a launch never sent leaves it unset.
  Outcome followed = Go({Listed("Completed")}, "n-2");
  ASSERT_TRUE(followed.own_start);
  ASSERT_EQ(followed.timeline.size(), 1u);
  EXPECT_EQ(followed.timeline[0].at, milliseconds(50));
  EXPECT_EQ(followed.own_wait, milliseconds(50));
}

// A service that names a new phase at every poll grows the timeline no further than 100 phases.
TEST_F(FollowTest, TheTimelineKeepsAHundredPhasesAtMost) {
  std::vector<PostResult> plays = {Launched("n-1")};
  for (int i = 0; i < 150; ++i) plays.push_back(Listed("Phase-" + std::to_string(i)));
  plays.push_back(Listed("Completed"));
  FollowSettings settings = Settings();
  settings.schedule.delay = seconds(1);
  settings.timeout = seconds(1000);
  Outcome o = Go(std::move(plays), settings);
  EXPECT_EQ(o.status, Status::kPassed);
  ASSERT_EQ(o.timeline.size(), 100u);
  EXPECT_EQ(o.timeline.back().phase, "Phase-99");
}

TEST_F(FollowTest, LaunchesThenPollsUntilTheRunEnds) {
  Outcome o = Go({Launched("n-1"), NotListed(), Listed("Running"), Listed("Completed", {100, 95})});
  EXPECT_EQ(o.status, Status::kPassed);
  EXPECT_EQ(o.notify_id, "n-1");
  ASSERT_TRUE(o.run && o.verdict);
  EXPECT_EQ(o.run->phase, "Completed");
  EXPECT_EQ(o.run->steps.size(), 2u);
  ASSERT_EQ(transport_.requests().size(), 4u);
  EXPECT_EQ(Operation(0), "mutation RunChaosExperiment");
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(Operation(i), "query ListWorkflowRun");
    auto body = nlohmann::json::parse(transport_.requests()[i].body);
    EXPECT_EQ(body["variables"]["request"]["notifyIDs"][0], "n-1");
  }
  for (const Request& r : transport_.requests()) {
    EXPECT_EQ(r.url, "http://127.0.0.1:1/q?accountIdentifier=acc");
    EXPECT_EQ(r.api_key, "key");
  }
  // The first poll follows the launch at once; then one wait of the delay after each poll.
  EXPECT_EQ(sleeper_.waits, (std::vector<nanoseconds>{seconds(5), seconds(5)}));
  EXPECT_EQ(transport_.times()[1], milliseconds(50));
  EXPECT_EQ(o.elapsed, clock_.Elapsed());
  // The suite of the one run is over the run's own start and wait.
  EXPECT_EQ(suite_.elapsed, o.elapsed);
  EXPECT_EQ(suite_.started, o.started);
  EXPECT_EQ(err_.text(),
            "qel-gate: launched workflow wf: run n-1\n"
            "qel-gate: 0s: run not listed yet\n"
            "qel-gate: 5s: phase Running\n"
            "qel-gate: 10s: phase Completed\n"
            "qel-gate: PASSED: run n-1 ended in phase Completed\n");
}

TEST_F(FollowTest, FollowingSendsNoLaunch) {
  Outcome o = Go({Listed("Completed_With_Probe_Failure", {100, 50})}, "n-7");
  EXPECT_EQ(o.status, Status::kFailed);
  EXPECT_EQ(o.notify_id, "n-7");
  ASSERT_EQ(transport_.requests().size(), 1u);
  EXPECT_EQ(Operation(0), "query ListWorkflowRun");
  EXPECT_TRUE(sleeper_.waits.empty());
  EXPECT_EQ(
      err_.text(),
      "qel-gate: following run n-7\n"
      "qel-gate: 0s: phase Completed_With_Probe_Failure\n"
      "qel-gate: FAILED: run n-7, phase Completed_With_Probe_Failure\n"
      "qel-gate: - the run ended in phase Completed_With_Probe_Failure, expected Completed\n");
}

TEST_F(FollowTest, FailedRunsAreJudgedAtOnce) {
  for (std::string phase : {"Error", "Failed", "Timeout", "Terminated", "Stopped"}) {
    transport_.Reset();
    Outcome o = Go({Listed(phase)}, "n-1");
    EXPECT_EQ(o.status, Status::kFailed) << phase;
    EXPECT_EQ(transport_.requests().size(), 1u) << phase;
  }
}

TEST_F(FollowTest, TransientFaultsAreToldAndPolledAgainWithABackoff) {
  FollowSettings s = Settings();
  s.timeout = seconds(600);
  Outcome o =
      Go({Launched("n-1"), Answer(500, "internal server error\n"),
          NoAnswer(NoReply::Kind::kTransient, "curl: (7) Couldn't connect"), Answer(200, "<html>"),
          Answer(200, R"({"errors":[{"message":"busy"}]})"), Answer(429, ""), Listed("Completed")},
         s);
  EXPECT_EQ(o.status, Status::kPassed);
  EXPECT_EQ(transport_.requests().size(), 7u);
  // The delay, then twice, four times ... as long after each fault in a row, up to a minute.
  EXPECT_EQ(sleeper_.waits, (std::vector<nanoseconds>{seconds(5), seconds(10), seconds(20),
                                                      seconds(40), seconds(60)}));
  EXPECT_EQ(err_.text(),
            "qel-gate: launched workflow wf: run n-1\n"
            "qel-gate: 0s: poll failed: HTTP 500: internal server error; polling again\n"
            "qel-gate: 5s: poll failed: curl: (7) Couldn't connect; polling again\n"
            "qel-gate: 15s: poll failed: the answer is not JSON; polling again\n"
            "qel-gate: 35s: poll failed: the service said: busy; polling again\n"
            "qel-gate: 1m15s: poll failed: HTTP 429; polling again\n"
            "qel-gate: 2m15s: phase Completed\n"
            "qel-gate: PASSED: run n-1 ended in phase Completed\n");
}

TEST_F(FollowTest, AGoodAnswerEndsTheBackoff) {
  struct Case {
    std::string name;
    std::vector<PostResult> plays;
    std::vector<nanoseconds> waits;
  } cases[] = {
      {"a run listed",
       {Launched("n-1"), Answer(500, ""), Answer(500, ""), Listed("Running"), Answer(500, ""),
        Listed("Completed")},
       {seconds(5), seconds(10), seconds(5), seconds(5)}},
      {"a run not listed yet",
       {Launched("n-1"), Answer(502, ""), Answer(502, ""), Answer(502, ""), NotListed(),
        Answer(502, ""), Listed("Completed")},
       {seconds(5), seconds(10), seconds(20), seconds(5), seconds(5)}},
  };
  for (const Case& c : cases) {
    transport_.Reset();
    sleeper_.waits.clear();
    Outcome o = Go(c.plays);
    EXPECT_EQ(o.status, Status::kPassed) << c.name << "\n" << err_.text();
    EXPECT_EQ(sleeper_.waits, c.waits) << c.name;
  }
}

TEST_F(FollowTest, RetryAfterHoldsTheNextPollBack) {
  // Each case starts on a whole second of the calendar; the poll is answered 100 ms later.
  struct Case {
    std::string name;
    int status;
    std::string retry_after;
    nanoseconds wait;
    std::string told;  // the progress line, or empty
  } cases[] = {
      {"429, seconds", 429, "12", seconds(12), "qel-gate: the service asked to wait 12s\n"},
      {"503, seconds", 503, " 7 ", seconds(7), "qel-gate: the service asked to wait 7s\n"},
      {"429, a date 30 s on", 429, "+30", seconds(30), "qel-gate: the service asked to wait 30s\n"},
      {"shorter than the delay", 429, "2", seconds(5), "qel-gate: the service asked to wait 2s\n"},
      {"a date in the past", 503, "Thu, 01 Jan 2026 00:00:00 GMT", seconds(5), ""},
      {"not a wait", 429, "soon", seconds(5), ""},
      {"from a status that asks for nothing", 500, "12", seconds(5), ""},
  };
  for (const Case& c : cases) {
    transport_.Reset();
    sleeper_.waits.clear();
    err_ = StringOutput();
    ToWholeSecond();
    Outcome o =
        Go({Launched("n-1"), Busy(c.status, DateOrText(c.retry_after)), Listed("Completed")});
    EXPECT_EQ(o.status, Status::kPassed) << c.name << "\n" << err_.text();
    EXPECT_EQ(sleeper_.waits, std::vector<nanoseconds>{c.wait}) << c.name;
    ASSERT_EQ(transport_.times().size(), 3u) << c.name;
    EXPECT_GE(transport_.times()[2] - transport_.times()[1], c.wait) << c.name;
    const std::string failed =
        "qel-gate: 0s: poll failed: HTTP " + std::to_string(c.status) + "; polling again\n";
    EXPECT_NE(err_.text().find(failed + c.told + "qel-gate: "), std::string::npos) << c.name << "\n"
                                                                                   << err_.text();
  }
}

TEST_F(FollowTest, RetryAfterPastTheDeadlineEndsTheWaitAtOnce) {
  // Each case starts on a whole second of the calendar, with a timeout of 60 s.
  struct Case {
    std::string name;
    std::string notify;
    std::vector<PostResult> before;  // the answers before the one that asks to wait
    int status;                      // that answer's
    std::string retry_after;         // "+N": a date N seconds after the start
    Status outcome;
    std::string end;  // the progress from the ask on
  } cases[] = {
      {"run seen going",
       "n-1",
       {Listed("Running")},
       503,
       "100",
       Status::kFailed,
       "qel-gate: the service asked to wait 100s\n"
       "qel-gate: FAILED: run n-1, phase Running\n"
       "qel-gate: - the run was still in phase Running when the service asked to wait 100 s, "
       "past the timeout of 60 s\n"},
      {"run never listed, a date",
       "n-1",
       {NotListed()},
       429,
       "+605",
       Status::kError,
       "qel-gate: the service asked to wait 600s\n"  // answered at 5.1 s
       "qel-gate: error: the service never listed run n-1 and asked to wait 600 s, past the "
       "timeout of 60 s\n"},
      {"launch refused",
       "",
       {},
       429,
       "3600",
       Status::kError,
       "qel-gate: the service asked to wait 3600s\n"
       "qel-gate: error: the service refused the launch (HTTP 429) and asked to wait 3600 s, "
       "past the timeout of 60 s\n"},
  };
  for (const Case& c : cases) {
    transport_.Reset();
    err_ = StringOutput();
    ToWholeSecond();
    std::vector<PostResult> plays = c.before;
    plays.push_back(Busy(c.status, DateOrText(c.retry_after)));
    const nanoseconds start = clock_.Elapsed();
    Outcome o = Go(plays, c.notify);
    EXPECT_EQ(o.status, c.outcome) << c.name;
    EXPECT_EQ(transport_.requests().size(), plays.size()) << c.name;  // nothing after the ask
    EXPECT_LT(clock_.Elapsed() - start, seconds(6)) << c.name;  // at once, not at the deadline
    EXPECT_TRUE(err_.text().ends_with(c.end)) << c.name << "\n" << err_.text();
    if (c.outcome == Status::kFailed) {
      ASSERT_TRUE(o.verdict) << c.name;
      EXPECT_EQ(FailureWord(o.verdict->checks.at(0).failure), "timeout") << c.name;
      EXPECT_EQ(o.verdict->checks.at(0).reason, o.verdict->reasons.at(0)) << c.name;
    }
  }
}

TEST_F(FollowTest, ALaunchRefusedWith429IsSentAgain) {
  struct Case {
    std::string name;
    std::vector<PostResult> plays;
    std::vector<nanoseconds> waits;
  } cases[] = {
      {"after its Retry-After",
       {Busy(429, "8"), Launched("n-1"), Listed("Completed")},
       {seconds(8)}},
      {"after the backoff",
       {Answer(429, "slow down"), Answer(429, "slow down"), Launched("n-1"), Listed("Completed")},
       {seconds(5), seconds(10)}},
  };
  for (const Case& c : cases) {
    transport_.Reset();
    sleeper_.waits.clear();
    err_ = StringOutput();
    Outcome o = Go(c.plays);
    EXPECT_EQ(o.status, Status::kPassed) << c.name << "\n" << err_.text();
    EXPECT_EQ(sleeper_.waits, c.waits) << c.name;
    ASSERT_EQ(transport_.requests().size(), c.plays.size()) << c.name;
    for (size_t i = 0; i + 1 < c.plays.size(); ++i) {
      EXPECT_EQ(Operation(i), "mutation RunChaosExperiment") << c.name << " " << i;
    }
    EXPECT_NE(err_.text().find("qel-gate: 0s: launch refused: HTTP 429"), std::string::npos)
        << err_.text();
  }
  // The first poll after the launch that got through finds the backoff back at the delay.
  transport_.Reset();
  sleeper_.waits.clear();
  Go({Answer(429, ""), Answer(429, ""), Launched("n-1"), Listed("Running"), Listed("Completed")});
  EXPECT_EQ(sleeper_.waits.back(), seconds(5));

  // Refused until the time is up: a timeout with no run.
  transport_.Reset();
  sleeper_.waits.clear();
  err_ = StringOutput();
  FollowSettings s = Settings();
  s.timeout = seconds(20);
  const nanoseconds start = clock_.Elapsed();
  Outcome o = Go({Answer(429, "")}, s);
  EXPECT_EQ(o.status, Status::kError);
  EXPECT_EQ(o.error, "the service refused the launch (HTTP 429) until the timeout of 20 s ended");
  for (size_t i = 0; i < transport_.requests().size(); ++i) {
    EXPECT_EQ(Operation(i), "mutation RunChaosExperiment");
  }
  EXPECT_GE(transport_.requests().size(), 3u);
  EXPECT_LE(clock_.Elapsed() - start, seconds(20));
}

TEST_F(FollowTest, JitterSpreadsEveryWaitAndOnlyLengthensAnAskedOne) {
  FollowSettings s = Settings();
  s.schedule.jitter_percent = 20;
  draws_ = {0, 1, 0, 1};
  Outcome o = Go(
      {Listed("Running"), Listed("Running"), Busy(429, "10"), Busy(429, "10"), Listed("Completed")},
      "n-1", s);
  EXPECT_EQ(o.status, Status::kPassed) << err_.text();
  EXPECT_EQ(drawn_, 4u);
  // 5 s less 20%, 5 s more 20%; then the asked 10 s as it is, and 20% more.
  EXPECT_EQ(sleeper_.waits,
            (std::vector<nanoseconds>{seconds(4), seconds(6), seconds(10), seconds(12)}));

  // Without jitter the random source is never drawn from.
  transport_.Reset();
  sleeper_.waits.clear();
  drawn_ = 0;
  s.schedule.jitter_percent = 0;
  Go({Listed("Running"), Listed("Running"), Listed("Completed")}, "n-1", s);
  EXPECT_EQ(drawn_, 0u);
  EXPECT_EQ(sleeper_.waits, (std::vector<nanoseconds>{seconds(5), seconds(5)}));
}

TEST_F(FollowTest, WhatEndsTheWaitAtOnce) {
  struct Case {
    std::string name;
    std::vector<PostResult> plays;
    size_t requests;
    std::string error;
  } cases[] = {
      {"key refused on launch",
       {Answer(401, R"({"errors":[{"message":"unauthorised"}]})")},
       1,
       R"(the service refused the API key on launch (HTTP 401: {"errors":[{"message":"unauthorised"}]}))"},
      {"key refused on a poll",
       {Launched("n-1"), Listed("Running"), Answer(403, "forbidden")},
       3,
       "the service refused the API key (HTTP 403: forbidden)"},
      {"launch answered 500", {Answer(500, "oops\nmore")}, 1, "the launch failed: HTTP 500: oops"},
      {"launch answered 503 with a Retry-After",
       {Busy(503, "1", "unavailable")},
       1,
       "the launch failed: HTTP 503: unavailable"},
      // The excerpt of a body is 200 bytes at the most, cut before a character that would pass
      // them; control characters and invalid bytes show as U+FFFD.
      {"long body",
       {Answer(502, std::string(199, 'x') + "\xC3\xA9 and more")},
       1,
       "the launch failed: HTTP 502: " + std::string(199, 'x')},
      {"body of exactly 200 bytes",
       {Answer(502, std::string(198, 'x') + "\xC3\xA9\nnext line")},
       1,
       "the launch failed: HTTP 502: " + std::string(198, 'x') + "\xC3\xA9"},
      {"body with control characters and invalid bytes",
       {Answer(502, "bad\x1B[2J\xFF\x80gate\xE2\x82way\r")},
       1,
       "the launch failed: HTTP 502: bad\xEF\xBF\xBD[2J\xEF\xBF\xBD\xEF\xBF\xBDgate"
       "\xEF\xBF\xBD\xEF\xBF\xBDway\xEF\xBF\xBD"},
      {"body of stray continuation bytes",
       {Answer(502, "a" + std::string(250, '\x80'))},
       1,
       "the launch failed: HTTP 502: a" +
           [] {
             std::string fffd;
             for (int i = 0; i < 199; ++i) fffd += "\xEF\xBF\xBD";
             return fffd;
           }()},
      {"launch not answered",
       {NoAnswer(NoReply::Kind::kTransient, "curl: (7) refused")},
       1,
       "the launch failed: curl: (7) refused"},
      {"launch names no run",
       {Answer(200, R"({"errors":[{"message":"no such workflow"}]})")},
       1,
       "the launch started no run: the service said: no such workflow"},
      {"poll gets 404",
       {Launched("n-1"), Answer(404, "not found")},
       2,
       "the poll failed: HTTP 404: not found"},
      {"launch redirected",
       {Answer(307, "")},
       1,
       "the launch failed: HTTP 307 (a redirect, which qel-gate does not follow: give --server "
       "the endpoint's own URL)"},
      {"poll redirected",
       {Launched("n-1"), Answer(301, "moved")},
       2,
       "the poll failed: HTTP 301 (a redirect, which qel-gate does not follow: give --server the "
       "endpoint's own URL): moved"},
      {"curl cannot run",
       {Launched("n-1"), NoAnswer(NoReply::Kind::kBroken, "curl: (3) bad URL")},
       2,
       "the poll failed: curl: (3) bad URL"},
      {"launched id no request can carry",
       {Launched("n\n1")},
       1,
       "Notify ID holds a control character (0x0A), which a request can't carry"},
  };
  for (const Case& c : cases) {
    transport_.Reset();
    err_ = StringOutput();
    Outcome o = Go(c.plays);
    EXPECT_EQ(o.status, Status::kError) << c.name;
    EXPECT_EQ(o.error, c.error) << c.name;
    EXPECT_EQ(transport_.requests().size(), c.requests) << c.name;
    EXPECT_FALSE(o.verdict) << c.name;
    EXPECT_TRUE(err_.text().ends_with("qel-gate: error: " + c.error + "\n")) << err_.text();
  }
}

TEST_F(FollowTest, TimeoutWithTheRunStillGoing) {
  FollowSettings s = Settings();
  s.timeout = seconds(10);
  Outcome o = Go({Listed("Running")}, "n-1", s);
  EXPECT_EQ(o.status, Status::kFailed);
  ASSERT_TRUE(o.verdict);
  EXPECT_EQ(o.verdict->reasons,
            std::vector<std::string>{
                "the run was still in phase Running when the timeout of 10 s ended"});
  // Polls at 0 s and 5 s; the last wait keeps one second for a last poll at 9 s, and every
  // request gets no more than the time left.
  ASSERT_EQ(transport_.times().size(), 3u);
  EXPECT_EQ(transport_.times()[0], seconds(0));
  EXPECT_EQ(transport_.times()[1], milliseconds(5050));
  EXPECT_EQ(transport_.times()[2], seconds(9));
  EXPECT_EQ(transport_.requests()[0].max_time, seconds(10));
  EXPECT_EQ(transport_.requests()[2].max_time, seconds(1));
  EXPECT_LE(clock_.Elapsed(), seconds(10));
}

TEST_F(FollowTest, RequestsGetAtMostAMinute) {
  FollowSettings s = Settings();
  s.timeout = seconds(600);
  Outcome o = Go({Launched("n-1"), Listed("Completed")}, s);
  EXPECT_EQ(o.status, Status::kPassed);
  for (const Request& r : transport_.requests()) EXPECT_EQ(r.max_time, seconds(60));
}

TEST_F(FollowTest, RunNeverListed) {
  FollowSettings s = Settings();
  s.timeout = seconds(3);
  s.schedule.delay = seconds(1);
  Outcome o = Go({NotListed()}, "n-9", s);
  EXPECT_EQ(o.status, Status::kError);
  EXPECT_EQ(o.error, "the service never listed run n-9 within the timeout of 3 s");
  EXPECT_FALSE(o.run);
}

TEST_F(FollowTest, StopSignals) {
  // During a wait: the sleeper fails and the signal is read.
  signal_ = 15;
  sleeper_.stop_at = 2;
  Go({Launched("n-1"), Listed("Running")});
  EXPECT_EQ(suite_.stop_signal, 15);
  EXPECT_EQ(transport_.requests().size(), 3u);

  // During a request: the transport says so.
  transport_.Reset();
  sleeper_.stop_at = 0;
  Go({Launched("n-1"), NoAnswer(NoReply::Kind::kStopped, "stopped", 2)});
  EXPECT_EQ(suite_.stop_signal, 2);
  EXPECT_EQ(transport_.requests().size(), 2u);

  // A sleeper that fails with no signal received is a failure of its own.
  transport_.Reset();
  signal_ = 0;
  sleeper_.waits.clear();
  sleeper_.stop_at = 1;
  Outcome broken = Go({Launched("n-1"), Listed("Running")});
  EXPECT_EQ(suite_.stop_signal, 0);
  EXPECT_EQ(broken.status, Status::kError);
  EXPECT_EQ(broken.error, "the wait failed: stopped");
}

TEST_F(FollowTest, LiveProgressTicksEverySecondOfAWait) {
  Progress live(err_, /*live=*/true);
  transport_.Play({Listed("Running"), Listed("Completed")});
  FollowSettings s = Settings();
  s.schedule.delay = seconds(3);
  Outcome o = Wait(s, "n-1", live);
  EXPECT_EQ(o.status, Status::kPassed);
  EXPECT_EQ(sleeper_.waits, (std::vector<nanoseconds>{seconds(1), seconds(1), seconds(1)}));

  // A wait that jitter lengthened to 3.6 s: three ticks of a second and what is left.
  transport_.Reset();
  sleeper_.waits.clear();
  transport_.Play({Listed("Running"), Listed("Completed")});
  s.schedule.jitter_percent = 20;
  EXPECT_EQ(Wait(s, "n-1", live, [] { return 1.0; }).status, Status::kPassed);
  EXPECT_EQ(sleeper_.waits,
            (std::vector<nanoseconds>{seconds(1), seconds(1), seconds(1), milliseconds(600)}));
  EXPECT_NE(err_.text().find("\r\x1b[Kqel-gate: 2s: phase Running"), std::string::npos)
      << err_.text();
  EXPECT_TRUE(err_.text().ends_with("\r\x1b[Kqel-gate: PASSED: run n-1 ended in phase Completed\n"))
      << err_.text();
}

}  // namespace
}  // namespace qel::gate
