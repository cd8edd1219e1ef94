// qel-gate as a pipeline runs it, for the end-to-end tests: the built program, real curl, and
// qel-sandbox on 127.0.0.1.
#ifndef QEL_TESTING_GATE_E2E_H_
#define QEL_TESTING_GATE_E2E_H_

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pkg/process/process.h"
#include "testing/files.h"
#include "testing/processes.h"
#include "testing/sandbox-test.h"
#include "testing/subprocess.h"
#include "testing/tls.h"

namespace qel::gate {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

inline const std::string kGate = std::string(QEL_BUILD_DIR) + "/bin/qel-gate";
// A key that shows wherever it leaks.
inline const std::string kKey = "k3y-5f0c2d9e-never-in-argv";
// Generous, so that a busy machine cannot fail a test that waits for a process.
constexpr seconds kPatience{10};

class GateE2ETest : public testutil::SandboxTest {
 protected:
  // Starts a sandbox that accepts `key`, with `args` after.
  void Start(std::vector<std::string> args = {}, const std::string& key = kKey) {
    args.insert(args.begin(), {"--api-key", key});
    ASSERT_NO_FATAL_FAILURE(StartSandbox(args));
  }

  // The flags that name the sandbox's account, project and endpoint.
  std::vector<std::string> Target() const {
    return {"--server",        sandbox_->url(), "--account-id",
            "sandbox-account", "--project-id",  "sandbox-project"};
  }

  // The environment of a run: the key, and none of the CI settings of the machine's own.
  std::vector<std::pair<std::string, std::string>> Env(std::string key = kKey) const {
    return {{"QEL_API_KEY", std::move(key)},
            {"GITHUB_STEP_SUMMARY", ""},
            {"GITHUB_ACTIONS", ""},
            {"GITLAB_CI", ""},
            {"TF_BUILD", ""},
            {"GITHUB_OUTPUT", ""}};
  }

  testutil::RunOutput Gate(std::vector<std::string> args,
                           std::vector<std::pair<std::string, std::string>> env = {}) {
    if (env.empty()) env = Env();
    std::vector<std::string> argv = {kGate};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = testutil::RunProgram(argv, {.cwd = sandbox_->dir().path(), .env = env});
    EXPECT_TRUE(r) << r.error().text();
    return r.value_or(testutil::RunOutput{});
  }

  std::vector<std::string> Launch(std::string workflow, std::vector<std::string> more = {}) {
    std::vector<std::string> args = Target();
    args.insert(args.end(), {"--workflow-id", workflow, "--delay", "1", "--timeout", "60"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // How many of the logged requests launched a run, and how many polled one.
  std::pair<int, int> Requests() const {
    int launches = 0, polls = 0;
    for (const nlohmann::json& line : sandbox_->log_lines()) {
      const nlohmann::json& v = line["variables"];
      if (v.is_object() && v.contains("workflowID")) ++launches;
      if (v.is_object() && v.contains("request")) ++polls;
    }
    return {launches, polls};
  }

  std::string Path(const std::string& name) const { return sandbox_->dir().Join(name); }

  static pugi::xml_node Suite(const pugi::xml_document& doc) {
    return doc.child("testsuites").child("testsuite");
  }

  pugi::xml_document Junit(const std::string& name) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(Path(name).c_str());
    EXPECT_TRUE(parsed) << parsed.description() << "\n"
                        << testutil::ReadFile(Path(name)).value_or("");
    return doc;
  }
};

// curl's variables that choose the CA certificates to trust and the proxy: the machine's own
// (its CI's too) set some of them, so a test that reaches HTTPS clears all it does not set.
inline constexpr const char* kCurlNetworkVariables[] = {
    "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy",
    "http_proxy",     "ALL_PROXY",     "all_proxy",    "NO_PROXY",    "no_proxy"};

// A gate against a sandbox that speaks HTTPS with a certificate of the test's own authority.
class GateTlsE2ETest : public GateE2ETest {
 protected:
  void SetUp() override {
    Expected<testutil::TestCa> ca = testutil::TestCa::Create(), other = testutil::TestCa::Create();
    ASSERT_TRUE(ca && other) << (ca ? other.error().text() : ca.error().text());
    ca_.emplace(std::move(*ca));
    other_.emplace(std::move(*other));
  }

  // Starts a sandbox with `args` serving a certificate the authority issued with `options`.
  void StartHttps(std::vector<std::string> args = {}, const testutil::IssueOptions& options = {}) {
    Expected<testutil::CertFiles> cert =
        ca_->Issue("sandbox-" + std::to_string(++issued_), options);
    ASSERT_TRUE(cert) << cert.error().text();
    args.insert(args.end(), {"--tls-cert", cert->cert, "--tls-key", cert->key});
    ASSERT_NO_FATAL_FAILURE(Start(args));
  }

  // The environment of a run with these of kCurlNetworkVariables set and every other one empty,
  // which curl takes for unset.
  std::vector<std::pair<std::string, std::string>> NetworkEnv(
      const std::map<std::string, std::string>& vars) const {
    std::vector<std::pair<std::string, std::string>> env = Env();
    for (const char* name : kCurlNetworkVariables) {
      auto it = vars.find(name);
      env.emplace_back(name, it == vars.end() ? "" : it->second);
    }
    return env;
  }

  std::optional<testutil::TestCa> ca_;     // the sandboxes' authority
  std::optional<testutil::TestCa> other_;  // one that signed none of them
  int issued_ = 0;
};

class Running {
 public:
  static Expected<Running> Start(std::vector<std::string> argv, std::string cwd,
                                 std::vector<std::pair<std::string, std::string>> env) {
    auto child = process::Child::Start(
        {.program = argv[0], .argv = argv, .cwd = std::move(cwd), .env = std::move(env)});
    if (!child) return Fail(child.error());
    return Running(std::move(*child));
  }
  pid_t pid() const { return child_.pid(); }
  void Signal(int signo) { EXPECT_FALSE(child_.Signal(signo)); }
  // Waits at most kPatience for it to end; kills it after that.
  process::Status End() {
    for (Clock::time_point until = Clock::now() + kPatience; Clock::now() < until;) {
      Expected<bool> exited = child_.Exited();
      if (!exited || *exited) break;
      std::this_thread::sleep_for(milliseconds(20));
    }
    if (Expected<bool> exited = child_.Exited(); exited && !*exited) {
      ADD_FAILURE() << "qel-gate did not end within " << kPatience.count() << " s";
      (void)child_.Signal(SIGKILL);
    }
    Expected<process::Status> status = child_.Wait();
    EXPECT_TRUE(status) << status.error().text();
    return status.value_or(process::Status{});
  }

 private:
  explicit Running(process::Child child) : child_(std::move(child)) {}
  process::Child child_;
};

// Every process's arguments, by process id.
inline std::map<pid_t, std::string> ArgumentsOfEveryProcess() {
  std::map<pid_t, std::string> all;
  for (testutil::ProcessInfo& p : testutil::Processes()) all[p.pid] = std::move(p.args);
  return all;
}

class GateSignalTest : public GateE2ETest {
 protected:
  // Waits at most kPatience until the sandbox has logged `n` requests.
  bool WaitForRequests(size_t n) {
    for (Clock::time_point until = Clock::now() + kPatience; Clock::now() < until;) {
      if (sandbox_->log_lines().size() >= n) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }
  // The curl that qel-gate `gate` runs now, or 0.
  pid_t CurlOf(pid_t gate) {
    for (const testutil::ProcessInfo& p : testutil::Processes()) {
      if (p.args.starts_with(std::string("curl\0", 5)) && p.parent == gate) return p.pid;
    }
    return 0;
  }
  Expected<Running> StartGate(std::vector<std::string> args, const std::string& key = kKey) {
    args.insert(args.begin(), kGate);
    return Running::Start(args, sandbox_->dir().path(), Env(key));
  }
};

}  // namespace qel::gate

#endif  // QEL_TESTING_GATE_E2E_H_
