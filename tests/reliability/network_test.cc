// qel-cli on real networks: its request scripts, byte for byte as over plain HTTP, run curl,
// which takes the CA bundle and the proxy from the environment, and follows redirects as the
// scripts' format asks (--location), the key going along.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sandbox/credentials.h"
#include "testing/files.h"
#include "testing/lines.h"
#include "testing/proxy.h"
#include "testing/redirector.h"
#include "testing/sandbox.h"
#include "testing/tls.h"
#include "tests/reliability/qel-cli.h"
#include "tests/reliability/workspace.h"

namespace qel::reliability {
namespace {

using testutil::Sandbox;

constexpr std::string_view kKey = "qel-network-k3y-0d4e";

// The environment of a run: the CA bundle and the proxy given, every other variable of curl's
// that the machine sets cleared, and a home of the run's own, so no ~/.curlrc takes part.
std::vector<std::pair<std::string, std::string>> NetworkEnv(
    const Workspace& ws, const std::map<std::string, std::string>& vars) {
  std::vector<std::pair<std::string, std::string>> env = {{"HOME", ws.root()}};
  for (const char* name :
       {"CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR", "HTTPS_PROXY", "https_proxy",
        "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
    auto it = vars.find(name);
    env.emplace_back(name, it == vars.end() ? "" : it->second);
  }
  return env;
}

// What launch, monitor and validate printed and the request script each left, in order.
struct Session {
  std::vector<std::string> out;
  std::vector<std::string> scripts;
  std::string notify;  // the run launched
};

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); !from.empty() && at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Runs the three operations against `server` in a workspace of its own.
Session RunOperations(const std::string& server, const std::map<std::string, std::string>& vars) {
  Session s;
  Expected<Workspace> ws = Workspace::Create();
  EXPECT_TRUE(ws) << ws.error().text();
  if (!ws) return s;
  const auto env = NetworkEnv(*ws, vars);
  for (Op op : kOps) {
    APIDetails d = SuiteRecord(op, kKey, server);
    d.NotifyID = s.notify;
    d.Delay = "1";
    d.Timeout = "10";
    Expected<ProcessResult> r = ws->Run(FlagCommand(op, d), HostPath(), env);
    EXPECT_TRUE(r && r->exit_code == 0)
        << OpName(op) << ": " << (r ? r->out + r->err : r.error().text());
    if (!r) return s;
    s.out.push_back(r->out);
    s.scripts.push_back(testutil::ReadFile(ws->work() + "/qel-api.sh").value_or(""));
    if (op == Op::kLaunch) {
      auto answer = nlohmann::json::parse(
          testutil::ReadFile(ws->work() + "/answer.json").value_or(""), nullptr, false);
      if (answer.is_object()) s.notify = answer["data"]["runChaosExperiment"]["notifyID"];
      EXPECT_FALSE(s.notify.empty()) << "no notify id";
    }
  }
  return s;
}

// Over HTTPS through tinyproxy, trusting the test's authority through CURL_CA_BUNDLE, the three
// operations print what they print over plain HTTP, from the same scripts but for the scheme.
// Every request went through the proxy, which never saw the key.
TEST(QelCliNetworkTest, LaunchMonitorAndValidateOverHttpsThroughAProxy) {
  Expected<testutil::TestCa> ca = testutil::TestCa::Create();
  ASSERT_TRUE(ca) << ca.error().text();
  Expected<testutil::CertFiles> cert = ca->Issue("sandbox");
  ASSERT_TRUE(cert) << cert.error().text();
  const std::vector<std::string> common = {"--api-key", std::string(kKey), "--run-seconds", "0"};
  std::vector<std::string> tls_args = common;
  tls_args.insert(tls_args.end(), {"--tls-cert", cert->cert, "--tls-key", cert->key});
  Expected<Sandbox> https = Sandbox::Start(tls_args), http = Sandbox::Start(common);
  ASSERT_TRUE(https && http) << (https ? http.error().text() : https.error().text());
  Expected<testutil::Proxy> proxy = testutil::Proxy::Start({.connect_ports = {https->port()}});
  ASSERT_TRUE(proxy) << proxy.error().text();

  Session secure =
      RunOperations(https->url(), {{"CURL_CA_BUNDLE", ca->cert()}, {"HTTPS_PROXY", proxy->url()}});
  Session plain = RunOperations(http->url(), {});
  ASSERT_EQ(secure.out.size(), 3u);
  ASSERT_EQ(plain.out.size(), 3u);
  EXPECT_TRUE(secure.out[1].ends_with("Experiment completed, CurrentState: Completed\n"))
      << secure.out[1];
  EXPECT_EQ(secure.out[2], "100\n100\n");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(secure.out[i], plain.out[i]) << OpName(kOps[i]);
    EXPECT_NE(secure.scripts[i].find("curl -s --location '" + https->url() + "?"),
              std::string::npos)
        << secure.scripts[i];
    EXPECT_EQ(Replaced(Replaced(secure.scripts[i], https->url(), http->url()), secure.notify,
                       plain.notify),
              plain.scripts[i])
        << OpName(kOps[i]);
  }

  Expected<std::string> log = proxy->Stop();
  ASSERT_TRUE(log) << log.error().text();
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(https->port()) + " HTTP/1.1";
  EXPECT_EQ(testutil::Occurrences(*log, connect), https->log_lines().size()) << *log;
  EXPECT_GE(https->log_lines().size(), 4u);  // launch, a poll, the full answer and the probes
  EXPECT_EQ(log->find(kKey), std::string::npos) << *log;
}

// The scripts follow a redirect, as their format asks: a 307 from a first server sends the
// launch, key and all, on to the endpoint it names. That is why the README asks for an https
// endpoint.
TEST(QelCliNetworkTest, ScriptsFollowARedirectAndTheKeyGoesAlong) {
  Expected<Sandbox> sandbox = Sandbox::Start({"--api-key", std::string(kKey)});
  ASSERT_TRUE(sandbox) << sandbox.error().text();
  auto redirector = testutil::Redirector::Start(
      sandbox->url() + "?accountIdentifier=" + std::string(sandbox::kDefaultAccountId));
  ASSERT_TRUE(redirector) << redirector.error().text();
  Expected<Workspace> ws = Workspace::Create();
  ASSERT_TRUE(ws) << ws.error().text();
  const APIDetails d =
      SuiteRecord(Op::kLaunch, kKey, (*redirector)->origin() + "/gateway/chaos/manager/api/query");
  Expected<ProcessResult> r = ws->Run(FlagCommand(Op::kLaunch, d), HostPath(), NetworkEnv(*ws, {}));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->exit_code, 0) << r->out << r->err;
  EXPECT_EQ((*redirector)->requests(), 1);
  std::vector<nlohmann::json> lines = sandbox->log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testutil::LoggedHeader(lines[0], "x-api-key"), std::string(kKey));
  EXPECT_EQ(lines[0]["operation"], "RunChaosExperiment");
}

}  // namespace
}  // namespace qel::reliability
