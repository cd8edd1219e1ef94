// qel-gate as a pipeline runs it: the built program, real curl, and qel-sandbox on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <regex>
#include <thread>

#include "pkg/build/build-settings.h"
#include "pkg/process/process.h"
#include "testing/files.h"
#include "testing/gate-e2e.h"
#include "testing/processes.h"
#include "testing/redirector.h"
#include "testing/runs.h"
#include "testing/sandbox-test.h"
#include "testing/subprocess.h"

namespace qel::gate {
namespace {

// The help as users see it, whole: a change to any of its tables (reports, CIs, values) shows
// here. The default endpoint is a build setting.
TEST(GateHelpTest, TheHelpIsWhatUsersRead) {
  // If the golden file cannot be read, the fallback text takes its place; the help cannot equal
  // it, so the comparison below fails and shows the cause.
  std::string want = testutil::ReadGolden("gate/testdata/help.txt").value_or("<no golden file>");
  const std::string marker = "@DEFAULT_SERVER@";
  // Only the first marker is replaced, so the golden file may name the default endpoint once.
  if (size_t at = want.find(marker); at != std::string::npos) {
    want.replace(at, marker.size(), build::kDefaultServer);
  }
  for (const char* flag : {"--help", "-h"}) {
    auto r = testutil::RunProgram({kGate, flag}, {});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->out, want) << flag;
    EXPECT_EQ(r->err, "");
  }
}

// A run that meets its bounds: exit code 0, progress on stderr alone, and three reports that
// agree. The run lasts 2 seconds so that a poll can find it in phase Running before it completes.
TEST_F(GateE2ETest, PassingRun) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "2"}));
  auto r = Gate(
      Launch("demo-complete", {"--min-probe", "90", "--min-score", "100", "--junit", "report.xml",
                               "--json", "report.json", "--summary", "summary.md"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("qel-gate: launched workflow demo-complete: run ")) << r.err;
  EXPECT_NE(r.err.find(": phase Running\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": phase Completed\nqel-gate: PASSED: run "), std::string::npos) << r.err;
  // Requests() counts the launches first and the polls second. One launch means that the gate
  // started a single run, however often it polled.
  EXPECT_EQ(Requests().first, 1);

  pugi::xml_document doc = Junit("report.xml");
  pugi::xml_node suite = Suite(doc);
  EXPECT_STREQ(suite.attribute("name").value(), "demo-complete");
  // The four test cases are the phase, the two probes and the score, in the order that the list of
  // names below fixes.
  EXPECT_STREQ(suite.attribute("tests").value(), "4");
  EXPECT_STREQ(suite.attribute("failures").value(), "0");
  std::vector<std::string> names;
  for (pugi::xml_node c : suite.children("testcase")) {
    names.push_back(c.attribute("name").value());
    EXPECT_STREQ(c.attribute("classname").value(), "qel-gate.demo-complete");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"phase", "probe: pod-delete", "probe: pod-cpu-hog",
                                             "resiliency score"}));

  auto json = nlohmann::json::parse(testutil::ReadFile(Path("report.json")).value_or(""));
  EXPECT_EQ(json["phase"], "Completed");
  EXPECT_EQ(json["passed"], true);
  EXPECT_EQ(json["resiliencyScore"], 100);
  EXPECT_EQ(json["steps"].size(), 2u);
  EXPECT_EQ(json["error"], nullptr);
  EXPECT_TRUE(testutil::ReadFile(Path("summary.md"))
                  .value_or("")
                  .starts_with("### qel-gate: PASSED, phase Completed, run "));
}

// Finished runs judged by phase and by probe bound. The first two cases take the same workflow,
// whose probe reaches 50%: that fails a bound of 90 and meets a bound of 40, and the second case
// also accepts the phase, so the gate passes it.
TEST_F(GateE2ETest, FailedRunsAndTheirReasons) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  struct Case {
    std::string workflow;
    std::vector<std::string> flags;
    // The type of each failure in the JUnit report, in the order of the test cases. An empty list
    // means that the gate must pass, and so also picks the exit code expected below.
    std::vector<std::string> failure_types;
    std::string reason;
  } cases[] = {
      {"demo-probe-failure",
       {"--min-probe", "90"},
       {"phase", "probe"},
       "qel-gate: - probe pod-network-latency succeeded 50%, below the bound of 90%\n"},
      {"demo-probe-failure",
       {"--expect-phase", "Completed, Completed_With_Probe_Failure", "--min-probe", "40"},
       {},
       ""},
      {"demo-stopped",
       {},
       {"phase"},
       "qel-gate: - the run ended in phase Stopped, expected Completed\n"},
      {"demo-error",
       {},
       {"phase"},
       "qel-gate: - the run ended in phase Error, expected Completed\n"},
  };
  for (const Case& c : cases) {
    // The cases are const here, so --junit is added to a copy of the flags. Each case writes the
    // same report.xml, which therefore has to be read before the next gate starts.
    auto r = Gate(Launch(c.workflow, [&] {
      std::vector<std::string> f = c.flags;
      f.insert(f.end(), {"--junit", "report.xml"});
      return f;
    }()));
    EXPECT_EQ(r.exit_code, c.failure_types.empty() ? 0 : 1) << c.workflow << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    std::vector<std::string> types;
    pugi::xml_document doc = Junit("report.xml");
    for (pugi::xml_node tc : Suite(doc).children("testcase")) {
      // A test case without a failure gives a null node, which counts as false, so passed checks
      // add nothing to the list.
      if (pugi::xml_node f = tc.child("failure")) types.push_back(f.attribute("type").value());
    }
    EXPECT_EQ(types, c.failure_types) << c.workflow;
  }
}

// The gate has to stop at the final phase. The 60 s limit lies far above the run's 2 s and far
// below the timeout of 600 s, so it tells the two behaviours apart even on a slow machine.
TEST_F(GateE2ETest, FailedRunIsJudgedAtOnceNotAfterTheTimeout) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "2"}));
  Clock::time_point start = Clock::now();
  auto r = Gate(Launch("demo-error", {"--timeout", "600"}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_LT(Clock::now() - start, seconds(60));
  EXPECT_NE(r.err.find(": phase Error\nqel-gate: FAILED: run "), std::string::npos) << r.err;
}

// A timeout is a verdict on the run, not an error of the gate: the exit code is 1, as for a failed
// run, and the reports carry the last phase seen. Only the failure's type, "timeout", sets it
// apart from a run that ended in the wrong phase.
TEST_F(GateE2ETest, RunThatNeverEndsTimesOut) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto r = Gate(Launch("demo-never-ends", {"--timeout", "3", "--jitter", "0", "--junit",
                                           "report.xml", "--json", "report.json"}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(
      r.err.find("qel-gate: - the run was still in phase Running when the timeout of 3 s ended\n"),
      std::string::npos)
      << r.err;
  pugi::xml_document doc = Junit("report.xml");
  pugi::xml_node phase = Suite(doc).find_child_by_attribute("testcase", "name", "phase");
  EXPECT_STREQ(phase.child("failure").attribute("type").value(), "timeout");
  double time = std::stod(Suite(doc).attribute("time").value());
  // The reported time has to lie near the timeout of 3 s; one second less is still accepted.
  EXPECT_GE(time, 2.0);
  EXPECT_LT(time, 3.0 + kPatience.count());  // the unit tests pin the last poll's time limit
  auto json = nlohmann::json::parse(testutil::ReadFile(Path("report.json")).value_or(""));
  EXPECT_EQ(json["phase"], "Running");
  EXPECT_EQ(json["passed"], false);
}

// A refused key ends the gate on the first answer with exit code 2, which marks an error of the
// gate, where 1 marks a run that failed. The reports are written all the same: the JUnit file
// holds a test case named qel-gate with an <error> in place of a <failure>.
TEST_F(GateE2ETest, RefusedKeyEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto launch = Gate(Launch("demo-complete", {"--junit", "report.xml", "--json", "report.json"}),
                     Env("wrong-key"));
  EXPECT_EQ(launch.exit_code, 2) << launch.err;
  EXPECT_TRUE(launch.err.starts_with(
      "qel-gate: error: the service refused the API key on launch (HTTP 401: "))
      << launch.err;
  EXPECT_EQ(sandbox_->log_lines().size(), 1u);  // never sent again
  pugi::xml_document doc = Junit("report.xml");
  pugi::xml_node c = Suite(doc).child("testcase");
  EXPECT_STREQ(c.attribute("name").value(), "qel-gate");
  EXPECT_TRUE(std::string(c.child("error").attribute("message").value())
                  .starts_with("the service refused the API key on launch"));
  auto json = nlohmann::json::parse(testutil::ReadFile(Path("report.json")).value_or(""));
  EXPECT_TRUE(json["error"].get<std::string>().starts_with("the service refused the API key"));
}

// The test launches the run itself and hands its id to the gate by --notify-id, so the gate has
// only to poll. The same arguments then serve a second time with a wrong key, and the same run is
// asked for at a wrong path.
TEST_F(GateE2ETest, FollowsARunWithoutLaunching) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({"--run-seconds", "2"}));  // the default key
  auto notify = testutil::StartRun(*sandbox_, "demo-probe-failure");
  ASSERT_TRUE(notify) << notify.error().text();
  std::vector<std::string> args = Target();
  args.insert(args.end(), {"--notify-id", *notify, "--delay", "1", "--junit", "report.xml"});
  auto r = Gate(args, Env("sandbox-key"));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("qel-gate: following run " + *notify + "\n")) << r.err;
  EXPECT_EQ(Requests().first, 1);  // the test's own launch only
  EXPECT_GE(Requests().second, 1);
  pugi::xml_document doc = Junit("report.xml");
  // No workflow is named on this command line, so the suite takes the run's id as its name.
  EXPECT_EQ(Suite(doc).attribute("name").value(), *notify);

  // A refused key on a poll ends the wait too.
  auto refused = Gate(args, Env("wrong-key"));
  EXPECT_EQ(refused.exit_code, 2) << refused.err;
  // The service's answer is quoted as it came. ends_with leaves room for the "following run" line
  // that the gate prints before it polls.
  EXPECT_TRUE(refused.err.ends_with(
      "qel-gate: error: the service refused the API key (HTTP 401: "
      "{\"errors\":[{\"message\":\"unauthorized: the API key is not valid\"}]})\n"))
      << refused.err;

  // So does an answer no later poll can mend (HTTP 404 from a wrong path), well before --timeout.
  std::vector<std::string> wrong_path = {"--server",     sandbox_->origin() + "/no-such-path",
                                         "--account-id", "sandbox-account",
                                         "--project-id", "sandbox-project",
                                         "--notify-id",  *notify,
                                         "--timeout",    "600"};
  auto lost = Gate(wrong_path, Env("sandbox-key"));
  EXPECT_EQ(lost.exit_code, 2) << lost.err;
  // The quotes around the path are escaped twice, once for C++ and once for JSON, because the
  // message holds the body of the answer and not the text inside it.
  EXPECT_TRUE(
      lost.err.ends_with("qel-gate: error: the poll failed: HTTP 404: "
                         "{\"errors\":[{\"message\":\"no endpoint at "
                         "\\\"/no-such-path\\\"\"}]}\n"))
      << lost.err;
}

// The gate follows no redirect: a 307 to the real endpoint, on a second server, ends it with one
// line, and the second server, which would have got the key, receives nothing.
TEST_F(GateE2ETest, ARedirectIsNotFollowed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The redirector points at the fixture's own sandbox, so a gate that followed the 307 would
  // leave a line in the sandbox's log, which the last check expects to be empty.
  auto redirector = testutil::Redirector::Start(sandbox_->url());
  ASSERT_TRUE(redirector) << redirector.error().text();
  std::vector<std::string> args = Launch("demo-complete");
  // This relies on Launch() putting --server first, with its value at index 1. Another order of
  // flags there would overwrite the wrong argument here.
  args[1] = (*redirector)->origin() + "/gateway/chaos/manager/api/query";  // --server
  auto r = Gate(args);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.err,
            "qel-gate: error: the launch failed: HTTP 307 (a redirect, which qel-gate does not "
            "follow: give --server the endpoint's own URL)\n");
  // Exactly one request also shows that a redirect is not treated as a passing fault: the launch
  // is not sent again.
  EXPECT_EQ((*redirector)->requests(), 1);
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

// Faults between good answers must cost the gate a poll and no more. every:2 spoils every second
// poll, the first of them the second poll, so the run has to be going still by then: it lasts 2 s,
// with polls about 1 s apart.
TEST_F(GateE2ETest, TransientFaultsDuringPolls) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "2", "--fault", "every:2:http-500"}));
  auto r = Gate(Launch("demo-complete"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find(": poll failed: HTTP 500: internal server error; polling again\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Requests().first, 1);

  // The same for faults that leave no usable answer: a closed connection, JSON cut short and a
  // page of HTML. Start() runs again on each pass and the count of launches begins anew, which is
  // why it is 1 each time.
  for (std::string fault : {"every:2:close", "every:2:truncated-json", "every:2:html"}) {
    ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "2", "--fault", fault}));
    auto again = Gate(Launch("demo-complete"));
    EXPECT_EQ(again.exit_code, 0) << fault << "\n" << again.err;
    // Only the start of the message is compared, as the words after it depend on the fault.
    EXPECT_NE(again.err.find("poll failed: "), std::string::npos) << fault << "\n" << again.err;
    EXPECT_EQ(Requests().first, 1) << fault;
  }
}

// The milliseconds from one logged request to the next.
int64_t Gap(const nlohmann::json& from, const nlohmann::json& to) {
  // Both times come from the sandbox's log, so the gate's start-up and the test's own clock play
  // no part in the result.
  return to["time_ms"].get<int64_t>() - from["time_ms"].get<int64_t>();
}

// Each request of the sandbox's log answered HTTP 429 that another followed, and the milliseconds
// until that next one.
struct WaitAfter429 {
  // The log line of the refused request, kept whole so that tests can read its retry_after and
  // print it when a check fails.
  nlohmann::json line;
  int64_t ms;
};
// Pairs each refused request with its neighbour in the log, whatever kind of request that is. It
// therefore needs a log in order of time and with one gate's requests in it; two gates on one
// sandbox would shorten the gaps.
std::vector<WaitAfter429> WaitsAfter429(const std::vector<nlohmann::json>& lines) {
  std::vector<WaitAfter429> waits;
  // Stops before the last line, which has no successor. Written as i + 1 < size() because size() -
  // 1 would wrap round on an empty log.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i]["status"] == 429) waits.push_back({lines[i], Gap(lines[i], lines[i + 1])});
  }
  return waits;
}

// A gap of 2000 ms cannot be the plain --delay of 1 s, so it shows that the Retry-After of 2 was
// kept. The run lasts 4 s so that the second poll, the first to be refused, still finds it going.
TEST_F(GateE2ETest, PollsAnswered429WaitForTheRetryAfter) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "4", "--fault", "every:2:http-429:2"}));
  auto r = Gate(Launch("demo-complete", {"--jitter", "0"}));  // --delay 1
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("; polling again\nqel-gate: the service asked to wait 2s\n"),
            std::string::npos)
      << r.err;
  const std::vector<WaitAfter429> waits = WaitsAfter429(sandbox_->log_lines());
  for (const WaitAfter429& w : waits) {
    EXPECT_EQ(w.line["retry_after"], 2);
    EXPECT_GE(w.ms, 2000) << w.line.dump();
  }
  // The loop above checks nothing when the list is empty, so at least one refusal has to have been
  // followed by a request.
  EXPECT_GE(waits.size(), 1u);
  EXPECT_EQ(Requests().first, 1);
}

// Jitter only ever lengthens a wait a Retry-After asked for. Four gates at once, each against a
// sandbox of its own that answers every second poll 429 with Retry-After: 3, under the widest
// jitter: a wait spread both ways would come short about every other time.
TEST_F(GateE2ETest, JitterNeverShortensARetryAfterWait) {
  constexpr int kGates = 4;
  // Filled completely before the first thread starts: the threads refer to its elements, and a
  // push_back that grows the vector would move them.
  std::vector<testutil::Sandbox> sandboxes;
  for (int i = 0; i < kGates; ++i) {
    auto s = testutil::Sandbox::Start(
        {"--api-key", kKey, "--run-seconds", "8", "--fault", "every:2:http-429:3"});
    ASSERT_TRUE(s) << s.error().text();
    sandboxes.push_back(std::move(*s));
  }
  // Sized in advance, with one slot for each thread. No two threads write to the same element and
  // the vector does not grow, so no lock is needed.
  std::vector<testutil::RunOutput> results(kGates);
  std::vector<std::thread> gates;
  for (int i = 0; i < kGates; ++i) {
    // `i` is captured by value, since the loop goes on changing it. The rest is captured by
    // reference, which holds because all the threads are joined before these locals go out of
    // scope.
    gates.emplace_back([&, i] {
      // The arguments are spelled out because the fixture's helpers name its one sandbox, and here
      // each gate needs the URL and the folder of its own.
      auto r = testutil::RunProgram(
          {kGate, "--server", sandboxes[i].url(), "--account-id", "sandbox-account", "--project-id",
           "sandbox-project", "--workflow-id", "demo-complete", "--delay", "1", "--jitter", "100",
           "--timeout", "60"},
          {.cwd = sandboxes[i].dir().path(), .env = Env()});
      if (r) results[i] = std::move(*r);
    });
  }
  // The results and the logs are read only after every gate has ended; before that the threads may
  // still be writing to `results`.
  for (std::thread& t : gates) t.join();
  size_t asked = 0;
  for (int i = 0; i < kGates; ++i) {
    EXPECT_EQ(results[i].exit_code, 0) << results[i].err;
    for (const WaitAfter429& w : WaitsAfter429(sandboxes[i].log_lines())) {
      ++asked;
      EXPECT_GE(w.ms, 3000) << w.line.dump();
    }
  }
  // With 4 gates the sum has to reach 8. It is a total, so one gate may add a single wait if
  // another adds three.
  EXPECT_GE(asked, size_t{kGates} * 2);  // two a gate, so that a shortened wait can hardly hide
}

// Without Retry-After the wait doubles while the faults go on: three launches refused in a row
// are sent again about 1, 2 and 4 s apart (--delay 1), a wait that did not grow 1 s each time.
TEST_F(GateE2ETest, BackoffGrowsWhileTheFaultsGoOn) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0", "--fault", "first:3:http-429"}));
  auto r = Gate(Launch("demo-complete", {"--jitter", "0"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The refusals carry no Retry-After, so the gate must not claim that it was asked to wait.
  EXPECT_EQ(r.err.find("asked to wait"), std::string::npos) << r.err;
  std::vector<nlohmann::json> lines = sandbox_->log_lines();
  // An ASSERT, because the code below reads lines[0] to lines[3]: the three refusals and the
  // launch that is accepted.
  ASSERT_GE(lines.size(), 4u);
  const int64_t want_ms[] = {1000, 2000, 4000};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i]["operation"], "RunChaosExperiment");
    EXPECT_EQ(lines[i]["status"], 429);
    EXPECT_TRUE(lines[i]["retry_after"].is_null());
    // At least the wait; less than the next one (a request takes a few milliseconds).
    EXPECT_GE(Gap(lines[i], lines[i + 1]), want_ms[i]);
    // The windows do not overlap, so no gap can pass for another step: the first has to lie from
    // 1000 to 1899 ms, the second from 2000 to 2899 and the third from 4000 to 4899.
    EXPECT_LT(Gap(lines[i], lines[i + 1]), want_ms[i] + 900);
  }
  EXPECT_EQ(lines[3]["status"], 200);
  // Launches count whether or not they were accepted: three refused and one that started the run.
  EXPECT_EQ(Requests().first, 4);
}

// A Retry-After in the HTTP-date form holds the next poll back as the seconds would.
TEST_F(GateE2ETest, RetryAfterAsAnHttpDate) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "4", "--fault", "every:2:http-429:date:3"}));
  auto r = Gate(Launch("demo-complete", {"--jitter", "0"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The date names a whole second at least 3 s ahead, read a moment later: 3 or 4 s to wait (2 on
  // a machine so busy that the answer took a second to reach the gate).
  EXPECT_TRUE(std::regex_search(r.err, std::regex("; polling again\nqel-gate: the service asked "
                                                  "to wait [234]s\n")))
      << r.err;
  const std::vector<WaitAfter429> waits = WaitsAfter429(sandbox_->log_lines());
  // The floor stays at 3000 ms whichever number the gate printed, since the date lies at least 3 s
  // past the refusal.
  for (const WaitAfter429& w : waits) EXPECT_GE(w.ms, 3000) << w.line.dump();
  EXPECT_GE(waits.size(), 1u);
}

// A sandbox whose bucket holds one token a second: the gate meets its refusals and still passes
// within seconds, each request after a refusal no sooner than its Retry-After.
TEST_F(GateE2ETest, PassesUnderARateLimitOfOneRequestASecond) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "2", "--rate-limit", "1"}));
  // --timeout 20 is what holds the gate to a few seconds: if its waits added up to more, it would
  // end with a failing exit code and not with 0.
  auto r = Gate(Launch("demo-complete", {"--jitter", "0", "--timeout", "20"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<WaitAfter429> waits = WaitsAfter429(sandbox_->log_lines());
  for (const WaitAfter429& w : waits) {
    // retry_after counts seconds and the gap milliseconds, so a value of 1 asks for at least 1000
    // ms. On a null, get() throws, so a refusal without a Retry-After fails the test too.
    EXPECT_GE(w.ms, w.line["retry_after"].get<int64_t>() * 1000) << w.line.dump();
  }
  EXPECT_GE(waits.size(), 1u) << "the bucket refused nothing, so nothing was tested";
  EXPECT_EQ(Requests().first, 1);
}

// A refused launch is sent again, yet one run is all that may come of it. The log has to show the
// refusal, then the accepted launch, then nothing but polls of that run.
TEST_F(GateE2ETest, LaunchAnswered429IsSentAgainAndStartsOneRun) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1", "--fault", "first:1:http-429:1"}));
  auto r = Gate(Launch("demo-complete", {"--jitter", "0"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("qel-gate: 0s: launch refused: HTTP 429: ")) << r.err;
  EXPECT_NE(r.err.find("; launching again\nqel-gate: the service asked to wait 1s\n"
                       "qel-gate: launched workflow demo-complete: run "),
            std::string::npos)
      << r.err;
  std::vector<nlohmann::json> lines = sandbox_->log_lines();
  // At least three lines: the refused launch, the accepted one and a poll. With fewer, the indexes
  // below would run past the end or the last loop would check nothing.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0]["operation"], "RunChaosExperiment");
  EXPECT_EQ(lines[0]["status"], 429);
  EXPECT_EQ(lines[1]["operation"], "RunChaosExperiment");
  EXPECT_EQ(lines[1]["status"], 200);
  EXPECT_GE(lines[1]["time_ms"].get<int64_t>() - lines[0]["time_ms"].get<int64_t>(), 1000);
  // The log gives the run's id on the line of the accepted launch and on each poll, so comparing
  // them shows that the gate follows the run it started.
  const nlohmann::json run = lines[1]["notify_id"];
  // The id has to be a real string: a null here would equal the null of a line that names no run,
  // and the comparison below would mean nothing.
  ASSERT_TRUE(run.is_string()) << lines[1].dump();
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["operation"], "ListWorkflowRun") << lines[i].dump();
    EXPECT_EQ(lines[i]["notify_id"], run) << lines[i].dump();
  }
  EXPECT_EQ(Requests().first, 2);  // the refused launch and the one run
}

// When the service asks for a wait that reaches past the timeout, the gate ends without sitting it
// out. What it has seen by then decides the exit code: 1 with the last phase if the run was
// listed, 2 if it never was, as there is then no phase to judge.
TEST_F(GateE2ETest, RetryAfterPastTheTimeoutEndsTheWaitAtOnce) {
  struct Case {
    std::string name;
    std::vector<std::string> flags;  // after those that name the sandbox
    int exit_code;
    // The last lines of stderr. RUN stands for the run's id, which a case that launches cannot
    // know in advance.
    std::string end;
  } cases[] = {
      {"run seen going",
       {"--workflow-id", "demo-never-ends"},
       1,
       "qel-gate: the service asked to wait 300s\n"
       "qel-gate: FAILED: run RUN, phase Running\n"
       "qel-gate: - the run was still in phase Running when the service asked to wait 300 s, "
       "past the timeout of 120 s\n"},
      {"run never listed",
       {"--notify-id", "no-such-run"},
       2,
       "qel-gate: the service asked to wait 300s\n"
       "qel-gate: error: the service never listed run no-such-run and asked to wait 300 s, past "
       "the timeout of 120 s\n"},
  };
  for (const Case& c : cases) {
    // Every second poll is answered 503 with a Retry-After of 300 s, the first the second poll.
    ASSERT_NO_FATAL_FAILURE(Start({"--fault", "every:2:http-503:300"}));
    // Target() and not Launch(), since one of the cases launches a workflow and the other follows
    // a run by its id.
    std::vector<std::string> args = Target();
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.insert(args.end(), {"--delay", "1", "--timeout", "120", "--jitter", "0"});
    auto r = Gate(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.err;
    std::vector<nlohmann::json> lines = sandbox_->log_lines();
    ASSERT_FALSE(lines.empty()) << c.name;
    std::string end = c.end;
    // The search heeds case, so it passes over the word "run" and finds only the placeholder,
    // which the second case does not have. The id comes from the last log line, a poll, which
    // names the run.
    if (size_t at = end.find("RUN"); at != std::string::npos) {
      end.replace(at, 3, lines.back()["notify_id"].get<std::string>());
    }
    EXPECT_TRUE(r.err.ends_with(end)) << c.name << "\n" << r.err;
    // No request after the one that asked to wait.
    EXPECT_EQ(lines.back()["status"], 503) << c.name;
    EXPECT_EQ(lines.back()["retry_after"], 300) << c.name;
    // The first poll is answered and the second gets the 503; a third would mean that the gate
    // went on after all.
    EXPECT_EQ(Requests().second, 2) << c.name;
  }
}

// A run that the service does not list is asked for again until the timeout. The exit code is 2
// and not 1, because no phase was ever seen and the run cannot be said to have failed.
TEST_F(GateE2ETest, RunNeverListed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> args = Target();
  args.insert(args.end(),
              {"--notify-id", "no-such-run", "--delay", "1", "--timeout", "2", "--jitter", "0"});
  auto r = Gate(args);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      "qel-gate: error: the service never listed run no-such-run within the timeout of 2 s\n"))
      << r.err;
}

// Values are checked before the network is touched, yet the JUnit report is still written: it
// holds the same message as stderr, so a CI that reads only the report shows the cause as well.
TEST_F(GateE2ETest, BadInputIsRefusedBeforeAnyRequest) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    std::vector<std::string> flags;
    std::string error;
  } cases[] = {
      {{"--delay", "0"}, "--delay must be a whole number of seconds from 1 to 31536000, not \"0\""},
      {{"--timeout", "-1"},
       "--timeout must be a whole number of seconds from 1 to 31536000, not \"-1\""},
      {{"--timeout", "0"},
       "--timeout must be a whole number of seconds from 1 to 31536000, not \"0\""},
      {{"--min-probe", "101"},
       "--min-probe must be a percentage, a decimal number from 0 to 100, not \"101\""},
      {{"--min-score", "x"},
       "--min-score must be a percentage, a decimal number from 0 to 100, not \"x\""},
      {{"--expect-phase", "Completed,,Stopped"},
       "--expect-phase holds an empty phase name: \"Completed,,Stopped\""},
      {{"--config", "missing.json"}, "open missing.json: no such file or directory"},
      // Beside the run of demo-complete: each value given is a run, and a blank one names none.
      {{"--notify-id", ""}, "--notify-id is blank: \"\""},
      {{"--workflow-id", " "}, "--workflow-id is blank: \" \""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> flags = c.flags;
    flags.insert(flags.end(), {"--junit", "report.xml"});
    // The flags of the case are added to a launch that is valid without them, so the one bad value
    // is the only thing that the gate can object to.
    auto r = Gate(Launch("demo-complete", flags));
    EXPECT_EQ(r.exit_code, 2) << c.error;
    // Compares the whole of stderr, so a second message or a progress line would fail the test as
    // well.
    EXPECT_EQ(r.err, "qel-gate: error: " + c.error + "\n");
    pugi::xml_document doc = Junit("report.xml");
    EXPECT_EQ(Suite(doc).child("testcase").child("error").attribute("message").value(), c.error);
  }
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // gate reads it.
  std::ofstream(Path("empty.json")) << "[]";
  auto empty = Gate(Launch("demo-complete", {"--config", "empty.json"}));
  EXPECT_EQ(empty.exit_code, 2);
  EXPECT_EQ(empty.err, "qel-gate: error: configuration file empty.json holds no entry\n");

  // Mistakes on the command line itself: the layer's report, and no report file.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"stray"},
        std::vector<std::string>{"--no-such-flag", "--junit", "parse-error.xml"},
        std::vector<std::string>{"completion", "powershell"}}) {
    auto r = Gate(args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("parse-error.xml")));
  // One check covers all the gates above: the sandbox was started once, so a request from any of
  // them would still stand in its log.
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

// Shows which source wins. The file's key beats the one in the environment, and a flag beats the
// file's workflow, so each of the two exit codes can only come from the right choice.
TEST_F(GateE2ETest, ConfigurationFileAndFlagsTogether) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  // One entry with all that a gate needs to launch and poll. It also holds fileName and output,
  // which the gate accepts without acting on them: the last two checks find neither file.
  std::ofstream(Path("qel.json")) << nlohmann::json::array({{{"api", "monitor-experiment"},
                                                             {"apiKey", kKey},
                                                             {"accountId", "sandbox-account"},
                                                             {"projectId", "sandbox-project"},
                                                             {"workflowId", "demo-probe-failure"},
                                                             {"server", sandbox_->url()},
                                                             {"delay", "1"},
                                                             {"fileName", "ignored.sh"},
                                                             {"output", "ignored.json"}}})
                                         .dump();
  // With the environment's key the service would refuse the launch and the exit code would be 2. A
  // 1 shows that the run took place and was judged.
  auto from_file = Gate({"--config", "qel.json"}, Env("not-this-key"));
  EXPECT_EQ(from_file.exit_code, 1) << from_file.err;  // the file's workflow
  // The same file, but the flag names a workflow that passes, so 0 shows that the file's
  // demo-probe-failure was overridden.
  auto overridden = Gate({"--config", "qel.json", "--workflow-id", "demo-complete"}, Env(""));
  EXPECT_EQ(overridden.exit_code, 0) << overridden.err;
  EXPECT_FALSE(fs::exists(Path("ignored.sh")));
  EXPECT_FALSE(fs::exists(Path("ignored.json")));
}

// A step name goes from the service through stderr, XML and Markdown, each with characters of its
// own to escape. Markup, quotes and UTF-8 letters have to come back unchanged; only the bell, a
// control character, is replaced.
TEST_F(GateE2ETest, StepNamesThatXmlMustEscape) {
  const std::string name = "<probe> & \"quoted\" 'single' caf\xC3\xA9 \xE2\x9C\x93 bell\x07 end";
  // Differs from `name` in the bell alone, which XML 1.0 cannot hold even as a character
  // reference, so U+FFFD takes its place.
  const std::string shown =
      "<probe> & \"quoted\" 'single' caf\xC3\xA9 \xE2\x9C\x93 bell\xEF\xBF\xBD end";
  // The catalogue lives apart: the sandbox, and so its folder, does not exist yet.
  Expected<testutil::TempDir> catalog_dir = testutil::TempDir::Create();
  ASSERT_TRUE(catalog_dir) << catalog_dir.error().text();
  std::string catalog = catalog_dir->Join("catalog.json");
  // A catalogue with one workflow, whose only step carries the name and reaches 12.5%, below the
  // bound of 50 used below. It has to be written before Start(), which passes its path to the
  // sandbox.
  std::ofstream(catalog) << nlohmann::json::array(
                                {{{"id", "hostile"},
                                  {"finalPhase", "Completed_With_Probe_Failure"},
                                  {"durationSeconds", 0},
                                  {"steps",
                                   {{{"name", name}, {"probeSuccessPercentage", "12.5"}}}}}})
                                .dump();
  ASSERT_NO_FATAL_FAILURE(Start({"--catalog", catalog}));
  auto r =
      Gate(Launch("hostile", {"--min-probe", "50", "--junit", "report.xml", "--summary", "s.md"}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("qel-gate: - probe " + shown + " succeeded 12.5%, below the bound of 50%\n"),
            std::string::npos)
      << r.err;

  std::string xml = testutil::ReadFile(Path("report.xml")).value_or("");
  // Of the characters below U+0020, XML 1.0 allows only newline, tab and carriage return. The
  // bytes are taken as unsigned, because the letters outside ASCII would be negative in a signed
  // char and fail the comparison.
  for (unsigned char c : xml)
    EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t' || c == '\r') << int(c);
  // No character is written as a numeric reference, so the bell cannot have slipped through in
  // that form.
  EXPECT_EQ(xml.find("&#"), std::string::npos) << xml;
  pugi::xml_document doc = Junit("report.xml");
  // Searches by the name as the parser reads it back, so finding the test case proves that the
  // escapes in the file undo to the text shown.
  pugi::xml_node step =
      Suite(doc).find_child_by_attribute("testcase", "name", ("probe: " + shown).c_str());
  ASSERT_FALSE(step.empty()) << xml;
  EXPECT_STREQ(step.child("failure").attribute("type").value(), "probe");
  EXPECT_EQ(std::string(step.child("failure").text().get()),
            "probe " + shown + " succeeded 12.5%, below the bound of 50%");
  // In the Markdown summary the angle brackets and the ampersand become entities, so the name
  // cannot act as HTML, while the quotes stay as they are.
  EXPECT_NE(testutil::ReadFile(Path("s.md"))
                .value_or("")
                .find("| &lt;probe&gt; &amp; \"quoted\" 'single' caf"),
            std::string::npos);
}

// A phase, from the service or from the command line, shows on one line of valid UTF-8: control
// characters and invalid bytes as U+FFFD.
TEST_F(GateE2ETest, HostilePhasesShowOnOneLineOfValidText) {
  const std::string fffd = "\xEF\xBF\xBD";
  // ESC followed by [2J is the terminal sequence that clears the screen. Once the ESC is replaced
  // the rest is harmless text, which is why `shown` keeps the [2J.
  const std::string phase = "Done\x1B[2J\x07 \xE2\x9C\x93";
  const std::string shown = "Done" + fffd + "[2J" + fffd + " \xE2\x9C\x93";
  Expected<testutil::TempDir> catalog_dir = testutil::TempDir::Create();
  ASSERT_TRUE(catalog_dir) << catalog_dir.error().text();
  std::string catalog = catalog_dir->Join("catalog.json");
  std::ofstream(catalog)
      << nlohmann::json::array(
             {{{"id", "hostile"}, {"finalPhase", phase}, {"durationSeconds", 0}},
              {{"id", "stopped"}, {"finalPhase", "Stopped"}, {"durationSeconds", 0}}})
             .dump();
  ASSERT_NO_FATAL_FAILURE(Start({"--catalog", catalog}));

  // The flag and the service give the same bytes, so the phase counts as the expected one and the
  // gate passes, though the printed line shows replacements.
  auto passed = Gate(Launch("hostile", {"--expect-phase", phase}));
  EXPECT_EQ(passed.exit_code, 0) << passed.err;
  EXPECT_NE(passed.err.find(" ended in phase " + shown + "\n"), std::string::npos) << passed.err;

  // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and the "e" of "eted" is one. The comma then separates two phase names, which the reason lists
  // one after the other.
  auto failed = Gate(Launch("stopped", {"--expect-phase",
                                        "Compl\xFF"
                                        "eted,Fertig \xE2\x9C\x93",
                                        "--summary", "s.md"}));
  EXPECT_EQ(failed.exit_code, 1) << failed.err;
  const std::string reason =
      "the run ended in phase Stopped, expected one of Compl" + fffd + "eted, Fertig \xE2\x9C\x93";
  EXPECT_NE(failed.err.find("qel-gate: - " + reason + "\n"), std::string::npos) << failed.err;
  const std::string summary = testutil::ReadFile(Path("s.md")).value_or("");
  EXPECT_NE(summary.find("Compl" + fffd + "eted"), std::string::npos) << summary;
  // The byte FF occurs in no valid UTF-8 text and ESC is a control character, so neither may be
  // left in what the gate printed or wrote.
  for (const std::string& text : {passed.err, failed.err, summary}) {
    EXPECT_EQ(text.find('\xFF'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
  }
}

// Four report flags with three kinds of bad path make 12 gates, and each must stop before the
// launch: a run started first would end with nowhere to put its result.
TEST_F(GateE2ETest, ReportsThatCannotBeWrittenAreRefusedBeforeTheLaunch) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  std::ofstream(Path("a-file")) << "x";
  fs::create_directory(Path("a-folder"));
  struct Fault {
    std::string path;
    std::string why;
  } faults[] = {
      {"no/such/folder/report", "the folder no/such/folder does not exist"},
      {"a-file/report", "a-file is not a folder"},
      {"a-folder", "it is a folder"},
  };
  for (std::string flag : {"--junit", "--json", "--summary", "--dotenv"}) {
    for (const Fault& f : faults) {
      // A good --json path stands beside the bad one, to show that no report is written when
      // another cannot be. When the flag under test is --json itself, the later value counts, as
      // the expected message shows.
      auto r = Gate(Launch("demo-complete", {"--json", "ok.json", flag, f.path}));
      EXPECT_EQ(r.exit_code, 2) << flag << " " << f.path;
      EXPECT_EQ(r.err, "qel-gate: error: cannot write the report: " + flag + " " + f.path + ": " +
                           f.why + "\n");
    }
  }
  EXPECT_TRUE(sandbox_->log_lines().empty());  // not one request
  EXPECT_FALSE(fs::exists(Path("ok.json")));   // nor a report
}

// GitHub Actions names the step's summary file in GITHUB_STEP_SUMMARY, and no --summary flag is
// given here. The gate has to add to what the file already holds; writing it anew would lose the
// earlier text.
TEST_F(GateE2ETest, StepSummaryIsAppended) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  std::ofstream(Path("step.md")) << "# earlier step\n";
  auto env = Env();
  env.emplace_back("GITHUB_STEP_SUMMARY", Path("step.md"));  // the later one counts
  auto r = Gate(Launch("demo-stopped"), env);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(testutil::ReadFile(Path("step.md"))
                  .value_or("")
                  .starts_with("# earlier step\n### qel-gate: FAILED, phase Stopped, run "));
}

TEST_F(GateE2ETest, CurlMissing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto env = Env();
  // Narrows the search path to the sandbox's folder, where there is no curl, so the gate finds
  // none. It must say so before it tries to send anything.
  env.emplace_back("PATH", sandbox_->dir().path());
  auto r = Gate(Launch("demo-complete"), env);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("qel-gate: error: curl is needed to reach the service: ")) << r.err;
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

TEST_F(GateE2ETest, CompletionScripts) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (std::string shell : {"bash", "zsh", "fish"}) {
    auto r = Gate({"completion", shell});
    EXPECT_EQ(r.exit_code, 0) << shell;
    EXPECT_NE(r.out.find("qel-gate"), std::string::npos) << shell;
  }
  // Asks for the words that could complete "--min-", as a shell does when the user presses Tab;
  // both flags that begin so have to be offered.
  auto flags = Gate({"__complete", "--min-"});
  EXPECT_NE(flags.out.find("--min-probe"), std::string::npos) << flags.out;
  EXPECT_NE(flags.out.find("--min-score"), std::string::npos) << flags.out;
}

// A started qel-gate, for the tests that watch it while it works.
TEST_F(GateSignalTest, KeyIsInNoProcessArgumentsWhileARequestRuns) {
  // A key of this test's own, so that the sandboxes of tests running beside it do not show it.
  const std::string key = kKey + "-" + std::to_string(::getpid());
  // The slow fault holds the answer back, so the request is still under way, and its curl still
  // alive, while the arguments of the processes are read.
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "slow:30000"}, key));
  std::ofstream(Path("qel.json")) << nlohmann::json::array({{{"apiKey", key}}}).dump();
  // The two ways to hand over the key: in the environment, and as apiKey in a configuration file.
  // Neither may bring it into an argument list.
  struct Case {
    std::vector<std::string> flags;
    std::string env_key;
  } cases[] = {{{}, key}, {{"--config", "qel.json"}, ""}};
  for (const Case& c : cases) {
    // The log grows over both cases, so the wait below is for one request more than there were
    // before this gate started.
    size_t logged = sandbox_->log_lines().size();
    auto gate = StartGate(Launch("demo-complete", c.flags), c.env_key);
    ASSERT_TRUE(gate) << gate.error().text();
    ASSERT_TRUE(WaitForRequests(logged + 1));
    pid_t curl = CurlOf(gate->pid());
    EXPECT_NE(curl, 0) << "no curl running under qel-gate";
    // curl reads no .curlrc (-q), speaks HTTP(S) only and follows no redirect, so the key goes to
    // no other host.
    const std::string curl_args = ArgumentsOfEveryProcess()[curl];
    // The arguments are separated by NUL bytes, so the literal needs its length: "curl", NUL, "-q"
    // and NUL make 4 + 1 + 2 + 1 = 8. Without it the string would end at the first NUL and match
    // curl with any flags. The leading "curl" also pins -q as the first argument, where curl
    // requires it.
    EXPECT_NE(curl_args.find(std::string("curl\0-q\0", 8)), std::string::npos) << curl_args;
    EXPECT_NE(curl_args.find(std::string("--proto\0=http,https\0", 20)), std::string::npos);
    EXPECT_EQ(curl_args.find("--location"), std::string::npos);
    EXPECT_EQ(curl_args.find(std::string("\0-L\0", 4)), std::string::npos);
    // Goes through every process it can list, not just the gate and its curl, so a helper started
    // in between would be found too.
    for (const auto& [pid, args] : ArgumentsOfEveryProcess()) {
      if (pid == sandbox_->pid()) continue;  // the service's stand-in is told the key
      EXPECT_EQ(args.find(key), std::string::npos) << "process " << pid << ": " << args;
    }
    // The answer is still being held back, so the gate is stopped by a signal; End() waits for it,
    // so that the next case starts with no gate of this one running.
    gate->Signal(SIGTERM);
    gate->End();
  }
  // The key did reach the service, in its header, both times.
  for (const nlohmann::json& line : sandbox_->log_lines()) {
    // Without this the search above could pass for the wrong reason: a key that was never sent
    // would be in no argument list either.
    EXPECT_EQ(testutil::LoggedHeader(line, "x-api-key"), key);
  }
}

// On each of the three stop signals the gate has to end by that same signal and not with an exit
// code of its own, so that whoever started it sees the true cause. It must take its curl with it
// and leave the report alone.
TEST_F(GateSignalTest, StopSignalMidRequestEndsItAndTheRequest) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "slow:30000"}));
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    // Written afresh for each signal. The text has to survive, since a gate that was stopped has
    // no result to report.
    std::ofstream(Path("report.xml")) << "before";
    size_t logged = sandbox_->log_lines().size();
    auto gate = StartGate(Launch("demo-complete", {"--junit", "report.xml"}));
    ASSERT_TRUE(gate) << gate.error().text();
    ASSERT_TRUE(WaitForRequests(logged + 1));
    pid_t curl = CurlOf(gate->pid());
    // An ASSERT, because there is no /proc/0: with no curl found, the check that curl is gone
    // would pass without testing anything.
    ASSERT_NE(curl, 0);
    Clock::time_point sent = Clock::now();
    gate->Signal(signo);
    process::Status status = gate->End();
    EXPECT_EQ(status.signal, signo) << "exit status " << status.exit_code;
    EXPECT_LT(Clock::now() - sent, kPatience);
    // A process that has ended but was not waited for keeps its /proc entry, so this asks that
    // curl be reaped as well as stopped.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(curl))) << "curl " << curl << " is left";
    EXPECT_EQ(testutil::ReadFile(Path("report.xml")).value_or(""), "before");
  }
}

TEST_F(GateSignalTest, IgnoredHangupStaysIgnored) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "slow:30000"}));
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored through fork and exec, so the gate starts with SIGHUP ignored
  // and has to leave it so, where it would otherwise treat it as a stop signal.
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old), 0);  // as nohup starts it
  auto gate = StartGate(Launch("demo-complete"));
  ::sigaction(SIGHUP, &old, nullptr);
  // Comes after SIGHUP's old action is back in place: a failed ASSERT returns at once, and would
  // otherwise leave the signal ignored for the tests that follow in this process.
  ASSERT_TRUE(gate) << gate.error().text();
  ASSERT_TRUE(WaitForRequests(1));
  // Both pending at once would be taken lowest first; had SIGHUP counted, it would be the one.
  gate->Signal(SIGHUP);
  gate->Signal(SIGTERM);
  EXPECT_EQ(gate->End().signal, SIGTERM);
}

// Stops the gate between two polls, when no curl is running and it only waits. The delay of 300 s
// makes that wait long enough to be sure of meeting it.
TEST_F(GateSignalTest, StopSignalDuringTheWait) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto gate = StartGate(Launch("demo-never-ends", {"--delay", "300", "--timeout", "600"}));
  ASSERT_TRUE(gate) << gate.error().text();
  ASSERT_TRUE(WaitForRequests(2));  // the launch and the first poll
  // The sandbox may log the first poll while its curl still runs, and a signal then would test the
  // request and not the wait. So this loop waits for curl to go, but no longer than kPatience.
  for (Clock::time_point until = Clock::now() + kPatience;
       CurlOf(gate->pid()) != 0 && Clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  Clock::time_point sent = Clock::now();
  gate->Signal(SIGTERM);
  process::Status status = gate->End();
  EXPECT_EQ(status.signal, SIGTERM);
  // A gate that slept through the signal would go on for most of the 300 s before its next poll.
  EXPECT_LT(Clock::now() - sent, kPatience);
}

// Stopped by a signal, the gate has no verdict, so on GitHub Actions it must leave both the step's
// outputs and the step's summary untouched.
TEST_F(GateSignalTest, StopSignalOnGithubActionsWritesNoOutputs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Both files exist before the gate starts, as they do on GitHub Actions, so a write would have
  // somewhere to land and would be seen below.
  std::ofstream(Path("output.txt")).flush();
  std::ofstream(Path("step.md")).flush();
  auto env = Env();
  env.insert(env.end(), {{"GITHUB_ACTIONS", "true"},
                         {"GITHUB_OUTPUT", Path("output.txt")},
                         {"GITHUB_STEP_SUMMARY", Path("step.md")}});
  std::vector<std::string> args = Launch("demo-never-ends", {"--delay", "300", "--timeout", "600"});
  // Running::Start takes the whole command line with the program first, so kGate goes in front. It
  // is called directly because this test needs three variables beyond those Env() gives.
  args.insert(args.begin(), kGate);
  auto gate = Running::Start(args, sandbox_->dir().path(), env);
  ASSERT_TRUE(gate) << gate.error().text();
  ASSERT_TRUE(WaitForRequests(2));  // the launch and the first poll
  gate->Signal(SIGTERM);
  EXPECT_EQ(gate->End().signal, SIGTERM);
  EXPECT_EQ(testutil::ReadFile(Path("output.txt")).value_or("(missing)"), "");
  EXPECT_EQ(testutil::ReadFile(Path("step.md")).value_or("(missing)"), "");
}

}  // namespace
}  // namespace qel::gate
