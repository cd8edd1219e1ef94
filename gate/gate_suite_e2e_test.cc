// Several runs in one qel-gate, as a pipeline runs it: the built program, real curl, and
// qel-sandbox on 127.0.0.1. Also: a gate of one run writes what it always wrote, byte for byte
// (testdata/single-run holds those outputs, with what changes from run to run masked).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "testing/files.h"
#include "testing/gate-e2e.h"
#include "testing/junit-read.h"
#include "testing/processes.h"
#include "testing/runs.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

class GateSuiteTest : public GateSignalTest {
 protected:
  // The flags of a suite: the sandbox, and each of `workflows` launched.
  std::vector<std::string> Suite(const std::vector<std::string>& workflows,
                                 std::vector<std::string> more = {}) const {
    std::vector<std::string> args = Target();
    for (const std::string& w : workflows) args.insert(args.end(), {"--workflow-id", w});
    args.insert(args.end(), {"--delay", "1", "--timeout", "60"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  nlohmann::json Json(const std::string& name) {
    return nlohmann::json::parse(testutil::ReadFile(Path(name)).value_or(""), nullptr, false);
  }

  static std::vector<std::string> Statuses(const nlohmann::json& report) {
    std::vector<std::string> out;
    for (const nlohmann::json& run : report["runs"]) out.push_back(run.value("status", "?"));
    return out;
  }

  // The JUnit file `name` as python3-junitparser reads it.
  nlohmann::json JunitRead(const std::string& name) { return testutil::ReadJunit(Path(name)); }

  // The curl processes qel-gate `gate` runs now.
  std::vector<pid_t> CurlsOf(pid_t gate) {
    std::vector<pid_t> curls;
    for (const testutil::ProcessInfo& p : testutil::Processes()) {
      if (p.args.starts_with(std::string("curl\0", 5)) && p.parent == gate) curls.push_back(p.pid);
    }
    return curls;
  }
};

TEST_F(GateSuiteTest, ARunFailedAndTheSuiteFails) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  auto r = Gate(Suite({"demo-complete", "demo-probe-failure", "demo-error"},
                      {"--min-probe", "90", "--junit", "report.xml", "--json", "report.json"}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(Requests().first, 3);

  const nlohmann::json report = Json("report.json");
  EXPECT_EQ(report["passed"], false);
  EXPECT_EQ(report["status"], "failed");
  EXPECT_EQ(Statuses(report), (std::vector<std::string>{"passed", "failed", "failed"}));
  ASSERT_EQ(report["runs"].size(), 3u);
  EXPECT_EQ(report["runs"][1]["workflowID"], "demo-probe-failure");
  EXPECT_EQ(report["runs"][2]["phase"], "Error");

  const nlohmann::json junit = JunitRead("report.xml");
  ASSERT_EQ(junit["suites"].size(), 3u) << junit.dump();
  const std::string names[] = {"demo-complete", "demo-probe-failure", "demo-error"};
  for (size_t i = 0; i < 3; ++i) {
    const nlohmann::json& suite = junit["suites"][i];
    EXPECT_EQ(suite["name"], names[i]);
    EXPECT_EQ(suite["tests"], suite["counted"]["tests"]);
    EXPECT_EQ(suite["failures"], suite["counted"]["failures"]);
    for (const nlohmann::json& c : suite["cases"])
      EXPECT_EQ(c["classname"], "qel-gate." + names[i]);
  }
  EXPECT_EQ(junit["suites"][0]["failures"], 0);
  EXPECT_GT(junit["suites"][1]["failures"], 0);
  EXPECT_GT(junit["suites"][2]["failures"], 0);

  // Each line tells its run; the verdicts come together at the end.
  EXPECT_NE(r.err.find("qel-gate: [demo-error] launched workflow demo-error: run "),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.err.ends_with("qel-gate: FAILED: 3 runs: 1 passed, 2 failed\n")) << r.err;
}

TEST_F(GateSuiteTest, EveryRunPassedOneWorkflowTwice) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  auto env = Env();
  env.push_back({"GITHUB_ACTIONS", "true"});
  auto r = Gate(Suite({"demo-complete", "demo-complete", "demo-stopped"},
                      {"--expect-phase", "Completed,Stopped", "--junit", "report.xml", "--json",
                       "report.json", "--summary", "summary.md"}),
                env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // One notice for the suite, not one a run.
  EXPECT_TRUE(r.err.ends_with("::notice title=qel-gate%3A passed::all 3 runs passed\n")) << r.err;
  EXPECT_EQ(r.err.find("::notice"), r.err.rfind("::notice")) << r.err;
  EXPECT_EQ(Requests().first, 3);  // two runs of the one workflow
  // The summary: the suite's heading, a table of the runs, each passing run's steps folded.
  const std::string summary = testutil::ReadFile(Path("summary.md")).value_or("");
  EXPECT_TRUE(
      summary.starts_with("### qel-gate: PASSED, 3 runs: 3 passed\n\n"
                          "| workflow | run | phase | resiliency score | verdict |\n"))
      << summary;
  size_t folds = 0;
  for (size_t at = 0; (at = summary.find("<details>", at)) != std::string::npos; ++at) ++folds;
  EXPECT_EQ(folds, 3u) << summary;
  const nlohmann::json report = Json("report.json");
  EXPECT_EQ(report["status"], "passed");
  EXPECT_EQ(Statuses(report), (std::vector<std::string>{"passed", "passed", "passed"}));
  EXPECT_NE(report["runs"][0]["notifyID"], report["runs"][1]["notifyID"]);

  const nlohmann::json junit = JunitRead("report.xml");
  ASSERT_EQ(junit["suites"].size(), 3u) << junit.dump();
  EXPECT_EQ(junit["suites"][0]["name"], "demo-complete");
  EXPECT_EQ(junit["suites"][1]["name"], "demo-complete #2");
  EXPECT_EQ(junit["suites"][1]["cases"][0]["classname"], "qel-gate.demo-complete #2");
  EXPECT_NE(r.err.find("qel-gate: [demo-complete #2] "), std::string::npos) << r.err;
}

// Many runs in one gate: each launched once, and the dotenv lists hold every one of them whole
// up to fifty runs; past that each list ends at its last whole item that fits, and the file stays
// small enough for GitLab.
TEST_F(GateSuiteTest, ManyRunsInOneGate) {
  for (const int n : {50, 120}) {
    ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
    auto r = Gate(Suite(std::vector<std::string>(n, "demo-complete"), {"--dotenv", "report.env"}));
    EXPECT_EQ(r.exit_code, 0) << n << "\n" << r.err;
    EXPECT_EQ(Requests(), std::make_pair(n, n)) << n;  // one launch and one poll each
    const std::string text = testutil::ReadFile(Path("report.env")).value_or("");
    EXPECT_LT(text.size(), 5000u) << n;
    std::map<std::string, std::vector<std::string>> lists;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line.substr(line.find('=') + 1));
      for (std::string w; words >> w;) lists[line.substr(0, line.find('='))].push_back(w);
    }
    const std::vector<std::string>& runs = lists["QEL_RUNS"];
    const std::vector<std::string>& ids = lists["QEL_NOTIFY_IDS"];
    if (n == 50) {
      EXPECT_EQ(runs, std::vector<std::string>(50, "demo-complete"));
      EXPECT_EQ(ids.size(), 50u);
    } else {
      // The short list keeps its room; the long one gets what is left and ends at an item.
      EXPECT_EQ(runs, std::vector<std::string>(120, "demo-complete"));
      EXPECT_GT(ids.size(), 30u);
      EXPECT_LT(ids.size(), 120u);
    }
    for (const std::string& id : ids) EXPECT_EQ(id.size(), 36u) << id;  // every id whole
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << n;
    EXPECT_TRUE(lists["QEL_FAILED_RUNS"].empty()) << n;
  }
}

// A Retry-After on any poll holds back the whole next round: the limit is on this client.
TEST_F(GateSuiteTest, ARetryAfterOnOnePollHoldsTheWholeSuite) {
  // Every third poll is answered 429 with Retry-After: 2.
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "4", "--fault", "every:3:http-429:2"}));
  auto r = Gate(Suite({"demo-complete", "demo-complete"}, {"--jitter", "0"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<nlohmann::json> lines = sandbox_->log_lines();
  int asked = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i]["retry_after"].is_null()) continue;
    ++asked;
    const int64_t t = lines[i]["time_ms"].get<int64_t>();
    const int64_t until = t + lines[i]["retry_after"].get<int64_t>() * 1000;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const int64_t at = lines[j]["time_ms"].get<int64_t>();
      if (at - t < 500) continue;  // a poll of the same round, already on its way
      EXPECT_GE(at, until) << "request " << j << " came before the wait asked at request " << i;
    }
  }
  EXPECT_GT(asked, 0);
  EXPECT_NE(r.err.find("qel-gate: the service asked to wait 2s\n"), std::string::npos) << r.err;
}

TEST_F(GateSuiteTest, ALaunchThatFailsBesideAPassingRun) {
  struct Case {
    std::string name;
    std::vector<std::string> sandbox, workflows;
    std::vector<std::string> statuses;
  } cases[] = {
      {"unknown workflow", {}, {"demo-complete", "no-such-workflow"}, {"passed", "error"}},
      {"launch answered 500",
       {"--fault", "first:1:http-500"},
       {"demo-complete", "demo-complete"},
       {"error", "passed"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.sandbox;
    args.insert(args.end(), {"--run-seconds", "0"});
    ASSERT_NO_FATAL_FAILURE(Start(args));
    auto r = Gate(Suite(c.workflows, {"--json", "report.json"}));
    EXPECT_EQ(r.exit_code, 2) << c.name << "\n" << r.err;
    const nlohmann::json report = Json("report.json");
    EXPECT_EQ(report["status"], "error") << c.name;
    EXPECT_EQ(Statuses(report), c.statuses) << c.name;
    EXPECT_EQ(Requests().first, 2) << c.name;  // the other launch went on
  }
}

TEST_F(GateSuiteTest, ARefusedKeyEndsTheSuiteAfterOneLaunch) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto r = Gate(Suite({"demo-complete", "demo-complete", "demo-error"}, {"--json", "report.json"}),
                Env("not-the-key"));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(sandbox_->log_lines().size(), 1u);
  EXPECT_EQ(Statuses(Json("report.json")),
            (std::vector<std::string>{"error", "skipped", "skipped"}));
}

TEST_F(GateSuiteTest, FailFastStopsWaitingForTheOthers) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  auto env = Env();
  env.push_back({"GITHUB_ACTIONS", "true"});
  auto r = Gate(Suite({"demo-error", "demo-never-ends"},
                      {"--fail-fast", "--json", "report.json", "--junit", "report.xml"}),
                env);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(
      r.err.find("::notice title=qel-gate%3A skipped::1 run was not waited for (--fail-fast)\n"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("::error title=qel-gate%3A demo-error%3A phase::"), std::string::npos)
      << r.err;
  EXPECT_EQ(Statuses(Json("report.json")), (std::vector<std::string>{"failed", "skipped"}));
  // It stopped when demo-error ended, not at the timeout: a handful of rounds, not sixty.
  EXPECT_LT(Requests().second, 20);
  const nlohmann::json junit = JunitRead("report.xml");
  ASSERT_EQ(junit["suites"].size(), 2u) << junit.dump();
  EXPECT_EQ(junit["suites"][1]["skipped"], 1);
  EXPECT_EQ(junit["suites"][1]["counted"]["skipped"], 1);
}

// A run that cannot be judged while it is polled (its poll answered HTTP 400) ends the wait for
// the other under --fail-fast, as a failed run does: two rounds of polls, not the timeout's
// twenty.
TEST_F(GateSuiteTest, FailFastWhenAPolledRunCannotBeJudged) {
  // The third poll, the first of the second round, is answered 400.
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "every:3:http-400"}));
  auto r =
      Gate(Suite({"demo-never-ends", "demo-never-ends"},
                 {"--fail-fast", "--timeout", "20", "--jitter", "0", "--json", "report.json"}));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(Requests(), std::make_pair(2, 4));
  const nlohmann::json report = Json("report.json");
  EXPECT_EQ(report["status"], "error");
  std::multiset<std::string> statuses;
  for (const std::string& s : Statuses(report)) statuses.insert(s);
  EXPECT_EQ(statuses, (std::multiset<std::string>{"error", "skipped"})) << report.dump();
  EXPECT_NE(r.err.find("poll failed: HTTP 400: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" could not be judged (--fail-fast)"), std::string::npos) << r.err;
}

// A failed run beside one that could not be judged: the suite failed (1), not in error (2).
TEST_F(GateSuiteTest, AFailedRunBesideOneInErrorFailsTheSuite) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  auto r = Gate(Suite({"demo-probe-failure", "no-such-workflow"},
                      {"--min-probe", "90", "--json", "report.json", "--dotenv", "report.env"}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const nlohmann::json report = Json("report.json");
  EXPECT_EQ(report["status"], "failed");
  EXPECT_EQ(Statuses(report), (std::vector<std::string>{"failed", "error"}));
  EXPECT_NE(testutil::ReadFile(Path("report.env")).value_or("").find("\nQEL_STATUS=failed\n"),
            std::string::npos);
  EXPECT_TRUE(r.err.ends_with("qel-gate: FAILED: 2 runs: 1 failed, 1 error\n")) << r.err;
}

// A launch that fails under --fail-fast: the launches after it are not sent, so no run starts
// that nobody waits for.
TEST_F(GateSuiteTest, FailFastAfterAFailedLaunchLaunchesNoMore) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  auto r = Gate(Suite({"no-such-workflow", "demo-complete", "demo-complete"},
                      {"--fail-fast", "--json", "report.json"}));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(sandbox_->log_lines().size(), 1u);
  EXPECT_EQ(Statuses(Json("report.json")),
            (std::vector<std::string>{"error", "skipped", "skipped"}));
}

TEST_F(GateSuiteTest, LaunchedAndFollowedRunsTogether) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  Expected<std::string> started = testutil::StartRun(*sandbox_, "demo-complete", kKey);
  ASSERT_TRUE(started) << started.error().text();
  std::vector<std::string> args = Suite({"demo-complete"}, {"--json", "report.json"});
  args.insert(args.end(), {"--notify-id", *started});
  auto r = Gate(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Requests().first, 2);  // the one started here, and the gate's
  const nlohmann::json report = Json("report.json");
  ASSERT_EQ(report["runs"].size(), 2u);
  EXPECT_EQ(report["runs"][0]["workflowID"], "demo-complete");
  EXPECT_EQ(report["runs"][1]["notifyID"], *started);
  EXPECT_NE(r.err.find("qel-gate: [" + *started + "] following run " + *started + "\n"),
            std::string::npos)
      << r.err;
}

// Once --workflow-id or --notify-id names the runs, the file's workflowId and notifyId are not
// used: a launch asked for is not turned into a follow, nor a followed run given a workflow.
TEST_F(GateSuiteTest, FlagsNameTheRunsNotTheConfigurationFile) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  std::ofstream(Path("qel.json")) << R"([{"workflowId": "demo-error", "notifyId": "no-such-run"}])";
  auto launched = Gate(Launch("demo-complete", {"--config", "qel.json", "--json", "a.json"}));
  EXPECT_EQ(launched.exit_code, 0) << launched.err;
  EXPECT_EQ(Json("a.json")["workflowID"], "demo-complete");
  EXPECT_EQ(Requests().first, 1);

  Expected<std::string> started = testutil::StartRun(*sandbox_, "demo-complete", kKey);
  ASSERT_TRUE(started) << started.error().text();
  std::vector<std::string> args = Target();
  args.insert(args.end(), {"--notify-id", *started, "--config", "qel.json", "--json", "f.json"});
  auto followed = Gate(args);
  EXPECT_EQ(followed.exit_code, 0) << followed.err;
  EXPECT_EQ(Json("f.json")["notifyID"], *started);
  EXPECT_EQ(Json("f.json")["workflowID"], nullptr);
  EXPECT_EQ(Requests().first, 2);  // the gate's launch before, and the run started here
}

TEST_F(GateSuiteTest, StopSignalWhileThreeRunsArePolled) {
  // Launches are answered at once; every poll hangs.
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "every:1:slow:30000"}));
  std::ofstream(Path("report.json")) << "before";
  auto gate = StartGate(
      Suite({"demo-never-ends", "demo-never-ends", "demo-never-ends"}, {"--json", "report.json"}));
  ASSERT_TRUE(gate) << gate.error().text();
  ASSERT_TRUE(WaitForRequests(6));  // three launches, three polls at once
  std::vector<pid_t> curls;
  for (Clock::time_point until = Clock::now() + kPatience;
       (curls = CurlsOf(gate->pid())).size() < 3 && Clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(curls.size(), 3u) << "the polls of one round run at once";
  gate->Signal(SIGTERM);
  EXPECT_EQ(gate->End().signal, SIGTERM);
  for (pid_t curl : curls) {
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(curl))) << "curl " << curl << " is left";
  }
  EXPECT_EQ(testutil::ReadFile(Path("report.json")).value_or(""), "before");
}

// A round of ten polls runs eight curl processes at once, never more.
TEST_F(GateSuiteTest, AtMostEightRequestsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "every:1:slow:30000"}));  // every poll hangs
  auto gate = StartGate(Suite(std::vector<std::string>(10, "demo-never-ends")));
  ASSERT_TRUE(gate) << gate.error().text();
  ASSERT_TRUE(WaitForRequests(18));  // ten launches, then eight polls
  size_t most = 0;
  for (Clock::time_point until = Clock::now() + milliseconds(500); Clock::now() < until;) {
    most = std::max(most, CurlsOf(gate->pid()).size());
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(most, 8u);
  EXPECT_EQ(sandbox_->log_lines().size(), 18u);
  gate->Signal(SIGTERM);
  EXPECT_EQ(gate->End().signal, SIGTERM);
}

// Text from outside (workflow ids given, phases and step names from the service) stays inside its
// place in every output of a suite on GitHub Actions: no command of its own in the log, no output
// or variable of its own, no item that splits a list, no broken table, a JUnit file that parses.
TEST_F(GateSuiteTest, HostileTextInEveryOutputOfASuite) {
  const std::string hostile_phase = "::error::owned\n##[error]x | <b>&amp;</b>";
  const std::vector<nlohmann::json> catalog = {
      {{"id", "w::error::x|y"},
       {"finalPhase", "Completed"},
       {"durationSeconds", 0},
       {"steps", {{{"name", "::add-mask::s | `t`\n##[group]"}, {"probeSuccessPercentage", 10}}}}},
      {{"id", "two words"},
       {"finalPhase", hostile_phase},
       {"durationSeconds", 0},
       {"steps", {{{"name", "pod-delete"}, {"probeSuccessPercentage", 100}}}}},
  };
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir) << dir.error().text();
  ASSERT_TRUE(testutil::WriteFile(dir->Join("catalog.json"), nlohmann::json(catalog).dump()));
  ASSERT_NO_FATAL_FAILURE(Start({"--catalog", dir->Join("catalog.json")}));
  std::ofstream(Path("output.txt")).flush();
  auto env = Env();
  env.insert(env.end(), {{"GITHUB_ACTIONS", "true"}, {"GITHUB_OUTPUT", Path("output.txt")}});
  auto r = Gate(Suite({"w::error::x|y", "two words", "two words"},
                      // No phase that ends a run: the two runs of it are judged when the
                      // timeout ends.
                      {"--timeout", "3", "--min-probe", "50", "--junit", "report.xml", "--summary",
                       "summary.md", "--dotenv", "report.env"}),
                env);
  EXPECT_EQ(r.exit_code, 1) << r.err;

  // The log: every line a runner takes for a command is one of qel-gate's own.
  for (std::string line; const char c : r.err + "\n") {
    if (c != '\n' && c != '\r') {
      line += c;
      continue;
    }
    if (line.starts_with("::")) {
      EXPECT_TRUE(line.starts_with("::group::qel-gate: 3 runs") || line == "::endgroup::" ||
                  line.starts_with("::error title=qel-gate%3A ") ||
                  line.starts_with("::notice title=qel-gate%3A "))
          << line;
    }
    EXPECT_EQ(line.find("##[error]"), std::string::npos) << line;
    line.clear();
  }

  // Step outputs and dotenv variables: the names qel-gate writes, each once, and lists of three.
  auto pairs = [](const std::string& text, char sep) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      size_t at = line.find(sep);
      EXPECT_NE(at, std::string::npos) << line;
      EXPECT_TRUE(out.emplace(line.substr(0, at), line.substr(at + 1)).second) << line;
    }
    return out;
  };
  auto words = [](const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  auto outputs = pairs(testutil::ReadFile(Path("output.txt")).value_or(""), '=');
  EXPECT_EQ(outputs.size(), 14u);
  EXPECT_EQ(
      words(outputs["runs"]),
      (std::vector<std::string>{"w::error::x|y", "two" + fffd + "words", "two" + fffd + "words"}));
  EXPECT_EQ(words(outputs["notify-ids"]).size(), 3u);
  EXPECT_EQ(outputs["status"], "failed");
  auto dotenv = pairs(testutil::ReadFile(Path("report.env")).value_or(""), '=');
  EXPECT_EQ(dotenv.size(), 10u);
  EXPECT_EQ(words(dotenv["QEL_RUNS"]).size(), 3u);
  EXPECT_EQ(words(dotenv["QEL_FAILED_RUNS"]).size(), 3u);

  // JUnit: three suites, the repeated name made unique, read back by a reader of its own.
  const nlohmann::json junit = JunitRead("report.xml");
  ASSERT_EQ(junit["suites"].size(), 3u) << junit.dump();
  EXPECT_EQ(junit["suites"][0]["name"], "w::error::x|y");
  EXPECT_EQ(junit["suites"][2]["name"], "two words #2");
  EXPECT_EQ(junit["suites"][2]["cases"][0]["classname"], "qel-gate.two words #2");

  // Summary: the table of runs keeps its five columns whatever the phase holds.
  const std::string summary = testutil::ReadFile(Path("summary.md")).value_or("");
  std::istringstream lines(summary);
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with("::")) << line;
    EXPECT_EQ(line.find("<b>"), std::string::npos) << line;
    if (!line.starts_with("| ") || line.find("two") == std::string::npos) continue;
    if (line.find("owned") == std::string::npos) continue;
    ++rows;
    size_t bars = 0;
    for (size_t i = 0; i < line.size(); ++i)
      bars += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
    EXPECT_EQ(bars, 6u) << line;
  }
  EXPECT_EQ(rows, 2) << summary;
}

// The caps of one run hold for the whole suite: at most 9 reasons annotated and one that counts
// the rest, and at most 1,000 rows in the summary, however many runs share them.
TEST_F(GateSuiteTest, TheCapsHoldForTheWholeSuite) {
  nlohmann::json steps = nlohmann::json::array();
  for (int i = 0; i < 600; ++i) {
    steps.push_back({{"name", "step-" + std::to_string(i)}, {"probeSuccessPercentage", 10}});
  }
  const nlohmann::json catalog = {
      {{"id", "many"}, {"finalPhase", "Completed"}, {"durationSeconds", 0}, {"steps", steps}}};
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir) << dir.error().text();
  ASSERT_TRUE(testutil::WriteFile(dir->Join("catalog.json"), catalog.dump()));
  ASSERT_NO_FATAL_FAILURE(Start({"--catalog", dir->Join("catalog.json")}));
  auto env = Env();
  env.push_back({"GITHUB_ACTIONS", "true"});
  auto r = Gate(Suite({"many", "many"},
                      {"--min-probe", "50", "--json", "report.json", "--summary", "summary.md"}),
                env);
  EXPECT_EQ(r.exit_code, 1) << r.err.substr(0, 2000);
  size_t errors = 0;
  for (size_t at = 0; (at = r.err.find("\n::error ", at)) != std::string::npos; ++at) ++errors;
  EXPECT_EQ(errors, 10u);
  EXPECT_NE(r.err.find("::error title=qel-gate%3A more reasons::1191 more reasons are left out; "
                       "the JSON report has them all\n"),
            std::string::npos);
  const std::string summary = testutil::ReadFile(Path("summary.md")).value_or("");
  size_t rows = 0;
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    rows += line.starts_with("| ") && !line.starts_with("| ---") && !line.starts_with("| step ") &&
            !line.starts_with("| workflow ");
  }
  EXPECT_LE(rows, 1000u);
  EXPECT_GT(rows, 900u);
  EXPECT_NE(summary.find("are left out; the JSON report has them all."), std::string::npos);
}

// What changes from one run to the next, masked: run ids, times, the sandbox's port and folder.
std::string Masked(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "DIR");
  const std::pair<std::regex, std::string> masks[] = {
      {std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"), "UUID"},
      {std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT"},
      {std::regex("timestamp=\"[0-9T:-]+\""), "timestamp=\"TIME\""},
      {std::regex("time=\"[0-9.]+\""), "time=\"SECONDS\""},
      {std::regex("section_(start|end):[0-9]+:"), "section_$1:EPOCH:"},
      {std::regex("waited [0-9hms]+\\."), "waited ELAPSED."},
      {std::regex("qel-gate: [0-9hms]+: "), "qel-gate: ELAPSED: "},
      {std::regex("\\] [0-9hms]+: "), "] ELAPSED: "},
      {std::regex("\"startedAt\": \"[0-9T:-]+Z\""), "\"startedAt\": \"TIME\""},
      {std::regex("\"(waitedSeconds|seconds)\": [0-9.]+"), "\"$1\": SECONDS"},
  };
  for (const auto& [pattern, mask] : masks) text = std::regex_replace(text, pattern, mask);
  return text;
}

// The outputs a gate writes, to the byte, against the files of gate/testdata/GOLDEN/CASE/:
// standard output and error, the exit status, every report, the step outputs and the step
// summary. Each case's flags may name FOLLOWED, a run of demo-complete started for it, or
// FOLLOWED_FAILURE, one of demo-probe-failure. QEL_WRITE_GOLDEN=1 records them instead.
struct GoldenCase {
  std::string name, ci;
  std::vector<std::string> flags;
};

class GoldenTest : public GateSuiteTest {
 protected:
  void ExpectGolden(const std::string& golden_dir, std::vector<GoldenCase> cases) {
    const std::string golden = std::string(QEL_SOURCE_DIR) + "/gate/testdata/" + golden_dir + "/";
    const bool write = std::getenv("QEL_WRITE_GOLDEN") != nullptr;
    const std::vector<std::string> reports = {"--junit",   "report.xml", "--json",   "report.json",
                                              "--summary", "summary.md", "--dotenv", "report.env"};
    for (GoldenCase& c : cases) {
      for (std::string& f : c.flags) {
        if (f != "FOLLOWED" && f != "FOLLOWED_FAILURE") continue;
        Expected<std::string> followed = testutil::StartRun(
            *sandbox_, f == "FOLLOWED" ? "demo-complete" : "demo-probe-failure", kKey);
        ASSERT_TRUE(followed) << followed.error().text();
        f = *followed;
      }
      for (const char* file :
           {"report.xml", "report.json", "summary.md", "report.env", "output.txt", "step.md"}) {
        std::ofstream(Path(file)).flush();
      }
      std::vector<std::string> args = Target();
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      args.insert(args.end(), {"--delay", "1", "--timeout", "60", "--ci", c.ci});
      args.insert(args.end(), reports.begin(), reports.end());
      auto env = Env();
      env.insert(env.end(),
                 {{"GITHUB_OUTPUT", Path("output.txt")}, {"GITHUB_STEP_SUMMARY", Path("step.md")}});
      auto r = Gate(args, env);
      const std::map<std::string, std::string> outputs = {
          {"exit-status", std::to_string(r.exit_code) + "\n"},
          {"stdout", r.out},
          {"stderr", r.err},
          {"report.xml", testutil::ReadFile(Path("report.xml")).value_or("")},
          {"report.json", testutil::ReadFile(Path("report.json")).value_or("")},
          {"summary.md", testutil::ReadFile(Path("summary.md")).value_or("")},
          {"report.env", testutil::ReadFile(Path("report.env")).value_or("")},
          {"github-output", testutil::ReadFile(Path("output.txt")).value_or("")},
      };
      for (const auto& [file, text] : outputs) {
        const std::string path = golden + c.name + "/" + file;
        const std::string masked = Masked(text, sandbox_->dir().path());
        if (write) {
          fs::create_directories(golden + c.name);
          std::ofstream(path, std::ios::binary) << masked;
          continue;
        }
        std::optional<std::string> want = testutil::ReadFile(path);
        ASSERT_TRUE(want) << "missing " << path;
        EXPECT_EQ(masked, *want) << c.name << ": " << file;
      }
    }
  }
};

// A gate of one run writes what it wrote before suites existed, to the byte.
TEST_F(GoldenTest, OneRunWritesWhatItAlwaysWrote) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  ExpectGolden(
      "single-run",
      {
          {"passed-github", "github", {"--workflow-id", "demo-complete", "--min-probe", "90"}},
          {"failed-gitlab", "gitlab", {"--workflow-id", "demo-probe-failure", "--min-probe", "90"}},
          {"error-plain", "plain", {"--workflow-id", "no-such-workflow"}},
          {"followed-github", "github", {"--notify-id", "FOLLOWED", "--min-score", "50"}},
      });
}

// A suite of three runs, launched and followed, one passing, one failing and one in error,
// writes what it always wrote, to the byte, in every mode.
TEST_F(GoldenTest, ASuiteWritesWhatItAlwaysWrote) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  std::vector<GoldenCase> cases;
  for (const char* ci : {"github", "gitlab", "azure", "plain"}) {
    cases.push_back({std::string("suite-") + ci,
                     ci,
                     {"--workflow-id", "demo-complete", "--workflow-id", "no-such-workflow",
                      "--notify-id", "FOLLOWED_FAILURE", "--min-probe", "90"}});
  }
  ExpectGolden("suite", std::move(cases));
}

}  // namespace
}  // namespace qel::gate
