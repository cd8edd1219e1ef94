// The API key never shows outside the owner-only request script: not on standard output or
// standard error, not in an output file, not in any other file of the working folder or of
// TMPDIR (a private folder for each run). Checked here on the success paths and on the failure
// paths the faults suite does not cover; the faults suite checks the same after every fault.
//
// The key holds shell syntax, so it is written into the script escaped; the search is for its
// distinctive core, which survives any escaping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sandbox/credentials.h"
#include "testing/sandbox.h"
#include "tests/reliability/files.h"
#include "tests/reliability/parallel.h"
#include "tests/reliability/qel-cli.h"
#include "tests/reliability/workspace.h"

namespace qel::reliability {
namespace {

using testutil::Sandbox;

struct SecretCase {
  std::string name;
  Op op;
  std::function<void(APIDetails& d)> change = nullptr;  // applied to a record that succeeds
  bool config_file = false;                             // the record comes from a --config file
  int exit_code = 0;
};

class SecretsTest : public testing::Test {
 protected:
  void SetUp() override {
    core_ = "qel-secret-" + std::to_string(::getpid()) + "-c0ffee";
    key_ = core_ + "-'\"$(x)`y`\\";
    Expected<Sandbox> s = Sandbox::Start({"--api-key=" + key_, "--run-seconds", "0"});
    ASSERT_TRUE(s) << s.error().text();
    sandbox_.emplace(std::move(*s));
  }

  APIDetails Record() const {
    return {.AccoundID = std::string(sandbox::kDefaultAccountId),
            .OrganizationID = std::string(sandbox::kDefaultOrgId),
            .ApiKey = key_,
            .ProjectID = std::string(sandbox::kDefaultProjectId),
            .WorkflowID = "demo-complete",
            .Delay = "2",
            .Timeout = "1",
            .Server = sandbox_->url()};
  }

  // Runs one case in a workspace of its own; gives where the key showed, and more problems.
  std::vector<std::string> RunCase(const SecretCase& c, const std::string& notify) const {
    Expected<Workspace> ws = Workspace::Create();
    if (!ws) return {ws.error().text()};
    APIDetails d = Record();
    d.NotifyID = notify;
    if (c.change) c.change(d);
    std::vector<std::string> command = FlagCommand(c.op, d);
    if (c.config_file) {
      // The configuration is the user's own file, outside the folder the run may write to.
      const std::string config = ws->root() + "/config.json";
      Expected<std::string> text = ConfigText(c.op, d);
      if (!text || !WriteFile(config, *text)) return {"no configuration file"};
      command = ConfigCommand(c.op, d, config);
    }
    Expected<ProcessResult> r = ws->Run(command, HostPath());
    if (!r) return {r.error().text()};
    std::vector<std::string> problems;
    if (r->exit_code != c.exit_code) {
      problems.push_back("exit status " + std::to_string(r->exit_code) + ": " + r->out);
    }
    const std::string script = d.FileName.empty() ? "qel-api.sh" : d.FileName;
    for (const std::string& leak : ws->KeyLeaks(*r, core_, script)) {
      problems.push_back("the key shows in " + leak);
    }
    if (!ListTree(ws->tmp()).empty()) problems.push_back("left files in TMPDIR");
    return problems;
  }

  std::string core_, key_;
  std::optional<Sandbox> sandbox_;
};

TEST_F(SecretsTest, KeyStaysInTheOwnerOnlyScript) {
  // A finished run for monitor and validate to look at.
  Expected<Workspace> ws = Workspace::Create();
  ASSERT_TRUE(ws) << ws.error().text();
  Expected<ProcessResult> launched = ws->Run(FlagCommand(Op::kLaunch, Record()), HostPath());
  ASSERT_TRUE(launched) << launched.error().text();
  nlohmann::json answer = nlohmann::json::parse(launched->out, nullptr, false);
  ASSERT_TRUE(answer.is_object() && answer["data"]["runChaosExperiment"]["notifyID"].is_string())
      << launched->out;
  const std::string notify = answer["data"]["runChaosExperiment"]["notifyID"];

  auto output = [](APIDetails& d) { d.Output = "answer.json"; };
  const std::vector<SecretCase> cases = {
      // Success.
      {"launch", Op::kLaunch},
      {"launch to an output file", Op::kLaunch, output},
      {"launch from a configuration file", Op::kLaunch, output, true},
      {"monitor", Op::kMonitor},
      {"monitor from a configuration file", Op::kMonitor, nullptr, true},
      {"validate", Op::kValidate},
      {"validate to an output file", Op::kValidate, output},
      {"validate from a configuration file", Op::kValidate, output, true},
      {"script at a path of its own", Op::kLaunch, [](APIDetails& d) { d.FileName = "my.sh"; }},
      // Failure paths of the operations themselves.
      {"launch refused by the service", Op::kLaunch,
       [](APIDetails& d) { d.WorkflowID = "no-such-workflow"; }, false, 1},
      {"validate of an unknown run", Op::kValidate,
       [](APIDetails& d) {
         d.NotifyID = "no-such-run";
         d.Output = "answer.json";
       },
       false, 1},
      {"monitor of an unknown run", Op::kMonitor, [](APIDetails& d) { d.NotifyID = "no-such-run"; },
       false, 1},
      {"monitor with a bad delay", Op::kMonitor, [](APIDetails& d) { d.Delay = "soon"; }, false, 1},
      {"monitor with a negative timeout", Op::kMonitor, [](APIDetails& d) { d.Timeout = "-1"; },
       false, 1},
      {"another value refused", Op::kLaunch, [](APIDetails& d) { d.ProjectID = "p\nq"; }, false, 1},
      {"blank project", Op::kValidate, [](APIDetails& d) { d.ProjectID = std::string(1, ' '); },
       false, 1},
      {"server refused", Op::kMonitor, [](APIDetails& d) { d.Server = "-K/etc/passwd"; }, false, 1},
      {"key with a line feed", Op::kLaunch, [](APIDetails& d) { d.ApiKey.push_back('\n'); }, false,
       1},
  };
  std::vector<std::vector<std::string>> results = ParallelMap<std::vector<std::string>>(
      cases.size(), 8, [&](size_t i) { return RunCase(cases[i], notify); });
  for (size_t i = 0; i < cases.size(); ++i) {
    for (const std::string& problem : results[i]) ADD_FAILURE() << cases[i].name << ": " << problem;
  }
}

}  // namespace
}  // namespace qel::reliability
