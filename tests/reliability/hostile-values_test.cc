// Hostile values through the built qel-cli, in every field that enters a request script and for
// every operation, against a running sandbox with the real bash, curl and jq.
//
// For each value of the table (hostile-values.h) and each operation, the seven fields take the
// value all at once: the six identifiers (account, organisation, project, workflow, notify id, API
// key) as they are, the server after the sandbox's endpoint URL. Then:
//  - when the request values' contract says that record is refused, or too long to send, each
//    field takes the value alone, in a run of its own (a field the operation does not carry only
//    when the record's checks refuse it);
//  - when curl itself cannot take that server URL to the sandbox (it refuses blanks in a URL,
//    the sandbox's HTTP layer refuses an 8 KB request line), the identifiers go once more with
//    the plain endpoint, so that their arrival is seen;
//  - a value beginning with "-" is also given as the whole server, which must be refused.
// Values go in as flags, and also through a configuration file (JSON escapes) when they hold a
// control character; a NUL, which no flag can hold, goes through the configuration file only.
// Monitor runs with --delay 2 --timeout 1, a budget below the delay: one poll.
//
// Every run must end the way the contract says (Contract() below), checked in full:
//  - refused: exit status 1, the operation's failure line alone on standard output, nothing on
//    standard error, nothing written (the request script that the path check creates stays
//    empty, no output file, nothing in TMPDIR) and no curl call;
//  - delivered: every curl call got exactly the expected arguments (request-check.h; a stand-in
//    curl first on PATH records them, then runs the real one), every request the sandbox logged
//    carries exactly the given bytes where they belong (the server: the very request target
//    that curl itself makes of the expected URL when the test sends it straight), the script is
//    owner-only, a failed run left no output file and a successful one did, TMPDIR is empty;
//  - unsendable: an argument of curl would pass the kernel's 128 KB limit; the run failed with
//    exit status 1, with no curl call and no output file.
// The canary file that a hidden command would create never appears, and shellcheck finds nothing
// at warning level in any request script written (see Shellcheck() for the one rule left out).
//
// QEL_HOSTILE_VALUE=NAME runs only the value of that name, to reproduce a failure quickly.
#include "tests/reliability/hostile-values.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apis/validate-resilience-score/lib/validate-resilience-score.h"
#include "sandbox/credentials.h"
#include "testing/sandbox.h"
#include "testing/temp-dir.h"
#include "tests/reliability/files.h"
#include "tests/reliability/log-reader.h"
#include "tests/reliability/parallel.h"
#include "tests/reliability/process.h"
#include "tests/reliability/qel-cli.h"
#include "tests/reliability/request-check.h"
#include "tests/reliability/tool-dir.h"

namespace qel::reliability {
namespace {

namespace fs = std::filesystem;
using testutil::Sandbox;
using testutil::TempDir;

// Most of a run is spent waiting (on the monitor's sleep, on child processes).
constexpr size_t kThreads = 16;

struct Field {
  std::string_view name;
  std::string APIDetails::*member;
};
constexpr Field kIdentifiers[] = {
    {"account", &APIDetails::AccoundID},  {"organisation", &APIDetails::OrganizationID},
    {"project", &APIDetails::ProjectID},  {"workflow", &APIDetails::WorkflowID},
    {"notify id", &APIDetails::NotifyID}, {"API key", &APIDetails::ApiKey},
};

// Whether `op`'s request carries the field: the workflow goes with launch only, the notify id
// with monitor and validate only.
bool Carries(Op op, const Field& f) {
  if (f.member == &APIDetails::WorkflowID) return op == Op::kLaunch;
  if (f.member == &APIDetails::NotifyID) return op != Op::kLaunch;
  return true;
}

enum class Mode { kFlags, kConfig };
enum class Outcome { kRefused, kDelivered, kUnsendable };

std::string_view OutcomeName(Outcome o) {
  return o == Outcome::kRefused ? "refused" : o == Outcome::kDelivered ? "delivered" : "unsendable";
}

// What the request values' contract says of `d` for `op`: the record's checks refuse an account,
// project, workflow or API key that is blank; of the values the request carries, one holding a
// control character is refused, an identifier for the JSON body that is not valid UTF-8 too,
// and a server beginning with "-". What passes is sent, unless too long for curl's command line.
Outcome Contract(Op op, const APIDetails& d) {
  for (const std::string* v : {&d.AccoundID, &d.ProjectID, &d.WorkflowID, &d.ApiKey}) {
    if (IsBlank(*v)) return Outcome::kRefused;
  }
  const std::string& chosen = op == Op::kLaunch ? d.WorkflowID : d.NotifyID;
  for (const std::string* v :
       {&d.Server, &d.ApiKey, &d.AccoundID, &d.OrganizationID, &d.ProjectID, &chosen}) {
    if (HasControlCharacter(*v)) return Outcome::kRefused;
  }
  for (const std::string* v : {&d.AccoundID, &d.OrganizationID, &d.ProjectID, &chosen}) {
    if (!IsValidUtf8(*v)) return Outcome::kRefused;
  }
  if (d.Server.starts_with('-')) return Outcome::kRefused;
  return CurlCanStart(op, d) ? Outcome::kDelivered : Outcome::kUnsendable;
}

// Shared by all values, read-only while they run.
struct Suite {
  std::string path{};       // PATH for qel-cli: the recording curl first
  std::string real_curl{};  // for reference requests
  std::string scripts{};    // every script written goes here, for shellcheck
};

// What the runs of one value found.
struct Report {
  std::vector<std::string> problems;
  int runs = 0, curl_calls = 0, requests = 0;
};

// All runs of one hostile value, against a sandbox of their own.
class ValueRuns {
 public:
  ValueRuns(const Suite& suite, const HostileValue& value, std::string name)
      : suite_(suite), value_(value), name_(std::move(name)) {}

  Report Run() {
    Expected<TempDir> dir = TempDir::Create("qel-hostile-");
    if (!dir) {
      Problem("no folder: " + dir.error().text());
      return report_;
    }
    dir_.emplace(std::move(*dir));
    if (!StartSandbox()) return report_;

    const std::string& v = value_.bytes;
    const bool has_nul = v.find('\0') != std::string::npos;
    std::vector<Mode> modes;
    if (!has_nul) modes.push_back(Mode::kFlags);
    if (HasControlCharacter(v) && IsValidUtf8(v)) modes.push_back(Mode::kConfig);
    for (Mode mode : modes) {
      // Field by field once: through the flags, or the configuration file when no flag can
      // carry the value.
      const bool field_by_field = mode == Mode::kFlags || has_nul;
      for (Op op : kOps) RunOp(op, mode, field_by_field);
    }
    if (v.starts_with('-')) {
      for (Op op : kOps) {
        APIDetails d = Defaults();
        d.Server = v;
        Try(op, has_nul ? Mode::kConfig : Mode::kFlags, d, "whole server");
      }
    }
    return report_;
  }

 private:
  // What a checked run found: nothing when it had problems.
  struct Result {
    Outcome outcome;
    bool arrived;  // requests reached the sandbox's log
  };

  void RunOp(Op op, Mode mode, bool field_by_field) {
    const std::string& v = value_.bytes;
    // Monitor reads the notify id from a flag in both modes, and no flag can hold a NUL.
    auto settable = [&](const Field& f) {
      return !(op == Op::kMonitor && f.member == &APIDetails::NotifyID &&
               v.find('\0') != std::string::npos);
    };
    APIDetails all = Defaults();
    for (const Field& f : kIdentifiers) {
      if (settable(f)) all.*f.member = v;
    }
    all.Server = sandbox_->url() + v;
    std::optional<Result> r = Try(op, mode, all, "all seven fields");
    if (r && r->outcome == Outcome::kDelivered) {
      if (!r->arrived) {
        APIDetails six = all;
        six.Server = sandbox_->url();
        Try(op, mode, six, "six identifiers");
      }
      return;
    }
    if (!field_by_field) return;
    for (const Field& f : kIdentifiers) {
      APIDetails one = Defaults();
      one.*f.member = v;
      if (!settable(f) || (!Carries(op, f) && Contract(op, one) == Outcome::kDelivered)) continue;
      Try(op, mode, one, f.name);
    }
    APIDetails server = Defaults();
    server.Server = sandbox_->url() + v;
    Try(op, mode, server, "server");
  }

  void Problem(std::string text) { report_.problems.push_back(std::move(text)); }

  bool StartSandbox() {
    const std::string& v = value_.bytes;
    std::vector<std::string> args = {"--run-seconds", "0"};
    if (!v.empty() && v.find('\0') == std::string::npos) {
      // The sandbox lets in the value as every identifier it checks, and knows a workflow of that
      // id, so that a run with the value in the identifiers and the plain endpoint gets the
      // service's real answers: launch starts a run.
      args.insert(args.end(),
                  {"--account-id=" + v, "--org-id=" + v, "--project-id=" + v, "--api-key=" + v});
      if (IsValidUtf8(v) && !HasControlCharacter(v)) {
        std::string catalog = dir_->Join("catalog.json");
        nlohmann::json workflows = nlohmann::json::array({{{"id", v}, {"durationSeconds", 0}}});
        if (WriteFile(catalog, workflows.dump())) args.push_back("--catalog=" + catalog);
      }
    }
    Expected<Sandbox> sandbox = Sandbox::Start(args);
    if (!sandbox) {
      Problem("the sandbox did not start: " + sandbox.error().text());
      return false;
    }
    sandbox_.emplace(std::move(*sandbox));
    log_.emplace(sandbox_->log_path());
    return true;
  }

  // A record whose fields are all ordinary. The monitor's budget is below its delay: one poll.
  APIDetails Defaults() const {
    return {.AccoundID = std::string(sandbox::kDefaultAccountId),
            .OrganizationID = std::string(sandbox::kDefaultOrgId),
            .NotifyID = "no-such-run",
            .ApiKey = std::string(sandbox::kDefaultApiKey),
            .ProjectID = std::string(sandbox::kDefaultProjectId),
            .WorkflowID = "demo-complete",
            .FileName = "",
            .Delay = "2",
            .Timeout = "1",
            .Output = "",
            .Server = sandbox_->url()};
  }

  // One run of qel-cli and what it left behind.
  struct RunRecord {
    ProcessResult process{};
    std::vector<std::vector<std::string>> calls{};  // curl's arguments, one list per call
    std::vector<nlohmann::json> requests{};         // log lines that arrived during the run
    std::string work{}, tmp{};                      // its working folder and TMPDIR
  };

  std::optional<RunRecord> Launch(Op op, Mode mode, const APIDetails& d, const std::string& label) {
    std::string base = dir_->Join("run-" + std::to_string(++report_.runs));
    RunRecord run;
    run.work = base + "/work";
    run.tmp = base + "/tmp";
    std::string calls = base + "/calls";
    for (const std::string& p : {base, run.work, run.tmp, calls}) ::mkdir(p.c_str(), 0700);

    std::vector<std::string> command;
    if (mode == Mode::kFlags) {
      command = FlagCommand(op, d);
    } else {
      Expected<std::string> text = ConfigText(op, d);
      std::string config = base + "/config.json";
      if (!text || !WriteFile(config, *text)) {
        Problem(label + ": no configuration file can carry the value");
        return std::nullopt;
      }
      command = ConfigCommand(op, d, config);
    }
    Expected<ProcessResult> process = RunProcess(
        command,
        {.cwd = run.work,
         .env = {{"PATH", suite_.path}, {"TMPDIR", run.tmp}, {"QEL_TEST_CURL_CALLS", calls}}});
    if (!process) {
      Problem(label + ": " + process.error().text());
      return std::nullopt;
    }
    run.process = std::move(*process);
    for (const std::string& name : ListTree(calls)) {
      std::string text = ReadFile(calls + "/" + name).value_or("");
      std::vector<std::string> args;
      for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
           start = end + 1) {
        args.push_back(text.substr(start, end - start));
      }
      run.calls.push_back(std::move(args));
    }
    run.requests = log_->Next();
    report_.curl_calls += static_cast<int>(run.calls.size());
    report_.requests += static_cast<int>(run.requests.size());
    return run;
  }

  // Runs `op` with `d` and checks the run against the contract.
  std::optional<Result> Try(Op op, Mode mode, const APIDetails& base, std::string_view what) {
    APIDetails d = base;
    if (op == Op::kValidate) d.Output = "answer.json";
    const std::string label = std::string(OpName(op)) + (mode == Mode::kConfig ? " (config)" : "") +
                              ", " + std::string(what);
    std::optional<RunRecord> run = Launch(op, mode, d, label);
    if (!run) return std::nullopt;
    const ProcessResult& p = run->process;
    const size_t problems_before = report_.problems.size();
    auto problem = [&](const std::string& text) { Problem(label + ": " + text); };

    if (p.signal != 0) problem("qel-cli died of signal " + std::to_string(p.signal));
    if (p.exit_code != 0 && p.exit_code != 1) problem("exit status " + std::to_string(p.exit_code));
    if (!p.err.empty()) problem("wrote to standard error: " + p.err.substr(0, 200));
    if (!ListTree(run->tmp).empty()) problem("left files in TMPDIR");
    const std::string script = run->work + "/qel-api.sh";
    const std::string output = run->work + "/answer.json";

    Outcome outcome;
    if (run->calls.empty()) {
      const std::string_view prefix = FailurePrefix(op);
      bool refused = p.exit_code == 1 && p.out.find('\n') == std::string::npos &&
                     p.out.starts_with(prefix) && p.out.ends_with(",") &&
                     p.out.find("can't", prefix.size()) != std::string::npos;
      if (refused) {
        outcome = Outcome::kRefused;
        if (ListTree(run->work) != std::vector<std::string>{"qel-api.sh"} ||
            ReadFile(script) != "") {
          problem("refused, but wrote files");
        }
      } else {
        outcome = Outcome::kUnsendable;
        if (p.exit_code != 1 || fs::exists(output))
          problem("sent nothing, yet did not fail cleanly");
        KeepScripts(script, op, d);
      }
      if (!run->requests.empty()) problem("requests arrived without a curl call");
    } else {
      outcome = Outcome::kDelivered;
      for (const std::vector<std::string>& call : run->calls) {
        if (std::string why = CheckCurlCall(call, op, d); !why.empty()) problem(why);
      }
      std::optional<mode_t> bits = ModeOf(script);
      if (!bits || (*bits & 077) != 0) problem("the request script is not owner-only");
      if (p.exit_code != 0 && fs::exists(output)) problem("a failed run wrote the output file");
      if (p.exit_code == 0 && !d.Output.empty() && !fs::exists(output)) {
        problem("a successful run wrote no output file");
      }
      CheckArrivals(*run, op, d, problem);
      KeepScripts(script, op, d);
    }

    if (Outcome want = Contract(op, d); outcome != want) {
      problem("was " + std::string(OutcomeName(outcome)) + ", not " +
              std::string(OutcomeName(want)) + "; exit status " + std::to_string(p.exit_code) +
              ", output: " + p.out.substr(0, 300));
    }
    if (report_.problems.size() != problems_before) return std::nullopt;
    return Result{outcome, !run->requests.empty()};
  }

  template <typename ProblemFn>
  void CheckArrivals(const RunRecord& run, Op op, const APIDetails& d, ProblemFn problem) {
    // A request the HTTP layer answers itself never reaches the log; curl's arguments tell.
    if (!SandboxTakesIn(d)) return;
    std::optional<std::string> target;
    if (d.Server != sandbox_->url()) {
      std::optional<std::optional<std::string>> reference = ReferenceTarget(ExpectedUrl(d));
      if (!reference) return problem("the reference request could not be sent");
      if (!*reference) {
        if (!run.requests.empty()) problem("requests arrived where curl itself takes none");
        return;
      }
      target = **reference;
    }
    if (run.requests.size() != run.calls.size()) {
      problem(std::to_string(run.calls.size()) + " curl calls but " +
              std::to_string(run.requests.size()) + " requests arrived");
    }
    for (const nlohmann::json& line : run.requests) {
      if (std::string why = CheckLoggedRequest(line, op, d, target); !why.empty()) problem(why);
    }
  }

  // The request target at which curl itself, started straight by the test with no script in
  // between, takes `url` to the sandbox (it removes dot segments, drops a fragment, refuses
  // blanks), or nothing inside when no request arrives; nothing at all when curl cannot start.
  // Asked once per URL.
  std::optional<std::optional<std::string>> ReferenceTarget(const std::string& url) {
    if (auto known = references_.find(url); known != references_.end()) return known->second;
    Expected<ProcessResult> sent =
        RunProcess({suite_.real_curl, "-s", "-g", "-o", "/dev/null", "--data", "{}", url});
    if (!sent) return std::nullopt;
    std::vector<nlohmann::json> lines = log_->Next();
    std::optional<std::string> target;
    if (!lines.empty()) target = testutil::LoggedBytes(lines.front(), "target");
    return references_[url] = target;
  }

  // Keeps the script written, and validate's full-answer script (which the run removes), for
  // shellcheck.
  void KeepScripts(const std::string& script, Op op, const APIDetails& d) {
    std::string name = suite_.scripts + "/" + name_ + "-" + std::to_string(report_.runs);
    WriteFile(name + ".sh", ReadFile(script).value_or(""));
    if (op == Op::kValidate) {
      Expected<std::string> full = validate::GetResilienceScoreOutput(d);
      if (full) WriteFile(name + "-full.sh", *full);
    }
  }

  const Suite& suite_;
  const HostileValue& value_;
  std::string name_;  // names the scripts kept
  std::optional<TempDir> dir_;
  std::optional<Sandbox> sandbox_;
  std::optional<LogReader> log_;
  std::map<std::string, std::optional<std::string>> references_;
  Report report_;
};

// shellcheck's findings at warning level in the scripts under `dir`. SC1112 ("this is a unicode
// quote") is left out: it fires for a quote look-alike character anywhere, also inside a
// single-quoted word, where the character is data, exactly as the request needs it.
std::string Shellcheck(const std::string& dir) {
  Expected<std::string> shellcheck = FindProgram("shellcheck");
  if (!shellcheck) return shellcheck.error().text();
  std::vector<std::string> names = ListTree(dir);
  // Two halves at once: shellcheck is slow on the 64 KB scripts.
  std::vector<std::string> halves[2];
  for (size_t i = 0; i < names.size(); ++i) halves[i % 2].push_back(names[i]);
  std::vector<std::string> findings = ParallelMap<std::string>(2, 2, [&](size_t h) {
    std::vector<std::string> command = {*shellcheck, "--shell=bash", "--severity=warning",
                                        "--exclude=SC1112", "--format=gcc"};
    command.insert(command.end(), halves[h].begin(), halves[h].end());
    Expected<ProcessResult> r = RunProcess(command, {.cwd = dir});
    if (!r) return r.error().text();
    return r->exit_code == 0 ? std::string() : r->out + r->err;
  });
  return findings[0] + findings[1];
}

TEST(HostileValuesTest, ArriveExactlyOrAreRefusedAndRunNothing) {
  Expected<TempDir> dir = TempDir::Create("qel-hostile-suite-");
  ASSERT_TRUE(dir) << dir.error().text();
  Suite suite{.scripts = dir->Join("scripts")};
  ToolDir tools(dir->Join("tools"));
  ASSERT_EQ(::mkdir(suite.scripts.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(tools.path().c_str(), 0700), 0);
  Expected<std::string> curl = FindProgram("curl");
  ASSERT_TRUE(curl) << curl.error().text();
  suite.real_curl = *curl;
  ASSERT_FALSE(tools.AddScript("curl", RecordingCurl(*curl)));
  suite.path = tools.path() + ":" + HostPath();

  // A command hidden in a value would create this file.
  const std::string canary_dir = dir->Join("canary");
  ASSERT_EQ(::mkdir(canary_dir.c_str(), 0700), 0);
  std::vector<HostileValue> values = HostileValues(canary_dir + "/ran");
  ASSERT_GE(values.size(), 50u);
  if (const char* only = std::getenv("QEL_HOSTILE_VALUE"); only && *only) {
    std::erase_if(values, [&](const HostileValue& v) { return v.name != only; });
    ASSERT_FALSE(values.empty()) << "no value is named " << only;
  }

  // The largest values first: they take longest.
  std::vector<size_t> order(values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return values[a].bytes.size() > values[b].bytes.size();
  });
  std::vector<Report> reports = ParallelMap<Report>(order.size(), kThreads, [&](size_t w) {
    return ValueRuns(suite, values[order[w]], std::to_string(order[w])).Run();
  });

  int runs = 0, calls = 0, requests = 0;
  for (size_t w = 0; w < order.size(); ++w) {
    runs += reports[w].runs;
    calls += reports[w].curl_calls;
    requests += reports[w].requests;
    for (const std::string& problem : reports[w].problems) {
      ADD_FAILURE() << "value \"" << values[order[w]].name << "\": " << problem;
    }
  }
  EXPECT_TRUE(ListTree(canary_dir).empty()) << "a command hidden in a value ran";
  EXPECT_EQ(Shellcheck(suite.scripts), "");
  std::cout << "hostile values: " << values.size() << " values, " << runs << " runs of qel-cli, "
            << calls << " curl calls and " << requests << " requests checked, "
            << ListTree(suite.scripts).size() << " scripts shellchecked\n";
}

}  // namespace
}  // namespace qel::reliability
