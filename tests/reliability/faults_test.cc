// Faults around the built qel-cli: missing tools, a service that is not there or misbehaves, paths
// that cannot be written, a request script killed by a signal. Each applies to every operation
// that can meet it.
//
// Every fault must end the run with exit status 1 and the operation's failure line last on
// standard output (a comma at the very end), carrying the text that names the fault; nothing on
// standard error; nothing half-written: an output file that existed keeps its content, except
// where the service answered and launch stores that answer whole (by design; `answered` below),
// the request script is either absent or exactly the script the operation builds, and TMPDIR is
// left empty; and the API key shows nowhere but in the owner-only request script.
//
// The operations' own lines before the failure line are fixed texts by design and may span
// several lines (the monitor prints "Error:" and the poll's standard error, validate its stage
// line with the output captured); they are not checked here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apis/launch-chaos/lib/launch-chaos.h"
#include "apis/monitor-chaos/lib/monitor-chaos.h"
#include "apis/validate-resilience-score/lib/validate-resilience-score.h"
#include "sandbox/credentials.h"
#include "testing/sandbox.h"
#include "tests/reliability/files.h"
#include "tests/reliability/parallel.h"
#include "tests/reliability/qel-cli.h"
#include "tests/reliability/tool-dir.h"
#include "tests/reliability/workspace.h"

namespace qel::reliability {
namespace {

namespace fs = std::filesystem;
using testutil::Sandbox;

// The key the sandbox expects; it must never show outside the request script.
constexpr std::string_view kKey = "fault-suite-secret-7f3a9c";
constexpr std::string_view kPreviousOutput = "the previous output\n";

// The programs on the run's PATH.
enum class Tools { kAll, kNoBash, kNoCurl, kNoJq, kKillingCurl };

struct FaultCase {
  std::string name;
  // For launch, monitor and validate in this order: the text the failure line must carry, or
  // empty where the fault does not apply to the operation.
  std::array<std::string, 3> expect;
  Tools tools = Tools::kAll;
  // Arguments for the sandbox, or nothing for no sandbox at all: nothing listens at the server.
  std::optional<std::vector<std::string>> sandbox = std::vector<std::string>{};
  // Changes the record and the work folder (relative paths are inside it) before the run.
  std::function<void(const std::string& work, APIDetails& d)> arrange = nullptr;
  // The service answered, and launch stores the answer as it came.
  bool answered = false;
};

constexpr size_t Index(Op op) { return static_cast<size_t>(op); }

std::vector<FaultCase> FaultCases() {
  auto same = [](const std::string& text) { return std::array<std::string, 3>{text, text, text}; };
  auto stored = [](const std::string& launch, const std::string& rest) {
    return std::array<std::string, 3>{launch, rest, rest};
  };
  auto output_at = [](std::function<void(const std::string& work)> make, std::string path) {
    return [make, path](const std::string& work, APIDetails& d) {
      make(work);
      d.Output = path;
    };
  };
  auto script_at = [](std::function<void(const std::string& work)> make, std::string path) {
    return [make, path](const std::string& work, APIDetails& d) {
      make(work);
      d.FileName = path;
    };
  };
  auto nothing = [](const std::string&) {};
  auto folder = [](std::string name) {
    return [name](const std::string& work) { ::mkdir((work + "/" + name).c_str(), 0700); };
  };
  auto file = [](std::string name) {
    return [name](const std::string& work) { WriteFile(work + "/" + name, "a file\n"); };
  };
  const std::string no_output = "";  // the fault does not concern monitor, which writes none
  std::vector<FaultCase> cases = {
      {"bash missing", same("exec: \"bash\": executable file not found in $PATH"), Tools::kNoBash},
      {"curl missing", same("exit status 127"), Tools::kNoCurl},
      {"jq missing", {"", "exit status 127", "exit status 127"}, Tools::kNoJq},
      {"nothing listening", same("exit status 7"), Tools::kAll, std::nullopt},
      {"HTTP 500", stored("the service's answer carries no notify id", "exit status 4"),
       Tools::kAll, std::vector<std::string>{"--fault", "http-500"}, nullptr, true},
      {"HTML page", stored("the service's answer carries no notify id", "exit status 4"),
       Tools::kAll, std::vector<std::string>{"--fault", "html"}, nullptr, true},
      // Validate's probe pipeline makes no percentages of an empty answer, as of a run without
      // chaos steps; the whole answer must tell the two apart.
      {"empty answer",
       {"the service's answer carries no notify id",
        "Waiting for experiment completion... CurrentState: ",
        "the service's answer holds no run with execution data"},
       Tools::kAll,
       std::vector<std::string>{"--fault", "empty"},
       nullptr,
       true},
      {"truncated JSON", stored("the service's answer carries no notify id", "exit status 4"),
       Tools::kAll, std::vector<std::string>{"--fault", "truncated-json"}, nullptr, true},
      {"connection closed", same("exit status 52"), Tools::kAll,
       std::vector<std::string>{"--fault", "close"}},
      {"script killed", same("signal: killed"), Tools::kKillingCurl},
      {"output in a missing folder",
       {"open missing/answer.json: no such file or directory", no_output,
        "open missing/answer.json: no such file or directory"},
       Tools::kAll,
       std::vector<std::string>{},
       output_at(nothing, "missing/answer.json")},
      {"output is a folder",
       {"open out-dir: is a directory", no_output, "open out-dir: is a directory"},
       Tools::kAll,
       std::vector<std::string>{},
       output_at(folder("out-dir"), "out-dir")},
      {"output under a file",
       {"open a-file/answer.json: not a directory", no_output,
        "open a-file/answer.json: not a directory"},
       Tools::kAll,
       std::vector<std::string>{},
       output_at(file("a-file"), "a-file/answer.json")},
      {"output device full",
       {"write /dev/full: no space left on device", no_output,
        "write /dev/full: no space left on device"},
       Tools::kAll,
       std::vector<std::string>{},
       output_at(nothing, "/dev/full")},
      {"script in a missing folder", same("open missing/s.sh: no such file or directory"),
       Tools::kAll, std::vector<std::string>{}, script_at(nothing, "missing/s.sh")},
      {"script is a folder", same("open s-dir: is a directory"), Tools::kAll,
       std::vector<std::string>{}, script_at(folder("s-dir"), "s-dir")},
      {"script under a file", same("open a-file/s.sh: not a directory"), Tools::kAll,
       std::vector<std::string>{}, script_at(file("a-file"), "a-file/s.sh")},
  };
  if (::geteuid() != 0) {  // permission bits do not stop root
    auto read_only = [](std::string name, mode_t mode, bool is_folder) {
      return [name, mode, is_folder](const std::string& work) {
        std::string path = work + "/" + name;
        if (is_folder) {
          ::mkdir(path.c_str(), 0700);
        } else {
          WriteFile(path, "old\n");
        }
        ::chmod(path.c_str(), mode);
      };
    };
    cases.push_back({"output in a read-only folder",
                     {"open ro/answer.json: permission denied", no_output,
                      "open ro/answer.json: permission denied"},
                     Tools::kAll,
                     std::vector<std::string>{},
                     output_at(read_only("ro", 0500, true), "ro/answer.json")});
    cases.push_back({"script read-only", same("open ro.sh: permission denied"), Tools::kAll,
                     std::vector<std::string>{},
                     script_at(read_only("ro.sh", 0400, false), "ro.sh")});
    cases.push_back({"script in a read-only folder", same("open ro/s.sh: permission denied"),
                     Tools::kAll, std::vector<std::string>{},
                     script_at(read_only("ro", 0500, true), "ro/s.sh")});
  }
  return cases;
}

// The script `op` builds for `d`.
std::string ExpectedScript(Op op, const APIDetails& d) {
  Expected<std::string> s = op == Op::kLaunch    ? launch::LaunchScript(d)
                            : op == Op::kMonitor ? monitor::MonitorScript(d)
                                                 : validate::ProbeScript(d);
  return s.value_or("(no script)");
}

// Sets up the programs of the run's PATH in `tools`; gives the PATH.
Expected<std::string> MakeTools(Tools which, const ToolDir& tools) {
  Error err;
  switch (which) {
    case Tools::kAll:
      err = tools.Link({"bash", "curl", "jq"});
      break;
    case Tools::kNoBash:
      err = tools.Link({"curl", "jq"});
      break;
    case Tools::kNoCurl:
      err = tools.Link({"bash", "jq"});
      break;
    case Tools::kNoJq:
      err = tools.Link({"bash", "curl"});
      break;
    case Tools::kKillingCurl:
      err = tools.Link({"bash", "jq"});
      if (!err) err = tools.AddScript("curl", kParentKillingCurl);
      break;
  }
  if (err) return Fail(err);
  return tools.path();
}

// Starts a run of `d`'s workflow with qel-cli launch; gives its notify id.
Expected<std::string> StartRun(APIDetails d) {
  d.Output = "";  // the answer on standard output
  Expected<Workspace> ws = Workspace::Create();
  if (!ws) return Fail(ws.error());
  Expected<ProcessResult> r = ws->Run(FlagCommand(Op::kLaunch, d), HostPath());
  if (!r) return Fail(r.error());
  nlohmann::json answer = nlohmann::json::parse(r->out, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object() || !answer["data"]["runChaosExperiment"]["notifyID"].is_string()) {
    return Fail(Error("launch started no run: " + r->out));
  }
  return answer["data"]["runChaosExperiment"]["notifyID"].get<std::string>();
}

// Runs one fault through one operation; gives what is wrong, empty when nothing.
std::vector<std::string> RunFault(const FaultCase& c, Op op) {
  std::vector<std::string> problems;
  auto problem = [&](std::string text) { problems.push_back(std::move(text)); };
  Expected<Workspace> ws = Workspace::Create();
  if (!ws) return {ws.error().text()};
  Expected<std::string> path = MakeTools(c.tools, ws->tools());
  if (!path) return {path.error().text()};

  std::optional<Sandbox> sandbox;
  std::string server =
      "http://127.0.0.1:" + std::to_string(UnusedPort()) + std::string(sandbox::kEndpointPath);
  if (c.sandbox) {
    std::vector<std::string> args = {"--api-key", std::string(kKey), "--run-seconds", "0"};
    args.insert(args.end(), c.sandbox->begin(), c.sandbox->end());
    Expected<Sandbox> started = Sandbox::Start(args);
    if (!started) return {started.error().text()};
    sandbox.emplace(std::move(*started));
    server = sandbox->url();
  }
  APIDetails d = SuiteRecord(op, kKey, server);
  if (c.sandbox && c.sandbox->empty() && op != Op::kLaunch) {
    // A healthy service: the run exists, so that only the fault can make the operation fail.
    Expected<std::string> notify = StartRun(d);
    if (!notify) return {notify.error().text()};
    d.NotifyID = *notify;
  }
  const std::string work = ws->work();
  if (c.arrange) c.arrange(work, d);
  const bool own_output = !d.Output.empty() && !d.Output.starts_with('/') &&
                          !fs::exists(work + "/" + d.Output) &&
                          fs::is_directory(fs::path(work + "/" + d.Output).parent_path());
  if (own_output) WriteFile(work + "/" + d.Output, kPreviousOutput);

  Expected<ProcessResult> run = ws->Run(FlagCommand(op, d), *path);
  if (!run) return {run.error().text()};
  const ProcessResult& r = *run;
  const std::string& want = c.expect[Index(op)];

  if (r.signal != 0) problem("qel-cli died of signal " + std::to_string(r.signal));
  if (r.exit_code != 1) problem("exit status " + std::to_string(r.exit_code) + ", not 1");
  if (!r.err.empty()) problem("standard error: " + r.err);
  const std::string_view prefix = FailurePrefix(op);
  size_t line = r.out.rfind(prefix);
  if (line == std::string::npos || !r.out.ends_with(",")) {
    problem("no failure line at the end");
  } else if (r.out.find(want, line + prefix.size()) == std::string::npos) {
    problem("the failure line does not say \"" + want + "\"");
  }

  if (own_output) {
    std::optional<std::string> now = ReadFile(work + "/" + d.Output);
    const bool stores_answer = c.answered && op == Op::kLaunch;
    if (!now) {
      problem("the output file is gone");
    } else if (!stores_answer && *now != kPreviousOutput) {
      problem("the output file changed: \"" + now->substr(0, 100) + "\"");
    } else if (stores_answer && *now == kPreviousOutput) {
      problem("launch did not store the service's answer");
    }
  }
  const std::string script = work + "/" + d.FileName;
  if (fs::is_regular_file(script)) {
    std::string text = ReadFile(script).value_or("");
    if (!text.empty() && text != ExpectedScript(op, d))
      problem("the request script is half-written");
  }
  if (!ListTree(ws->tmp()).empty()) problem("TMPDIR is not empty");
  for (const std::string& leak : ws->KeyLeaks(r, kKey, d.FileName))
    problem("the key shows in " + leak);

  if (!problems.empty()) problems.push_back("standard output was:\n" + r.out);
  return problems;
}

TEST(FaultsTest, EndWithExitStatusOneAndNothingHalfWritten) {
  const std::vector<FaultCase> cases = FaultCases();
  std::vector<std::pair<size_t, Op>> work;
  for (size_t i = 0; i < cases.size(); ++i) {
    for (Op op : kOps) {
      if (!cases[i].expect[Index(op)].empty()) work.emplace_back(i, op);
    }
  }
  std::vector<std::vector<std::string>> results = ParallelMap<std::vector<std::string>>(
      work.size(), 12, [&](size_t w) { return RunFault(cases[work[w].first], work[w].second); });
  for (size_t w = 0; w < work.size(); ++w) {
    for (const std::string& problem : results[w]) {
      ADD_FAILURE() << cases[work[w].first].name << ", " << OpName(work[w].second) << ": "
                    << problem;
    }
  }
  std::cout << "faults: " << cases.size() << " faults, " << work.size() << " runs of qel-cli\n";
}

// Not faults, though they look like ones: a slow service is waited for (the tool sets no time
// limit), and launch, which pipes nothing into jq, works without it.
TEST(FaultsTest, SlowAnswersAreWaitedForAndLaunchNeedsNoJq) {
  Expected<Sandbox> sandbox =
      Sandbox::Start({"--api-key", std::string(kKey), "--run-seconds", "0", "--fault", "slow:300"});
  ASSERT_TRUE(sandbox) << sandbox.error().text();
  APIDetails d{.AccoundID = std::string(sandbox::kDefaultAccountId),
               .OrganizationID = std::string(sandbox::kDefaultOrgId),
               .ApiKey = std::string(kKey),
               .ProjectID = std::string(sandbox::kDefaultProjectId),
               .WorkflowID = "demo-complete",
               .Delay = "2",
               .Timeout = "1",
               .Server = sandbox->url()};
  auto run = [&](Op op, Tools tools) -> Expected<ProcessResult> {
    Expected<Workspace> ws = Workspace::Create();
    if (!ws) return Fail(ws.error());
    Expected<std::string> path = MakeTools(tools, ws->tools());
    if (!path) return Fail(path.error());
    return ws->Run(FlagCommand(op, d), *path);
  };

  Expected<ProcessResult> launched = run(Op::kLaunch, Tools::kNoJq);
  ASSERT_TRUE(launched) << launched.error().text();
  ASSERT_EQ(launched->exit_code, 0) << launched->out;
  nlohmann::json answer = nlohmann::json::parse(launched->out, nullptr, false);
  ASSERT_TRUE(answer.contains("data")) << launched->out;
  d.NotifyID = answer["data"]["runChaosExperiment"]["notifyID"].get<std::string>();

  Expected<ProcessResult> monitored = run(Op::kMonitor, Tools::kAll);
  ASSERT_TRUE(monitored) << monitored.error().text();
  EXPECT_EQ(monitored->exit_code, 0) << monitored->out;
  EXPECT_THAT(monitored->out, testing::EndsWith("Experiment completed, CurrentState: Completed\n"));

  Expected<ProcessResult> validated = run(Op::kValidate, Tools::kAll);
  ASSERT_TRUE(validated) << validated.error().text();
  EXPECT_EQ(validated->exit_code, 0) << validated->out;
  EXPECT_EQ(validated->out, "100\n100\n");  // the workflow's two chaos steps
}

}  // namespace
}  // namespace qel::reliability
