// Stopping the built qel-cli by a signal, as a CI runner does when a job is cancelled.
//
// A signal that arrives while a request runs reaches the request's whole process group (bash,
// curl and jq); qel-cli then removes what it created that holds the key (validate's private
// full-answer script) and ends by the same signal. Nothing of the request may run on, no file but
// the request script may hold the key, and an output file keeps what it held before. A signal that
// was ignored when qel-cli started stays ignored, by qel-cli and by its request.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "pkg/process/process.h"
#include "testing/processes.h"
#include "testing/runs.h"
#include "testing/sandbox.h"
#include "tests/reliability/files.h"
#include "tests/reliability/process.h"
#include "tests/reliability/qel-cli.h"
#include "tests/reliability/workspace.h"

namespace qel::reliability {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testutil::Sandbox;

// The key the sandbox expects, also how the request's processes are recognised: one for each test
// process, since tests run side by side.
const std::string kKey = "signal-suite-secret-" + std::to_string(::getpid());
constexpr std::string_view kPreviousOutput = "the previous output\n";
// A generous bound for anything that should take milliseconds, so a busy machine cannot fail it.
constexpr auto kBound = std::chrono::seconds(10);

// Polls `done` every `every` until it holds or `limit` has passed; gives its last answer.
bool WaitUntil(const std::function<bool()>& done, steady_clock::duration limit = kBound,
               milliseconds every = milliseconds(20)) {
  const auto end = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

// The command lines of the live (not zombie) processes, but those in `except`, whose arguments
// hold `needle`.
std::vector<std::string> ProcessesHolding(std::string_view needle, std::vector<pid_t> except) {
  std::vector<std::string> found;
  for (testutil::ProcessInfo& p : testutil::Processes()) {
    if (p.state == 'Z' || std::ranges::find(except, p.pid) != except.end()) continue;
    if (p.args.find(needle) == std::string::npos) continue;
    std::ranges::replace(p.args, '\0', ' ');
    found.push_back(std::to_string(p.pid) + ": " + p.args);
  }
  return found;
}

// What is left to read from `fd` up to its end.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

class SignalTest : public testing::Test {
 protected:
  void Start(const std::vector<std::string>& sandbox_args) {
    std::vector<std::string> args = {"--api-key", kKey};
    args.insert(args.end(), sandbox_args.begin(), sandbox_args.end());
    auto s = Sandbox::Start(args);
    ASSERT_TRUE(s) << s.error().text();
    sandbox_.emplace(std::move(*s));
    auto ws = Workspace::Create();
    ASSERT_TRUE(ws) << ws.error().text();
    ws_.emplace(std::move(*ws));
    std::ofstream(ws_->work() + "/answer.json") << kPreviousOutput;
  }

  APIDetails Record(Op op) const {
    APIDetails d = SuiteRecord(op, kKey, sandbox_->url());
    d.Delay = "1";
    d.Timeout = "60";
    return d;
  }

  // Starts `command` in the workspace; with `ignore_hup`, SIGHUP is ignored from its start.
  Expected<process::Child> Launch(std::vector<std::string> command, bool ignore_hup = false) {
    if (ignore_hup) {
      command.insert(command.begin(), {"/bin/bash", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
    }
    return process::Child::Start({.program = command[0],
                                  .argv = command,
                                  .capture = process::Capture::kSeparate,
                                  .cwd = ws_->work(),
                                  .env = {{"TMPDIR", ws_->tmp()}}});
  }

  // Waits for `child` to end, within kBound; gives how it ended and how long that took.
  static Expected<process::Status> WaitEnd(process::Child& child, steady_clock::duration* took) {
    const auto start = steady_clock::now();
    bool ended = WaitUntil([&] { return child.Exited().value_or(true); }, kBound, milliseconds(1));
    *took = steady_clock::now() - start;
    if (!ended) return Fail(Error("qel-cli still runs after the signal"));
    return child.Wait();
  }

  // The processes of the request: those but the sandbox and `qel_cli` that carry the key in
  // their arguments.
  std::vector<std::string> RequestProcesses(pid_t qel_cli = -1) const {
    return ProcessesHolding(kKey, {sandbox_->pid(), qel_cli});
  }
  bool CurlRuns() const {
    for (const std::string& p : RequestProcesses()) {
      if (p.find("curl") != std::string::npos) return true;
    }
    return false;
  }

  // What the run left behind that it must not have.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> problems;
    if (!WaitUntil([this] { return RequestProcesses().empty(); })) {
      for (const std::string& p : RequestProcesses()) problems.push_back("still runs: " + p);
    }
    for (const std::string& name : FilesHolding(ws_->work(), kKey)) {
      if (name != "qel-api.sh") problems.push_back("holds the key: work/" + name);
    }
    for (const std::string& name : FilesHolding(ws_->tmp(), kKey)) {
      problems.push_back("holds the key: TMPDIR/" + name);
    }
    return problems;
  }

  std::optional<Sandbox> sandbox_;
  std::optional<Workspace> ws_;
};

struct StopCase {
  Op op;
  int signo;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << OpName(c.op) << " with SIG" << ::sigabbrev_np(c.signo);
}

class StopMidRequestTest : public SignalTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopMidRequestTest, EndsByTheSignalAndLeavesNothing) {
  const StopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "slow:8000"}));
  Expected<process::Child> child = Launch(FlagCommand(c.op, Record(c.op)));
  ASSERT_TRUE(child) << child.error().text();
  // Mid-request: curl runs, waiting for the slow answer.
  ASSERT_TRUE(WaitUntil([this] { return CurlRuns(); })) << "no request started";

  ASSERT_EQ(::kill(child->pid(), c.signo), 0);
  steady_clock::duration took;
  Expected<process::Status> status = WaitEnd(*child, &took);
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->signal, c.signo) << "exit status " << status->exit_code;
  std::cout << OpName(c.op) << ", " << ::strsignal(c.signo) << ": ended "
            << std::chrono::duration_cast<milliseconds>(took).count() << " ms after the signal\n";

  for (const std::string& problem : Leftovers()) ADD_FAILURE() << problem;
  if (c.op != Op::kMonitor) {
    EXPECT_EQ(ReadFile(ws_->work() + "/answer.json").value_or(""), kPreviousOutput);
  }
  // A stopped run reports no failure: it ends by the signal instead.
  std::string printed = ReadAll(child->out().get());
  EXPECT_EQ(printed.find("Error:"), std::string::npos) << printed;
  EXPECT_EQ(printed.find(FailurePrefix(c.op)), std::string::npos) << printed;
}

std::vector<StopCase> StopCases() {
  std::vector<StopCase> cases;
  for (Op op : kOps) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) cases.push_back({op, signo});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllOperations, StopMidRequestTest, testing::ValuesIn(StopCases()),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           std::string name(OpName(info.param.op));
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name + "_" + ::sigabbrev_np(info.param.signo);
                         });

// Validate stopped while it fetches the whole answer with its private script (which holds the
// key) removes that script before it ends.
TEST_F(SignalTest, ValidateRemovesItsPrivateScript) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "slow:1500", "--run-seconds", "0"}));
  Expected<std::string> notify = testutil::StartRun(*sandbox_, "demo-complete", kKey);
  ASSERT_TRUE(notify) << notify.error().text();
  APIDetails d = Record(Op::kValidate);
  d.NotifyID = *notify;
  Expected<process::Child> child = Launch(FlagCommand(Op::kValidate, d));
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(WaitUntil([this] {
    return !ProcessesHolding(ws_->tmp() + "/qel-answer-", {}).empty() && CurlRuns();
  })) << "the whole answer was never fetched";
  ASSERT_FALSE(ListTree(ws_->tmp()).empty());

  ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
  steady_clock::duration took;
  Expected<process::Status> status = WaitEnd(*child, &took);
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->signal, SIGTERM);
  for (const std::string& problem : Leftovers()) ADD_FAILURE() << problem;
  EXPECT_TRUE(ListTree(ws_->tmp()).empty());
  EXPECT_EQ(ReadFile(ws_->work() + "/answer.json").value_or(""), kPreviousOutput);
}

// A monitor stopped between two polls ends at once, not after its delay.
TEST_F(SignalTest, MonitorWaitingBetweenPollsEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  Expected<std::string> notify = testutil::StartRun(*sandbox_, "demo-never-ends", kKey);
  ASSERT_TRUE(notify) << notify.error().text();
  APIDetails d = Record(Op::kMonitor);
  d.NotifyID = *notify;
  d.Delay = "60";
  d.Timeout = "600";
  Expected<process::Child> child = Launch(FlagCommand(Op::kMonitor, d));
  ASSERT_TRUE(child) << child.error().text();
  // The launch and the first poll are in the log, and the poll's script has ended.
  ASSERT_TRUE(WaitUntil([&] {
    return sandbox_->log_lines().size() >= 2 && RequestProcesses(child->pid()).empty();
  })) << "no first poll";

  ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
  steady_clock::duration took;
  Expected<process::Status> status = WaitEnd(*child, &took);
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_LT(took, std::chrono::seconds(5));  // far below the 60-second delay
  std::cout << "monitor waiting between polls: ended "
            << std::chrono::duration_cast<milliseconds>(took).count() << " ms after SIGTERM\n";
  EXPECT_EQ(sandbox_->log_lines().size(), 2u);  // no poll after the signal
}

// SIGHUP ignored from the start (as under nohup) is ignored by qel-cli and its request: the
// launch finishes as usual.
TEST_F(SignalTest, HangupIgnoredAtStartStaysIgnored) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "slow:1500", "--run-seconds", "0"}));
  APIDetails d = Record(Op::kLaunch);
  d.Output = "";
  Expected<process::Child> child = Launch(FlagCommand(Op::kLaunch, d), /*ignore_hup=*/true);
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(WaitUntil([this] { return CurlRuns(); })) << "no request started";
  ASSERT_EQ(::kill(child->pid(), SIGHUP), 0);

  steady_clock::duration took;
  Expected<process::Status> status = WaitEnd(*child, &took);
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(status->signal, 0);
  EXPECT_EQ(status->exit_code, 0);
  EXPECT_EQ(sandbox_->log_lines().size(), 1u);
}

}  // namespace
}  // namespace qel::reliability
