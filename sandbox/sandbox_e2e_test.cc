// qel-sandbox as a program: started through the test fixture, reached with real curl and jq in
// request scripts laid out exactly as the tool writes them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "pkg/process/process.h"
#include "testing/files.h"
#include "testing/graphql.h"
#include "testing/sandbox.h"
#include "testing/subprocess.h"
#include "testing/tls.h"

namespace qel::testutil {
namespace {

using nlohmann::json;

// Tests that pass no --api-key or --account-id rely on the sandbox accepting these two values, and
// several of them spell the same values out again in curl arguments and in the expected log
// fields. A change here has to be made there too.
constexpr std::string_view kKey = "sandbox-key";
constexpr std::string_view kAccount = "sandbox-account";
constexpr std::string_view kOrg = "default";
constexpr std::string_view kProject = "sandbox-project";

// The first four lines of a request script: curl, the key header, the type header, and the
// start of the --data line. `indent` is what the operation puts before lines 3 to 5.
std::string ScriptHead(std::string_view first_indent, std::string_view indent,
                       const std::string& url) {
  // The script opens with an empty line, and the returned text stops right after the last indent,
  // so the caller appends its --data argument directly. Each backslash must stay the last
  // character of its line, or bash would end the curl command there.
  std::string s = "\n";
  s += first_indent;
  s += "curl -s --location '" + url + "?accountIdentifier=" + std::string(kAccount) + "' \\\n";
  s += indent;
  s += "--header 'x-api-key: " + std::string(kKey) + "' \\\n";
  s += indent;
  s += "--header 'Content-Type: application/json' \\\n";
  s += indent;
  return s;
}

// The JSON body stands between plain single quotes and does not pass through Quote, so neither the
// workflow name nor the ids may contain a single quote.
std::string LaunchScript(const std::string& url, std::string_view workflow) {
  return ScriptHead("\t", "    ", url) + "--data '" +
         LaunchBody(workflow, kOrg, kAccount, kProject) + "' --compressed";
}

// jq -r prints the phase without quotes. When workflowRuns is empty, index 0 yields null, so the
// script prints "null" and still exits with 0.
std::string MonitorScript(const std::string& url, std::string_view notify_id) {
  return ScriptHead("\t", "\t", url) + "--data '" +
         ListWorkflowRunBody(kOrg, kAccount, kProject, notify_id) +
         "' --compressed | jq -r '.data.listWorkflowRun.workflowRuns[0].phase'";
}

// Ends without a pipe, so the caller sees the answer's exact bytes. ProbeScript appends its jq
// stages to this same text.
std::string FullAnswerScript(const std::string& url, std::string_view notify_id) {
  return ScriptHead("\t\t", "\t\t", url) + "--data '" +
         ListWorkflowRunBody(kOrg, kAccount, kProject, notify_id) + "' --compressed";
}

std::string ProbeScript(const std::string& url, std::string_view notify_id) {
  // executionData is a string that itself holds JSON: the first jq -r prints its decoded text, the
  // second parses that text and takes its nodes, and the third walks the node values and keeps
  // those with chaosData. Each finished chaos step gives one line; with none, nothing is printed
  // and the exit code is 0. The last jq has no -r, so a percentage given as a string keeps its
  // quotes.
  return FullAnswerScript(url, notify_id) +
         " | jq -r '.data.listWorkflowRun.workflowRuns[0].executionData' |jq -r '.nodes'|  jq "
         "'map(select(has(\"chaosData\"))) | .[].chaosData.probeSuccessPercentage'";
}

// Text in single quotes for bash.
std::string Quote(std::string_view text) {
  // Nothing can be escaped inside single quotes in bash, so an embedded quote closes the text,
  // adds an escaped quote and opens it again: it's becomes 'it'\''s'. All other bytes pass through
  // unchanged.
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Holds one running sandbox at a time and the environment its clients get. Start or StartHttps has
// to succeed before RunScript, Curl or LaunchAndGetNotifyId is used, because the helpers and tests
// dereference sandbox_ without checking it.
class SandboxE2eTest : public testing::Test {
 protected:
  // A failed ASSERT leaves only this function, not the test that called it, so a test that must
  // not go on wraps the call in ASSERT_NO_FATAL_FAILURE. A second call replaces the sandbox: the
  // new one is already running when emplace destroys the old one.
  void Start(std::vector<std::string> args = {}) {
    Expected<Sandbox> s = Sandbox::Start(args);
    ASSERT_TRUE(s) << s.error().text();
    sandbox_.emplace(std::move(*s));
  }

  // Writes `script` next to the sandbox's log and runs it the way the tool does.
  RunOutput RunScript(const std::string& script) {
    // The counter gives each script of a test its own file name, so an earlier script stays on
    // disk beside the log instead of being overwritten.
    std::string path = sandbox_->dir().Join("qel-api-" + std::to_string(++scripts_) + ".sh");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before bash opens it.
    std::ofstream(path, std::ios::binary) << script;
    // With pipefail a failing curl shows in the exit code even when the jq behind it succeeds. The
    // checks here are EXPECT, since ASSERT cannot be used in a function that returns a value; if
    // bash could not be run, the caller gets a default RunOutput.
    Expected<RunOutput> r = RunBash("bash -o pipefail -- " + Quote(path), {.env = env_});
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : RunOutput{};
  }

  // Runs curl with `args` against the sandbox, printing the status code last on its own line.
  RunOutput Curl(const std::string& args) {
    // The doubled backslash reaches curl as \n, which curl itself turns into a newline. A body may
    // hold newlines of its own, so callers split the output at the last one: what follows it is
    // the status, "000" when no answer came.
    Expected<RunOutput> r = RunBash("curl -s -w '\\n%{http_code}' " + args, {.env = env_});
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : RunOutput{};
  }

  // Parsing with exceptions off turns bad text into a discarded value, which is no object, so the
  // test records a failure and gets an empty id. An object without a notifyID, such as an answer
  // with errors, makes the conversion to a string throw instead.
  std::string LaunchAndGetNotifyId(std::string_view workflow) {
    RunOutput launch = RunScript(LaunchScript(sandbox_->url(), workflow));
    EXPECT_EQ(launch.exit_code, 0) << launch.err;
    json answer = json::parse(launch.out, nullptr, false);
    EXPECT_TRUE(answer.is_object()) << launch.out;
    if (!answer.is_object()) return "";
    return answer["data"]["runChaosExperiment"]["notifyID"];
  }

  // Starts a sandbox that speaks HTTPS with a certificate of a new authority, which the scripts
  // and curl then trust, and nothing else: the CA variables of the machine's own are cleared.
  void StartHttps(std::vector<std::string> args = {}) {
    Expected<TestCa> ca = TestCa::Create();
    ASSERT_TRUE(ca) << ca.error().text();
    Expected<CertFiles> cert = ca->Issue("sandbox");
    ASSERT_TRUE(cert) << cert.error().text();
    // The certificate flags go after the caller's own, so a test can combine HTTPS with a fault or
    // a run time.
    args.insert(args.end(), {"--tls-cert", cert->cert, "--tls-key", cert->key});
    ASSERT_NO_FATAL_FAILURE(Start(args));
    // Set after the sandbox has started, and before the move below, since ca->cert() is read here.
    // RunScript and Curl pass env_ on; Launches does not, so it suits plain HTTP only.
    env_ = {{"CURL_CA_BUNDLE", ca->cert()}, {"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}};
    ca_.emplace(std::move(*ca));
  }

  // Empty until Start succeeds.
  std::optional<Sandbox> sandbox_;
  // Keeps the authority for the rest of the test, as the scripts go on naming its certificate
  // through env_.
  std::optional<TestCa> ca_;
  std::vector<std::pair<std::string, std::string>> env_;  // of every script and curl
  int scripts_ = 0;
};

// One built-in workflow and what the scripts print for it. percentages is the whole output of
// ProbeScript, one line for each finished chaos step including its newline, so it fixes the number
// of steps and their order as well as the values.
struct Outcome {
  std::string workflow, phase, percentages;
};

// GoogleTest finds this overload through the argument's namespace. Without it, failure messages
// would show the struct as raw bytes.
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.workflow; }

class WorkflowOutcomeTest : public SandboxE2eTest, public testing::WithParamInterface<Outcome> {};

TEST_P(WorkflowOutcomeTest, RequestScriptsReadIt) {
  const Outcome& c = GetParam();
  // A duration of 0 means the run has ended by the first look, so its final phase can be read
  // without waiting. The run that never ends still says Running, and its unfinished last step adds
  // no percentage.
  Start({"--run-seconds", "0"});
  RunOutput launch = RunScript(LaunchScript(sandbox_->url(), c.workflow));
  ASSERT_EQ(launch.exit_code, 0) << launch.err;
  // The shape of a random UUID: the third group starts with the version digit 4, and the fourth
  // with 8, 9, a or b.
  const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
  // Braces are escaped because they would otherwise be read as repetition counts. regex_match
  // needs the whole output to fit, so extra whitespace, a further field or a trailing newline
  // fails too.
  const std::regex launch_answer(R"(\{"data":\{"runChaosExperiment":\{"notifyID":")" + uuid +
                                 R"("\}\}\})");
  EXPECT_TRUE(std::regex_match(launch.out, launch_answer)) << launch.out;
  std::string id = json::parse(launch.out)["data"]["runChaosExperiment"]["notifyID"];

  RunOutput monitor = RunScript(MonitorScript(sandbox_->url(), id));
  EXPECT_EQ(monitor.exit_code, 0) << monitor.err;
  EXPECT_EQ(monitor.out, c.phase + "\n");

  RunOutput probe = RunScript(ProbeScript(sandbox_->url(), id));
  EXPECT_EQ(probe.exit_code, 0) << probe.err;
  EXPECT_EQ(probe.out, c.percentages);

  RunOutput full = RunScript(FullAnswerScript(sandbox_->url(), id));
  EXPECT_EQ(full.exit_code, 0) << full.err;
  // ordered_json keeps members in the order they were sent, where plain json would sort them by
  // name and lose the field order the view promises.
  auto answer = nlohmann::ordered_json::parse(full.out, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << full.out;
  // An Error converts to true when it holds a failure, so EXPECT_FALSE here means that the answer
  // matches the selection.
  Error shape = MatchesSelection(ListWorkflowRunDocument(), answer["data"]);
  EXPECT_FALSE(shape) << shape.text();
  EXPECT_EQ(answer["data"]["listWorkflowRun"]["workflowRuns"][0]["workflowID"], c.workflow);
}

// A workflow with two finished chaos steps expects two lines: demo-probe-failure gives 100 and
// then 50. The phases cover a clean end, a failed probe, a stop and a run without an end.
INSTANTIATE_TEST_SUITE_P(BuiltIn, WorkflowOutcomeTest,
                         testing::Values(Outcome{"demo-complete", "Completed", "100\n100\n"},
                                         Outcome{"demo-probe-failure",
                                                 "Completed_With_Probe_Failure", "100\n50\n"},
                                         Outcome{"demo-stopped", "Stopped", "0\n"},
                                         Outcome{"demo-never-ends", "Running", "100\n"}),
                         [](const testing::TestParamInfo<Outcome>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // demo-never-ends becomes demo_never_ends.
                           std::string name;
                           for (char c : info.param.workflow) name += c == '-' ? '_' : c;
                           return name;
                         });

TEST_F(SandboxE2eTest, LogHoldsWhatTheScriptsSent) {
  Start({"--run-seconds", "0"});
  std::string id = LaunchAndGetNotifyId("demo-complete");
  RunScript(MonitorScript(sandbox_->url(), id));

  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 2u);
  // Comparing with the same builder that filled the script shows that neither bash quoting nor
  // curl changed a byte of the body on its way.
  EXPECT_EQ(LoggedBytes(lines[0], "body"), LaunchBody("demo-complete", kOrg, kAccount, kProject));
  EXPECT_EQ(LoggedBytes(lines[1], "body"), ListWorkflowRunBody(kOrg, kAccount, kProject, id));
  for (const json& line : lines) {
    EXPECT_EQ(line["method"], "POST");
    EXPECT_EQ(line["path"], "/gateway/chaos/manager/api/query");
    EXPECT_EQ(LoggedBytes(line, "target"),
              "/gateway/chaos/manager/api/query?accountIdentifier=sandbox-account");
    // The nested braces build an array of exactly one object, as the URL has one query item. json
    // sorts member names, so the order in which they are written here does not affect the dumped
    // text.
    EXPECT_EQ(line["query"].dump(), json::array({{{"key", "accountIdentifier"},
                                                  {"key_b64", "YWNjb3VudElkZW50aWZpZXI="},
                                                  {"value", "sandbox-account"},
                                                  {"value_b64", "c2FuZGJveC1hY2NvdW50"}}})
                                        .dump());
    EXPECT_EQ(LoggedHeader(line, "x-api-key"), "sandbox-key");
    EXPECT_EQ(LoggedHeader(line, "Content-Type"), "application/json");
    // --compressed makes curl offer the encodings it can decode. value_or turns a missing header
    // into a failed check rather than an access to an empty optional.
    EXPECT_NE(LoggedHeader(line, "Accept-Encoding").value_or("").find("gzip"), std::string::npos);
    EXPECT_EQ(line["status"], 200);
  }
  EXPECT_EQ(lines[1]["variables"]["request"]["notifyIDs"], json::array({id}));

  // The log contains the x-api-key value as it was sent, so its permission bits are checked
  // exactly: read and write for the owner, nothing for group or others.
  struct stat st;
  ASSERT_EQ(::stat(sandbox_->log_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The tool's scripts, unchanged, over HTTPS: curl trusts the authority through CURL_CA_BUNDLE,
// and the log holds what came through the tunnel as it holds a plain request. A client that
// speaks plain HTTP to it, or that does not trust the authority, gets no answer and reaches no
// log.
TEST_F(SandboxE2eTest, ServesHttpsWithACertificate) {
  // Without this wrapper a failed start would return only from the helper, and the next line would
  // dereference an empty sandbox_.
  ASSERT_NO_FATAL_FAILURE(StartHttps({"--run-seconds", "0"}));
  ASSERT_TRUE(sandbox_->url().starts_with("https://127.0.0.1:")) << sandbox_->url();
  EXPECT_EQ(sandbox_->origin(), "https://127.0.0.1:" + std::to_string(sandbox_->port()));
  std::string id = LaunchAndGetNotifyId("demo-complete");
  RunOutput monitor = RunScript(MonitorScript(sandbox_->url(), id));
  EXPECT_EQ(monitor.exit_code, 0) << monitor.err;
  EXPECT_EQ(monitor.out, "Completed\n");

  const std::string target = sandbox_->url() + "?accountIdentifier=sandbox-account";
  RunOutput plain = Curl(Quote("http" + target.substr(5)) + " --data '{}'");
  EXPECT_NE(plain.exit_code, 0) << plain.out;
  // Replaces the whole environment list, so curl looks for authorities in the machine's bundle,
  // which does not contain the one created for this test. Curl reports a certificate it cannot
  // verify with exit code 60.
  env_ = {{"CURL_CA_BUNDLE", "/etc/ssl/certs/ca-certificates.crt"}};
  RunOutput untrusted = Curl(Quote(target) + " --data '{}'");
  EXPECT_EQ(untrusted.exit_code, 60) << untrusted.out;

  std::vector<json> lines = sandbox_->log_lines();
  // Four requests were tried and two are logged: the plain one and the untrusting one both failed
  // before a request could be read from the tunnel.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(LoggedBytes(lines[0], "body"), LaunchBody("demo-complete", kOrg, kAccount, kProject));
  EXPECT_EQ(LoggedBytes(lines[1], "body"), ListWorkflowRunBody(kOrg, kAccount, kProject, id));
  for (const json& line : lines) {
    EXPECT_EQ(LoggedHeader(line, "x-api-key"), "sandbox-key");
    EXPECT_EQ(line["status"], 200);
  }
}

// A dropped connection over HTTPS is dropped too: the fault finds the socket under the TLS
// session. The next request is answered.
TEST_F(SandboxE2eTest, DropsHttpsConnectionsToo) {
  // first:1 limits the fault to the first request, so the same curl command can be used twice and
  // must fail once, then succeed.
  ASSERT_NO_FATAL_FAILURE(StartHttps({"--fault", "first:1:close"}));
  const std::string launch = Quote(sandbox_->url() + "?accountIdentifier=sandbox-account") +
                             " -H 'x-api-key: sandbox-key' --data " +
                             Quote(LaunchBody("demo-complete", kOrg, kAccount, kProject));
  RunOutput dropped = Curl(launch);
  // The exit code only has to differ from 0 here, whereas the plain HTTP case in FaultTest fixes
  // it at 52.
  EXPECT_NE(dropped.exit_code, 0);
  EXPECT_TRUE(dropped.out.ends_with("000")) << dropped.out;
  RunOutput answered = Curl(launch);
  EXPECT_EQ(answered.exit_code, 0);
  EXPECT_TRUE(answered.out.ends_with("\n200")) << answered.out;
  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 2u);
  // The request arrived and was logged before the connection was dropped; a null status records
  // that no answer was sent.
  EXPECT_EQ(lines[0]["status"], nullptr);
  EXPECT_EQ(lines[1]["status"], 200);
}

TEST_F(SandboxE2eTest, LogKeepsBytesThatAreNotText) {
  Start();
  // Invalid UTF-8 inside a JSON string, then a control byte and a newline after the closing brace.
  // Each would be lost or altered if the log kept only text.
  const std::string body = "{\"query\":\"\xFF\xFE\",\"variables\":{}}\x01\n";
  const std::string body_path = sandbox_->dir().Join("body.bin");
  std::ofstream(body_path, std::ios::binary) << body;
  // --data-binary sends the file as it is, while --data would strip its newline. In the header,
  // bash reads at most two hex digits after \x, so a\xffb is three bytes: a, 0xFF and b.
  RunOutput r = Curl(Quote(sandbox_->url() + "?accountIdentifier=sandbox-account&note=%FF%00x+y") +
                     " -H 'x-api-key: sandbox-key' -H $'X-Extra: a\\xffb' "
                     "-H 'Content-Type: application/json' --data-binary @" +
                     Quote(body_path));
  EXPECT_EQ(r.exit_code, 0) << r.err;

  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(LoggedBytes(lines[0], "body"), body);
  // The explicit length is needed because the decoded value has a zero byte in it, where a plain
  // literal would end. The five bytes are 0xFF, 0, x, + and y; the plus sign is not turned into a
  // space.
  EXPECT_EQ(LoggedBytes(lines[0]["query"][1], "value"), std::string("\xFF\0x+y", 5));
  EXPECT_EQ(LoggedBytes(lines[0], "target"),
            "/gateway/chaos/manager/api/query?accountIdentifier=sandbox-account&note=%FF%00x+y");
  // Split in two because a hex escape in C++ takes every hex digit that follows, and b is one:
  // "\xFFb" would be a single escape out of range.
  EXPECT_EQ(LoggedHeader(lines[0], "x-extra"),
            "a\xFF"
            "b");
  // The body could not be read as JSON, so the log has no variables to show, yet the raw bytes
  // above are kept. The client gets a well-formed JSON error all the same.
  EXPECT_TRUE(lines[0]["variables"].is_null());
  EXPECT_EQ(json::parse(r.out.substr(0, r.out.rfind('\n')))["errors"][0]["message"],
            "request body is not valid UTF-8");
}

TEST_F(SandboxE2eTest, RunIsRunningUntilItsTimeIsUp) {
  // Long enough that no step finishes while the scripts run. Steps still to come have no
  // chaosData, so the filter drops every node, and jq succeeds with no output.
  Start({"--run-seconds", "600"});
  std::string id = LaunchAndGetNotifyId("demo-complete");
  RunOutput monitor = RunScript(MonitorScript(sandbox_->url(), id));
  EXPECT_EQ(monitor.out, "Running\n");
  RunOutput probe = RunScript(ProbeScript(sandbox_->url(), id));
  EXPECT_EQ(probe.exit_code, 0) << probe.err;
  EXPECT_EQ(probe.out, "");
}

TEST_F(SandboxE2eTest, UnknownIdsAndWorkflows) {
  Start();
  // An unknown id is no error: the list of runs is empty, and jq prints null for its first
  // element.
  RunOutput monitor = RunScript(MonitorScript(sandbox_->url(), "abc"));
  EXPECT_EQ(monitor.exit_code, 0);
  EXPECT_EQ(monitor.out, "null\n");
  RunOutput full = RunScript(FullAnswerScript(sandbox_->url(), "abc"));
  EXPECT_EQ(full.out,
            R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})");
  // curl without -f exits with 0 for any answer it receives, so the refusal shows only in the
  // errors text.
  RunOutput launch = RunScript(LaunchScript(sandbox_->url(), "no-such-workflow"));
  EXPECT_EQ(launch.exit_code, 0);
  EXPECT_EQ(launch.out, R"({"errors":[{"message":"workflow \"no-such-workflow\" not found"}]})");
}

TEST_F(SandboxE2eTest, RefusesStrangersWith401) {
  // An account id with a space shows how the query is decoded: %20 becomes the space and matches,
  // while + stays a plus sign and is refused. The key s3cre is the right one without its last
  // letter, so a comparison by prefix would be noticed.
  Start({"--api-key", "s3cret", "--account-id", "acc 1"});
  const std::string body = Quote(LaunchBody("demo-complete", kOrg, "acc 1", kProject));
  struct Case {
    std::string query, key;
    int code;
  } cases[] = {
      {"accountIdentifier=acc%201", "s3cret", 200},
      {"accountIdentifier=acc%201", "s3cre", 401},
      {"accountIdentifier=acc+1", "s3cret", 401},
      {"accountIdentifier=sandbox-account", "s3cret", 401},
      {"", "s3cret", 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + " " + c.key);
    RunOutput r =
        Curl(Quote(sandbox_->url() + "?" + c.query) + " -H " + Quote("x-api-key: " + c.key) +
             " -H 'Content-Type: application/json' --data " + body);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    size_t nl = r.out.rfind('\n');
    EXPECT_EQ(r.out.substr(nl + 1), std::to_string(c.code));
    json answer = json::parse(r.out.substr(0, nl));
    if (c.code == 401) {
      EXPECT_TRUE(answer["errors"][0]["message"].get<std::string>().starts_with("unauthorized"));
      // s3cre is also the start of s3cret, so this one search shows that the answer repeats
      // neither the key that was sent nor the one expected.
      EXPECT_EQ(r.out.find("s3cre"), std::string::npos);
    } else {
      EXPECT_TRUE(answer["data"]["runChaosExperiment"].contains("notifyID"));
    }
  }
}

TEST_F(SandboxE2eTest, AnswersElsewhereAreLoggedToo) {
  Start();
  // Neither request carries a key, and still they get 405 and 404 rather than 401: method and path
  // are judged before the credentials.
  RunOutput get = Curl(Quote(sandbox_->url() + "?accountIdentifier=sandbox-account"));
  EXPECT_TRUE(get.out.ends_with("\n405")) << get.out;
  RunOutput other = Curl(Quote(sandbox_->origin() + "/graphql") + " --data '{}'");
  EXPECT_TRUE(other.out.ends_with("\n404")) << other.out;
  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["method"], "GET");
  EXPECT_EQ(lines[0]["status"], 405);
  EXPECT_EQ(lines[1]["path"], "/graphql");
  EXPECT_EQ(lines[1]["status"], 404);
}

// One fault mode and what the client and the log see of it. curl_exit is 0 even for status 500,
// since curl counts any complete answer as a success here; only a dropped connection changes it.
struct Misbehaviour {
  std::string mode;
  int curl_exit;
  std::string code;           // the status code curl reports ("000": no answer)
  std::string content_type;   // empty: not checked
  bool valid_json;            // the body parses as JSON
  std::optional<int> logged;  // the status in the log
};

void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.mode; }

class FaultTest : public SandboxE2eTest, public testing::WithParamInterface<Misbehaviour> {};

TEST_P(FaultTest, EveryAnswerMisbehaves) {
  const Misbehaviour& c = GetParam();
  Start({"--fault", c.mode});
  // curl's -D writes the response headers to this file, which keeps them out of the output that is
  // split below.
  std::string headers = sandbox_->dir().Join("headers.txt");
  RunOutput r = Curl(
      "-D " + Quote(headers) + " " + Quote(sandbox_->url() + "?accountIdentifier=sandbox-account") +
      " -H 'x-api-key: sandbox-key' -H 'Content-Type: application/json' --data " +
      Quote(LaunchBody("demo-complete", kOrg, kAccount, kProject)) + " --compressed");
  EXPECT_EQ(r.exit_code, c.curl_exit) << r.err;
  size_t nl = r.out.rfind('\n');
  // Curl prints a newline before the status even when the body is empty, so a missing one means
  // that curl itself did not get as far as its report.
  ASSERT_NE(nl, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(nl + 1), c.code);
  std::string body = r.out.substr(0, nl);
  // With exceptions off, text that does not parse becomes a discarded value. An empty body is not
  // valid JSON either, so the empty mode expects false.
  EXPECT_EQ(!json::parse(body, nullptr, false).is_discarded(), c.valid_json) << body;
  if (!c.content_type.empty()) {
    std::string text = ReadFile(headers).value_or("");
    // Matches only the start of the value, so a parameter such as a charset may follow the type.
    EXPECT_NE(text.find("Content-Type: " + c.content_type), std::string::npos) << text;
  }

  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["status"], c.logged ? json(*c.logged) : json(nullptr));
  EXPECT_EQ(LoggedBytes(lines[0], "body"), LaunchBody("demo-complete", kOrg, kAccount, kProject));
  // After misbehaving, the sandbox must still stop in an orderly way, with exit code 0.
  EXPECT_EQ(sandbox_->Stop(), 0);
}

// Each test sends a single request, so first:1:http-429:1 looks the same here as a fault on every
// request. What happens after the first is tested in
// FirstFaultRefusesALaunchThenLetsTheNextThrough.
INSTANTIATE_TEST_SUITE_P(
    Modes, FaultTest,
    testing::Values(Misbehaviour{"http-500", 0, "500", "text/plain", false, 500},
                    Misbehaviour{"html", 0, "200", "text/html", false, 200},
                    Misbehaviour{"empty", 0, "200", "application/json", false, 200},
                    Misbehaviour{"truncated-json", 0, "200", "application/json", false, 200},
                    Misbehaviour{"slow:150", 0, "200", "application/json", true, 200},
                    Misbehaviour{"close", 52, "000", "", false, std::nullopt},
                    Misbehaviour{"http-429:2", 0, "429", "application/json", true, 429},
                    Misbehaviour{"http-503", 0, "503", "application/json", true, 503},
                    Misbehaviour{"http-400", 0, "400", "application/json", true, 400},
                    Misbehaviour{"first:1:http-429:1", 0, "429", "application/json", true, 429}),
    [](const testing::TestParamInfo<Misbehaviour>& info) {
      std::string name;
      // isalnum is undefined for negative values, which a plain char may have, hence the cast.
      // first:1:http-429:1 becomes first_1_http_429_1.
      for (char c : info.param.mode) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// One answer as curl saw it: status, Retry-After header (empty when there was none) and body.
struct Seen {
  std::string code, retry_after;
  json body;
};

// Parses the output of curl -w '\n%header{retry-after}\n%{http_code}' after each body.
std::vector<Seen> SeenAnswers(const std::string& out, size_t count) {
  std::vector<Seen> seen;
  std::istringstream in(out);
  std::string body, retry, code;
  // Each answer takes exactly three lines, so bodies must hold no newline; a missing header leaves
  // its line empty and the grouping intact. Incomplete output ends the loop early, which is why
  // callers check the size before they index.
  while (seen.size() < count && std::getline(in, body) && std::getline(in, retry) &&
         std::getline(in, code)) {
    seen.push_back({code, retry, json::parse(body, nullptr, false)});
  }
  return seen;
}

// Runs curl once for `count` launches of demo-complete, one after another on one connection.
RunOutput Launches(const Sandbox& sandbox, int count) {
  // The newlines in the -w text are real ones inside single quotes. The last one ends the status
  // line, so the next answer's body starts on a line of its own.
  std::string one = Quote(sandbox.url() + "?accountIdentifier=sandbox-account") +
                    " -H 'x-api-key: sandbox-key' -H 'Content-Type: application/json' --data " +
                    Quote(LaunchBody("demo-complete", kOrg, kAccount, kProject)) +
                    " -w '\n%header{retry-after}\n%{http_code}\n'";
  std::string command = "curl -s " + one;
  // --next starts a fresh set of options, so headers, data and -w are repeated in full: a count of
  // 2 gives "curl -s A --next -s A", where A is the text above. One process makes both requests,
  // which lets it reuse the connection.
  for (int i = 1; i < count; ++i) command += " --next -s " + one;
  Expected<RunOutput> r = RunBash(command);
  EXPECT_TRUE(r) << r.error().text();
  return r ? *r : RunOutput{};
}

TEST_F(SandboxE2eTest, RefusalsForLoadSayWhenToComeBack) {
  struct Case {
    std::vector<std::string> args;
    std::string code, retry_after, message;
  } cases[] = {
      {{"--fault", "http-429:2"}, "429", "2", "too many requests; retry after 2 seconds"},
      {{"--fault", "http-503:3600"},
       "503",
       "3600",
       "service unavailable; retry after 3600 seconds"},
      {{"--fault", "http-429"}, "429", "", "too many requests"},
      {{"--fault", "every:1:http-503:5"}, "200", "", ""},  // a launch is no ListWorkflowRun
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // Each case starts a new sandbox, so each reads a log of its own and finds exactly one line in
    // it.
    ASSERT_NO_FATAL_FAILURE(Start(c.args));
    RunOutput r = Launches(*sandbox_, 1);
    std::vector<Seen> seen = SeenAnswers(r.out, 1);
    ASSERT_EQ(seen.size(), 1u) << r.out;
    EXPECT_EQ(seen[0].code, c.code);
    EXPECT_EQ(seen[0].retry_after, c.retry_after);
    if (!c.message.empty()) {
      EXPECT_EQ(seen[0].body["errors"][0]["message"], c.message);
    }
    std::vector<json> lines = sandbox_->log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status"], std::stoi(c.code));
    // The header is text but the log holds a number: "2" on the wire is 2 here, and no header at
    // all is null.
    EXPECT_EQ(lines[0]["retry_after"],
              c.retry_after.empty() ? json(nullptr) : json(std::stoi(c.retry_after)));
  }
}

// The date form: the HTTP date, in its preferred form, of the first whole second at least the
// seconds given ahead of when the answer was sent; the log holds those seconds.
TEST_F(SandboxE2eTest, RetryAfterAsAnHttpDate) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "http-503:date:30"}));
  // The two clock readings enclose the moment the answer was sent, which the test cannot see
  // directly.
  const time_t before = ::time(nullptr);
  RunOutput r = Launches(*sandbox_, 1);
  const time_t after = ::time(nullptr);
  std::vector<Seen> seen = SeenAnswers(r.out, 1);
  ASSERT_EQ(seen.size(), 1u) << r.out;
  EXPECT_EQ(seen[0].code, "503");
  EXPECT_EQ(seen[0].body["errors"][0]["message"], "service unavailable; retry after 30 seconds");
  // strptime below accepts numbers without their leading zero, so the fixed widths of the
  // preferred form are checked here first.
  ASSERT_TRUE(std::regex_match(seen[0].retry_after,
                               std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                          "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                          "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT")))
      << seen[0].retry_after;
  // Zeroed first because strptime sets only the fields its format names. timegm then reads them as
  // UTC, where mktime would apply the local time zone.
  struct tm fields {};
  ASSERT_NE(::strptime(seen[0].retry_after.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &fields), nullptr);
  const time_t when = ::timegm(&fields);
  // An answer sent at second 100.4 is due at 130.4, which rounds up to 131. With both readings at
  // 100, the limits are 130 and 131, so the rounding needs the one extra second in the upper
  // limit.
  EXPECT_GE(when, before + 30) << seen[0].retry_after;
  EXPECT_LE(when, after + 31) << seen[0].retry_after;
  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["status"], 503);
  EXPECT_EQ(lines[0]["retry_after"], 30);
}

TEST_F(SandboxE2eTest, RateLimitRefusesWhatTheBucketCannotCover) {
  Start({"--rate-limit", "1"});
  // Two requests in quick succession: the bucket of one holds a token for the first only, and the
  // next is due within the second, so Retry-After says 1.
  RunOutput r = Launches(*sandbox_, 2);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Seen> seen = SeenAnswers(r.out, 2);
  ASSERT_EQ(seen.size(), 2u) << r.out;
  EXPECT_EQ(seen[0].code, "200");
  EXPECT_EQ(seen[0].retry_after, "");
  EXPECT_TRUE(seen[0].body["data"]["runChaosExperiment"].contains("notifyID"));
  EXPECT_EQ(seen[1].code, "429");
  EXPECT_EQ(seen[1].retry_after, "1");
  EXPECT_EQ(seen[1].body["errors"][0]["message"],
            "too many requests: rate limit exceeded; retry after 1 seconds");

  // The refused launch started nothing.
  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["status"], 429);
  EXPECT_EQ(lines[1]["retry_after"], 1);
  // A refused request is still parsed for the log, which names its operation and workflow.
  // notify_id is null because no run was created that could have one.
  EXPECT_EQ(lines[1]["operation"], "RunChaosExperiment");
  EXPECT_EQ(lines[1]["workflow_id"], "demo-complete");
  EXPECT_TRUE(lines[1]["notify_id"].is_null());
}

TEST_F(SandboxE2eTest, FirstFaultRefusesALaunchThenLetsTheNextThrough) {
  using Clock = std::chrono::steady_clock;
  // Read before Start, so that elapsed covers the sandbox's whole life. Read afterwards, it could
  // come out smaller than a time_ms counted from the sandbox's own start.
  const Clock::time_point before = Clock::now();
  Start({"--fault", "first:1:http-429:2", "--run-seconds", "0"});
  RunOutput r = Launches(*sandbox_, 2);
  std::vector<Seen> seen = SeenAnswers(r.out, 2);
  ASSERT_EQ(seen.size(), 2u) << r.out;
  EXPECT_EQ(seen[0].code, "429");
  EXPECT_EQ(seen[0].retry_after, "2");
  EXPECT_EQ(seen[0].body["errors"][0]["message"], "too many requests; retry after 2 seconds");
  EXPECT_EQ(seen[1].code, "200");
  EXPECT_EQ(seen[1].retry_after, "");
  std::string id = seen[1].body["data"]["runChaosExperiment"]["notifyID"];
  EXPECT_EQ(RunScript(MonitorScript(sandbox_->url(), id)).out, "Completed\n");
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();

  // Each line names its operation and the ids that tie it to its client, and what it was told.
  std::vector<json> lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 3u);
  // What each log line should say, in request order. The ids and waits are json values so that
  // null and a number can be compared in the same way.
  struct Want {
    std::string operation;
    json notify_id;
    int status;
    json retry_after;
  } want[] = {
      {"RunChaosExperiment", nullptr, 429, 2},
      {"RunChaosExperiment", id, 200, nullptr},
      {"ListWorkflowRun", id, 200, nullptr},
  };
  long long previous = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i]["operation"], want[i].operation);
    // Holds for the third line too, although the monitor's query is built from the notify id
    // without a workflow name: the log ties it to the run's workflow.
    EXPECT_EQ(lines[i]["workflow_id"], "demo-complete");
    EXPECT_EQ(lines[i]["notify_id"], want[i].notify_id);
    EXPECT_EQ(lines[i]["status"], want[i].status);
    EXPECT_EQ(lines[i]["retry_after"], want[i].retry_after);
    // Milliseconds since the sandbox started: in order, and within the test's own span.
    ASSERT_TRUE(lines[i]["time_ms"].is_number_integer()) << lines[i]["time_ms"];
    long long t = lines[i]["time_ms"];
    EXPECT_GE(t, previous);
    EXPECT_LE(t, elapsed);
    previous = t;
  }
}

// Sends SIGCONT to a stopped process when it goes, so that a failing test leaves nothing stopped.
struct Resume {
  // SIGCONT does nothing to a process that is already running, so sending it again after the
  // test's own is harmless. The destructor runs as the test body is left, before the fixture
  // destroys sandbox_.
  pid_t pid;
  ~Resume() { ::kill(pid, SIGCONT); }
};

TEST_F(SandboxE2eTest, AHundredConnectionsQueueWhileNoneIsAccepted) {
  Start();
  // Stopped, the sandbox accepts nothing: only its listening socket's queue takes connections.
  ASSERT_EQ(::kill(sandbox_->pid(), SIGSTOP), 0);
  Resume resume{sandbox_->pid()};
  constexpr int kClients = 100;
  std::vector<int> socks;
  for (int i = 0; i < kClients; ++i) {
    // Non-blocking, so connect returns at once with EINPROGRESS and all the attempts can be
    // started. A blocking connect would hang on the first one that the queue had no room for.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    socks.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Port and address must be in network byte order.
    to.sin_port = htons(static_cast<uint16_t>(sandbox_->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << i << ": " << std::strerror(errno);
  }
  // A connection the queue has no room for is never completed while the sandbox stays stopped;
  // the deadline is only how long to wait before calling that a failure.
  int connected = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<bool> done(kClients, false);
  while (connected < kClients && std::chrono::steady_clock::now() < deadline) {
    // Built anew each round from the sockets not yet done. A connected socket is always writable,
    // so one left in the list would make poll return at once and be counted again.
    std::vector<pollfd> waiting;
    for (int i = 0; i < kClients; ++i) {
      if (!done[i]) waiting.push_back({socks[i], POLLOUT, 0});
    }
    // Half a second at most for each wait, so the deadline is looked at again. A return of 0 only
    // means that nothing happened in that time; a negative one fails the test.
    ASSERT_GE(::poll(waiting.data(), waiting.size(), 500), 0);
    for (const pollfd& p : waiting) {
      if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) continue;
      int error = 0;
      socklen_t len = sizeof error;
      // A finished attempt wakes poll whether it succeeded or failed, so the socket's pending
      // error decides: 0 means connected.
      ASSERT_EQ(::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &len), 0);
      ASSERT_EQ(error, 0) << std::strerror(error);
      // Descriptors of open sockets are distinct, so the position of this one in socks is also its
      // index in done.
      size_t i = std::find(socks.begin(), socks.end(), p.fd) - socks.begin();
      done[i] = true;
      ++connected;
    }
  }
  EXPECT_EQ(connected, kClients);
  // Closed before the sandbox wakes, so it finds a queue of connections whose clients have already
  // gone and must still answer the launch that follows.
  for (int fd : socks) ::close(fd);
  ::kill(sandbox_->pid(), SIGCONT);
  // Awake again, it answers as before.
  RunOutput r = Launches(*sandbox_, 1);
  std::vector<Seen> seen = SeenAnswers(r.out, 1);
  ASSERT_EQ(seen.size(), 1u) << r.out;
  EXPECT_EQ(seen[0].code, "200");
}

TEST_F(SandboxE2eTest, AHundredClientsAreServedAtOnce) {
  // Each answer waits until the sandbox stops, and a request is logged before its wait: a line
  // for every client shows that all of them are being served together.
  Start({"--fault", "slow:600000"});
  constexpr int kClients = 100;
  const char* path = std::getenv("PATH");
  Expected<std::string> curl = process::FindProgram("curl", path ? path : "");
  ASSERT_TRUE(curl) << curl.error().text();
  // Started without waiting, unlike RunBash, because the log has to be watched while the clients
  // hang. Curl expands the range in the URL to 100 paths and would run only 50 at a time without
  // --parallel-max. Its limit of 120 seconds is longer than the test's deadline of 60, so the
  // clients do not give up first.
  Expected<process::Child> clients = process::Child::Start(
      {.program = *curl,
       .argv = {"curl", "-s", "--no-progress-meter", "-o", "/dev/null", "--max-time", "120",
                "--parallel", "--parallel-immediate", "--parallel-max", std::to_string(kClients),
                sandbox_->origin() + "/client-[1-" + std::to_string(kClients) + "]"},
       .capture = process::Capture::kOutputOnly});
  ASSERT_TRUE(clients) << clients.error().text();
  // The deadline is only how long to wait before calling it a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t logged = 0;
  // Polls the log until every client has a line or the time is up; the check below then tells
  // which of the two ended the loop.
  while ((logged = sandbox_->log_lines().size()) < kClients &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(logged, static_cast<size_t>(kClients));
  // Has to come before the Wait below: curl cannot finish while its answers are held back, so the
  // other order would block until curl's own time limit.
  EXPECT_EQ(sandbox_->Stop(), 0);  // cuts every wait short
  Expected<process::Status> ended = clients->Wait();
  ASSERT_TRUE(ended) << ended.error().text();
  std::set<std::string> paths;
  // A hundred lines could include repeats of the same request. A hundred different paths show that
  // each client had its own.
  for (const json& line : sandbox_->log_lines()) paths.insert(line["path"].get<std::string>());
  EXPECT_EQ(paths.size(), static_cast<size_t>(kClients));
}

TEST_F(SandboxE2eTest, SlowAnswersCanOutlastTheClient) {
  Start({"--fault", "slow:60000"});
  // The client gives up after 0.2 seconds, long before the answer is due. Its log line is there
  // already, as a request is logged before the delay begins.
  RunOutput r =
      Curl("--max-time 0.2 " + Quote(sandbox_->url() + "?accountIdentifier=sandbox-account") +
           " -H 'x-api-key: sandbox-key' --data '{}'");
  EXPECT_EQ(r.exit_code, 28);  // timed out
  EXPECT_EQ(sandbox_->log_lines().size(), 1u);
  EXPECT_EQ(sandbox_->Stop(), 0);  // without waiting out the delay
}

TEST_F(SandboxE2eTest, CatalogFileAddsWorkflows) {
  Expected<TempDir> dir = TempDir::Create();
  ASSERT_TRUE(dir);
  std::string catalog = dir->Join("catalog.json");
  // Two steps, one percentage written as text and one as a number, to show that each keeps its
  // type. The catalogue's own duration of 0 ends the run at once without --run-seconds.
  std::ofstream(catalog) << R"([{"id": "flaky", "finalPhase": "Error", "durationSeconds": 0,
      "steps": [{"name": "a", "probeSuccessPercentage": "87.5"},
                {"name": "b", "probeSuccessPercentage": 100}]}])";
  Start({"--catalog", catalog});
  std::string id = LaunchAndGetNotifyId("flaky");
  EXPECT_EQ(RunScript(MonitorScript(sandbox_->url(), id)).out, "Error\n");
  // The quotes around 87.5 are part of jq's output, because ProbeScript ends with a jq that prints
  // strings as JSON.
  EXPECT_EQ(RunScript(ProbeScript(sandbox_->url(), id)).out, "\"87.5\"\n100\n");
}

TEST_F(SandboxE2eTest, StopsCleanlyOnEitherSignal) {
  for (int sig : {SIGINT, SIGTERM}) {
    // Each signal needs a sandbox of its own, since the one before has exited.
    Start();
    ASSERT_EQ(::kill(sandbox_->pid(), sig), 0);
    EXPECT_EQ(sandbox_->Wait(), 0) << sig;
  }
}

TEST_F(SandboxE2eTest, StopsByItselfWhenItsLifetimeEnds) {
  Start({"--lifetime", "1"});
  // No signal is sent, so Wait returns only because the sandbox ended by itself.
  EXPECT_EQ(sandbox_->Wait(), 0);
}

TEST_F(SandboxE2eTest, ReportsABusyPort) {
  Start();
  // Goes past the fixture's own Start, which would report the expected failure as a failed test.
  // The first sandbox stays up and keeps the port taken.
  Expected<Sandbox> second = Sandbox::Start({"--port", std::to_string(sandbox_->port())});
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().text().find("exit status 1"), std::string::npos)
      << second.error().text();
}

// Runs the program directly, without the fixture, because each case ends before a sandbox would be
// serving.
TEST(SandboxCommandLineTest, HelpAndBadArguments) {
  Expected<TempDir> dir = TempDir::Create();
  ASSERT_TRUE(dir);
  Expected<TestCa> ca = TestCa::Create();
  ASSERT_TRUE(ca) << ca.error().text();
  // Both pairs come from one authority, so the case that mixes them fails for the key alone.
  Expected<CertFiles> server = ca->Issue("server"), other = ca->Issue("other");
  ASSERT_TRUE(server && other);
  const std::string program = Quote(SandboxBinary());
  Expected<RunOutput> help = RunBash(program + " --help");
  ASSERT_TRUE(help) << help.error().text();
  // Taken from the real --help output rather than copied, so the expected errors follow any change
  // to the flags. If "Usage:" were missing, substr would throw and the test would fail here.
  const std::string usage = help->out.substr(help->out.find("Usage:"));
  // A refused command line prints its message twice, before and after the usage text, and exits
  // with 2. Failures that come later, when files are opened, exit with 1 and print a single line
  // without the usage.
  auto refused = [&usage](const std::string& message) {
    return "Error: " + message + "\n" + usage + "\nError: " + message + "\n";
  };
  struct Case {
    std::string args;
    int exit_code;
    // An empty out_has is found in any output, so those rows check nothing about standard output.
    // err is compared in full, which also shows that --help writes nothing there.
    std::string out_has, err;
  } cases[] = {
      {"--help", 0, "Usage:\n  qel-sandbox [flags]\n\nFlags:\n", ""},
      {"-h --bogus", 2, "", refused("unknown flag: --bogus")},
      {"--lifetime soon", 2, "",
       refused("invalid argument \"soon\" for \"--lifetime\" flag: want a whole number from 0 "
               "to 315360000")},
      {"--catalog " + Quote(dir->Join("none.json")), 1, "",
       "qel-sandbox: open " + dir->Join("none.json") + ": no such file or directory\n"},
      {"--log " + Quote(dir->Join("no/log")), 1, "",
       "qel-sandbox: open " + dir->Join("no/log") + ": no such file or directory\n"},
      {"--tls-cert cert.pem", 2, "", refused("--tls-cert needs --tls-key")},
      {"--tls-key key.pem --port 0", 2, "", refused("--tls-key needs --tls-cert")},
      {"--tls-cert " + Quote(server->cert) + " --tls-key " + Quote(other->key), 1, "",
       "qel-sandbox: cannot serve HTTPS with the certificate " + server->cert + " and the key " +
           other->key + ": each must be a readable PEM file, the key the certificate's own\n"},
      {"--tls-cert " + Quote(dir->Join("none.pem")) + " --tls-key " + Quote(server->key), 1, "",
       "qel-sandbox: cannot serve HTTPS with the certificate " + dir->Join("none.pem") +
           " and the key " + server->key +
           ": each must be a readable PEM file, the key the certificate's own\n"},
  };
  // In the -h --bogus row the unknown flag wins over the request for help. The rows with only one
  // of the two TLS flags are refused as usage errors, with no complaint about the file they name.
  for (const Case& c : cases) {
    Expected<RunOutput> r = RunBash(program + " " + c.args);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->exit_code, c.exit_code) << c.args;
    EXPECT_NE(r->out.find(c.out_has), std::string::npos) << c.args;
    EXPECT_EQ(r->err, c.err) << c.args;
  }
}

}  // namespace
}  // namespace qel::testutil
