#include "gate/curl-transport.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/fake-env.h"
#include "testing/graphql.h"
#include "testing/sandbox.h"

namespace qel::gate {
namespace {

using Kind = NoReply::Kind;
using process::Result;

const Request kRequest{.url = "http://127.0.0.1:9/q?accountIdentifier=a%20b",
                       .api_key = "s3cr\"et\\key",
                       .body = R"x({"query":"query X(\n  $a: B\n)","v":"caf)x"
                               "\xC3\xA9"
                               R"x("})x",
                       .max_time = std::chrono::milliseconds(12345)};

TEST(CurlTransportTest, KeyAndBodyGoOnStandardInputOnly) {
  testutil::FakeSpawner spawner;
  spawner.Play({Result{.status = {.exit_code = 0}, .out = "{}\n\n200"}});
  CurlTransport transport(spawner, "/usr/bin/curl");
  PostResult r = transport.Post(kRequest);
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(spawner.calls().size(), 1u);
  const process::Command& call = spawner.calls()[0].command;
  EXPECT_EQ(call.program, "/usr/bin/curl");
  EXPECT_TRUE(call.own_group);  // a stop signal reaches curl through its group
  EXPECT_EQ(call.argv, (std::vector<std::string>{
                           "curl", "-q", "--silent", "--show-error", "--compressed", "--proto",
                           "=http,https", "--max-time", "12.345", "--write-out",
                           "\\n%header{retry-after}\\n%{http_code}", "--config", "-"}));
  for (const std::string& arg : call.argv) {
    EXPECT_EQ(arg.find("s3cr"), std::string::npos) << arg;
    EXPECT_EQ(arg.find("127.0.0.1"), std::string::npos) << arg;
  }
  EXPECT_EQ(call.input.value_or(""),
            "url = \"http://127.0.0.1:9/q?accountIdentifier=a%20b\"\n"
            "header = \"x-api-key: s3cr\\\"et\\\\key\"\n"
            "header = \"Content-Type: application/json\"\n"
            "data-binary = \"{\\\"query\\\":\\\"query X(\\\\n  $a: B\\\\n)\\\",\\\"v\\\":\\\"caf"
            "\xC3\xA9\\\"}\"\n");
}

// --cacert reaches curl in its configuration, quoted like the rest; a proxy's credentials that
// curl repeats in an error never come out of the transport, one request or a batch.
TEST(CurlTransportTest, TheCaBundleGoesInAndProxyCredentialsStayOut) {
  const CurlSettings settings{.ca_bundle = "/etc/my \"ca\".pem", .hidden = {"qel:p4ss", "p4ss"}};
  const Result failed{.status = {.exit_code = 5},
                      .err = "curl: (5) Unsupported proxy syntax in 'http://qel:p4ss@[::1'\n"};
  const std::string hidden = "curl: (5) Unsupported proxy syntax in 'http://***@[::1'";
  testutil::FakeSpawner spawner;
  spawner.Play({failed});
  PostResult r = CurlTransport(spawner, "/usr/bin/curl", settings).Post(kRequest);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, hidden);
  ASSERT_EQ(spawner.calls().size(), 1u);
  EXPECT_TRUE(spawner.calls()[0].command.input.value_or("").starts_with(
      "url = \"http://127.0.0.1:9/q?accountIdentifier=a%20b\"\n"
      "cacert = \"/etc/my \\\"ca\\\".pem\"\n"
      "header = \"x-api-key: "));
  EXPECT_EQ(CurlConfig(kRequest).find("cacert"), std::string::npos);

  class Batch final : public Spawner {
   public:
    explicit Batch(Result r) : r_(std::move(r)) {}
    Expected<Result> Run(const process::Command&) override { return r_; }
    std::vector<Expected<Result>> RunAll(std::span<const process::Command> c,
                                         std::size_t) override {
      return std::vector<Expected<Result>>(c.size(), r_);
    }

   private:
    Result r_;
  } batch(failed);
  const Request two[] = {kRequest, kRequest};
  for (const PostResult& each : CurlTransport(batch, "/usr/bin/curl", settings).PostAll(two)) {
    ASSERT_FALSE(each);
    EXPECT_EQ(each.error().text, hidden);
  }
}

TEST(CurlTransportTest, ConfigStringsEscapeWhatCurlUnescapes) {
  EXPECT_EQ(CurlConfigString("plain"), "\"plain\"");
  EXPECT_EQ(CurlConfigString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(CurlConfigString("t\tn\nr\rv\v"), "\"t\\tn\\nr\\rv\\v\"");
  EXPECT_EQ(CurlConfigString("# not a comment = x"), "\"# not a comment = x\"");
}

TEST(CurlTransportTest, ShortMaxTimeIsNeverZero) {
  Request r = kRequest;
  r.max_time = std::chrono::milliseconds(0);
  EXPECT_EQ(CurlArguments(r)[8], "0.001");  // 0 would mean no limit at all to curl
  r.max_time = std::chrono::milliseconds(60000);
  EXPECT_EQ(CurlArguments(r)[8], "60.000");
}

TEST(CurlTransportTest, ResultsRead) {
  struct Case {
    std::string name;
    Expected<Result> result;
    int status;
    std::string body;
    std::string retry_after = "";
    Kind kind = Kind::kTransient;
    std::string text = "";
    int signal = 0;
  } cases[] = {
      {"answer", Result{.status = {.exit_code = 0}, .out = "{\"data\":1}\n\n200"}, 200,
       "{\"data\":1}"},
      {"answer with its own line feeds", Result{.status = {.exit_code = 0}, .out = "a\nb\n\n\n500"},
       500, "a\nb\n"},
      {"answer whose last lines look like curl's",
       Result{.status = {.exit_code = 0}, .out = "7\n200\n\n503"}, 503, "7\n200"},
      {"empty answer", Result{.status = {.exit_code = 0}, .out = "\n\n401"}, 401, ""},
      {"Retry-After in seconds", Result{.status = {.exit_code = 0}, .out = "{}\n120\n429"}, 429,
       "{}", "120"},
      {"Retry-After as a date",
       Result{.status = {.exit_code = 0}, .out = "busy\nWed, 21 Oct 2015 07:28:00 GMT\n503"}, 503,
       "busy", "Wed, 21 Oct 2015 07:28:00 GMT"},
      {"no status", Result{.status = {.exit_code = 0}, .out = "{}"}, 0, "", "", Kind::kTransient,
       "curl reported no HTTP status"},
      {"no header line", Result{.status = {.exit_code = 0}, .out = "\n200"}, 0, "", "",
       Kind::kTransient, "curl reported no HTTP status"},
      {"refused",
       Result{.status = {.exit_code = 7},
              .out = "\n000",
              .err = "curl: (7) Failed to connect to 127.0.0.1 port 9 after 0 ms: "
                     "Couldn't connect to server\n"},
       0, "", "", Kind::kTransient,
       "curl: (7) Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"},
      {"timed out",
       Result{.status = {.exit_code = 28}, .err = "curl: (28) Operation timed out after 1000 ms\n"},
       0, "", "", Kind::kTransient, "curl: (28) Operation timed out after 1000 ms"},
      {"dropped",
       Result{.status = {.exit_code = 52}, .err = "curl: (52) Empty reply from server\n"}, 0, "",
       "", Kind::kTransient, "curl: (52) Empty reply from server"},
      {"bad URL",
       Result{.status = {.exit_code = 3}, .err = "curl: (3) URL using bad/illegal format\n"}, 0, "",
       "", Kind::kBroken, "curl: (3) URL using bad/illegal format"},
      {"silent failure", Result{.status = {.exit_code = 1}}, 0, "", "", Kind::kBroken,
       "curl: exit status 1"},
      {"killed", Result{.status = {.exit_code = -1, .signal = 9}}, 0, "", "", Kind::kTransient,
       "curl ended by signal 9"},
      {"stopped", Result{.status = {.exit_code = -1, .signal = 15}, .stopped_by = 15}, 0, "", "",
       Kind::kStopped, "stopped", 15},
      {"not started", Fail(Error("no such file or directory")), 0, "", "", Kind::kBroken,
       "curl: no such file or directory"},
  };
  for (const Case& c : cases) {
    PostResult r = ReadCurlResult(c.result);
    if (c.text.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().text;
      EXPECT_EQ(r->status, c.status) << c.name;
      EXPECT_EQ(r->body, c.body) << c.name;
      EXPECT_EQ(r->retry_after, c.retry_after) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().kind, c.kind) << c.name;
      EXPECT_EQ(r.error().text, c.text) << c.name;
      EXPECT_EQ(r.error().signal, c.signal) << c.name;
    }
  }
}

// Plays one batch of results for RunAll and records what it was given; Run is not to be used.
class BatchSpawner final : public Spawner {
 public:
  explicit BatchSpawner(std::vector<Expected<Result>> results) : results_(std::move(results)) {}
  Expected<Result> Run(const process::Command&) override {
    return Fail(Error("one request at a time"));
  }
  std::vector<Expected<Result>> RunAll(std::span<const process::Command> commands,
                                       std::size_t max_running) override {
    commands_.assign(commands.begin(), commands.end());
    max_running_ = max_running;
    return results_;
  }
  const std::vector<process::Command>& commands() const { return commands_; }
  std::size_t max_running() const { return max_running_; }

 private:
  std::vector<Expected<Result>> results_;
  std::vector<process::Command> commands_;
  std::size_t max_running_ = 0;
};

TEST(CurlTransportTest, PostAllRunsEachRequestsCurlInOneBatch) {
  Request other = kRequest;
  other.url = "http://127.0.0.1:9/other";
  other.body = "{}";
  const Request requests[] = {kRequest, other};
  BatchSpawner spawner({Result{.status = {.exit_code = 0}, .out = "one\n\n200"},
                        Result{.status = {.exit_code = 7}, .err = "curl: (7) refused\n"}});
  CurlTransport transport(spawner, "/usr/bin/curl");
  std::vector<PostResult> results = transport.PostAll(requests);

  EXPECT_EQ(spawner.max_running(), kMaxRequestsAtOnce);
  ASSERT_EQ(spawner.commands().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {  // each the very curl run that Post gives
    testutil::FakeSpawner one;
    one.Play({Result{}});
    (void)CurlTransport(one, "/usr/bin/curl").Post(requests[i]);
    ASSERT_EQ(one.calls().size(), 1u);
    const process::Command& want = one.calls()[0].command;
    const process::Command& got = spawner.commands()[i];
    EXPECT_EQ(got.program, want.program) << i;
    EXPECT_EQ(got.argv, want.argv) << i;
    EXPECT_EQ(got.input, want.input) << i;
    EXPECT_EQ(got.capture, want.capture) << i;
    EXPECT_TRUE(got.own_group) << i;
  }
  ASSERT_EQ(results.size(), 2u);
  ASSERT_TRUE(results[0]) << results[0].error().text;
  EXPECT_EQ(results[0]->body, "one");
  ASSERT_FALSE(results[1]);
  EXPECT_EQ(results[1].error().kind, Kind::kTransient);
  EXPECT_EQ(results[1].error().text, "curl: (7) refused");
}

TEST(CurlTransportTest, PostAllOnceOneIsStoppedAllAre) {
  const Request requests[] = {kRequest, kRequest, kRequest, kRequest};
  BatchSpawner spawner({Result{.status = {.exit_code = 0}, .out = "{}\n\n200"},
                        Result{.status = {.signal = SIGINT}, .stopped_by = SIGINT},
                        Fail(Error("no such file or directory")), Result{.stopped_by = SIGINT}});
  CurlTransport transport(spawner, "/usr/bin/curl");
  std::vector<PostResult> results = transport.PostAll(requests);
  ASSERT_EQ(results.size(), 4u);
  for (const PostResult& r : results) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::kStopped);
    EXPECT_EQ(r.error().signal, SIGINT);
  }
}

TEST(CurlTransportTest, PostAllAgainstTheSandboxRepliesInOrder) {
  Expected<testutil::Sandbox> sandbox = testutil::Sandbox::Start();
  ASSERT_TRUE(sandbox) << sandbox.error().text();
  const char* path = std::getenv("PATH");
  Expected<std::string> curl = process::FindProgram("curl", path ? path : "");
  ASSERT_TRUE(curl) << curl.error().text();
  const std::string url =
      sandbox->url() + "?accountIdentifier=" + std::string(sandbox::kDefaultAccountId);
  auto launch = [&](const std::string& workflow) {
    return Request{
        .url = url,
        .api_key = std::string(sandbox::kDefaultApiKey),
        .body = testutil::LaunchBody(workflow, sandbox::kDefaultOrgId, sandbox::kDefaultAccountId,
                                     sandbox::kDefaultProjectId),
        .max_time = std::chrono::seconds(60)};
  };
  // More requests than go at once; each answer tells which request it answers.
  struct Want {
    int status;
    std::string in_body;
  };
  std::vector<Request> requests;
  std::vector<Want> want;
  for (int i = 0; i < 13; ++i) {
    const std::string workflow = "missing-" + std::to_string(i);
    requests.push_back(launch(i % 4 == 0 ? "demo-complete" : workflow));
    want.push_back(i % 4 == 0 ? Want{200, "\"notifyID\":\""}
                              : Want{200, "workflow \\\"" + workflow + "\\\" not found"});
  }
  requests[6].api_key = "not-the-key";
  want[6] = {401, "unauthorized: the API key is not valid"};
  requests[9].url = sandbox->origin() + "/elsewhere";
  want[9] = {404, "no endpoint at \\\"/elsewhere\\\""};

  ProcessSpawner spawner;
  CurlTransport transport(spawner, *curl);
  std::vector<PostResult> results = transport.PostAll(requests);
  ASSERT_EQ(results.size(), requests.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i]) << i << ": " << results[i].error().text;
    EXPECT_EQ(results[i]->status, want[i].status) << i << ": " << results[i]->body;
    EXPECT_NE(results[i]->body.find(want[i].in_body), std::string::npos)
        << i << ": " << results[i]->body;
  }
  EXPECT_EQ(sandbox->log_lines().size(), requests.size());
}

}  // namespace
}  // namespace qel::gate
