/*
 * Checks the log in two parts. The LogLine tests build requests and answers in memory, parse the
 * returned line back as JSON and compare its members; the exact bytes are checked by decoding the
 * base64 members. The RequestLogFileTest tests open real files in a temporary folder and check
 * permissions, appending and the error for a missing folder.
 */
#include "sandbox/request-log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sandbox/bytes.h"
#include "testing/files.h"
#include "testing/graphql.h"
#include "testing/temp-dir.h"

namespace qel::sandbox {
namespace {

using nlohmann::json;

TEST(LogLineTest, RecordsEveryPartWithExactBytes) {
  // The target combines an escaped invalid byte, an escaped space, a plus sign and a key without
  // "=", and the second header value ends in a raw byte that is not valid UTF-8.
  HttpRequest r{
      .method = "POST",
      .target = "/gateway/chaos/manager/api/query?accountIdentifier=a%FFb%20c+d&flag",
      .headers = {{"Content-Type", "application/json"}, {"x-api-key", "k\xFE"}},
      .body = "{\"query\":\"q\",\"variables\":{\"b\":1,\"a\":[\"x\"]}}",
  };
  const Answer ok{200, "application/json", "{}"};
  std::string text = LogLine(r, {.time = std::chrono::milliseconds(1234), .answer = &ok});
  ASSERT_TRUE(text.ends_with("\n"));
  // find returns the first line feed, so finding it in the last position proves there is no other.
  ASSERT_EQ(text.find('\n'), text.size() - 1);  // one line
  json line = json::parse(text);

  EXPECT_EQ(line["time_ms"], 1234);
  EXPECT_EQ(line["method"], "POST");
  EXPECT_EQ(Base64Decode(line["target_b64"].get<std::string>()), r.target);
  EXPECT_EQ(line["path"], "/gateway/chaos/manager/api/query");
  ASSERT_EQ(line["query"].size(), 2u);
  EXPECT_EQ(line["query"][0]["key"], "accountIdentifier");
  // %FF decodes to a byte that is never valid UTF-8 and is shown as U+FFFD, the bytes EF BF BD.
  // %20 becomes a space, while the plus stays a plus. The literal is split because the "b" after
  // \xBD would otherwise be read as another hex digit.
  EXPECT_EQ(line["query"][0]["value"],
            "a\xEF\xBF\xBD"
            "b c+d");
  // The base64 member still holds the original FF byte that the text member had to replace.
  EXPECT_EQ(Base64Decode(line["query"][0]["value_b64"].get<std::string>()),
            "a\xFF"
            "b c+d");
  EXPECT_EQ(line["query"][1]["key"], "flag");
  // A key without "=" is logged with an empty value, just as "flag=" would be.
  EXPECT_EQ(line["query"][1]["value"], "");
  ASSERT_EQ(line["headers"].size(), 2u);
  EXPECT_EQ(line["headers"][1]["name"], "x-api-key");
  EXPECT_EQ(Base64Decode(line["headers"][1]["value_b64"].get<std::string>()), "k\xFE");
  EXPECT_EQ(line["body"], r.body);
  EXPECT_EQ(Base64Decode(line["body_b64"].get<std::string>()), r.body);
  EXPECT_EQ(line["status"], 200);
  EXPECT_TRUE(line["retry_after"].is_null());
  EXPECT_TRUE(line["operation"].is_null());  // "q" selects no operation
  // The variables keep the order they were sent in.
  auto ordered = nlohmann::ordered_json::parse(text);
  // Checked on the ordered parse because `line` is a plain json, which sorts its members and would
  // put "a" before "b" whatever was logged.
  EXPECT_EQ(ordered["variables"].dump(), R"({"b":1,"a":["x"]})");
  std::vector<std::string> keys;
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  // Pins the documented member order, with each _b64 member directly after its text member.
  EXPECT_EQ(keys, (std::vector<std::string>{"time_ms", "method", "target", "target_b64", "path",
                                            "path_b64", "query", "headers", "body", "body_b64",
                                            "variables", "operation", "workflow_id", "notify_id",
                                            "status", "retry_after"}));
}

// The bodies cover an empty one, text that is not JSON, an array, an object without the member,
// and a string with an invalid byte, which makes the whole parse fail. The null answer stands for
// a dropped connection, so status and retry_after must be null too.
TEST(LogLineTest, BodiesThatAreNotJsonObjectsHaveNoVariables) {
  for (std::string body :
       {"", "not json", "[1]", "{\"query\":\"q\"}", "{\"variables\":\"\xFF\"}"}) {
    json line = json::parse(LogLine({.method = "GET", .target = "/", .headers = {}, .body = body},
                                    {.time = std::chrono::milliseconds(0), .answer = nullptr}));
    EXPECT_TRUE(line["variables"].is_null()) << body;
    EXPECT_TRUE(line["status"].is_null());
    EXPECT_TRUE(line["retry_after"].is_null());
    for (const char* member : {"operation", "workflow_id", "notify_id"}) {
      EXPECT_TRUE(line[member].is_null()) << member << " " << body;
    }
    // However little of the body could be parsed, its exact bytes are still in the log.
    EXPECT_EQ(Base64Decode(line["body_b64"].get<std::string>()), body);
  }
}

// Which operation a request asked for, the ids that tie it to its client, and what it was told.
TEST(LogLineTest, TiesEachRequestToItsClientAndItsAnswer) {
  const std::string launch = testutil::LaunchBody("wf-1", "o", "a", "p");
  const std::string list = testutil::ListWorkflowRunBody("o", "a", "p", "n-1");
  const Answer started{200, "application/json",
                       R"({"data":{"runChaosExperiment":{"notifyID":"n-1"}}})"};
  const Answer listed{200, "application/json", R"({"data":{"listWorkflowRun":{}}})"};
  // A refused launch has no notify id in its answer, so only the workflow id ties it to its
  // client.
  const Answer limited{429, "application/json", R"({"errors":[{"message":"slow down"}]})",
                       std::chrono::seconds(2)};
  // A wait of zero must be logged as 0, which tells it apart from an answer without a Retry-After.
  const Answer unavailable{503, "application/json", "{}", std::chrono::seconds(0)};
  // Ends in the middle of a member name, so the status is known but no notify id can be read from
  // the body.
  const Answer cut{200, "application/json", R"({"data":{"runChaosExp)"};
  // Plays the sandbox's lookup of runs and knows only "n-1", so a poll for "n-2" keeps its notify
  // id but gets a null workflow id.
  auto known = [](std::string_view id) -> std::optional<std::string> {
    if (id == "n-1") return "wf-1";
    return std::nullopt;
  };
  // A nullptr in an expected json column means the member must be there as JSON null. The rows
  // with ids of the wrong type check that the operation is still named while that id becomes null:
  // workflowID 7 is not logged as "7".
  struct Case {
    std::string what, body;
    const Answer* answer;
    json operation, workflow_id, notify_id, status, retry_after;
  } cases[] = {
      {"launch started", launch, &started, "RunChaosExperiment", "wf-1", "n-1", 200, nullptr},
      {"launch refused for load", launch, &limited, "RunChaosExperiment", "wf-1", nullptr, 429, 2},
      {"launch answer cut short", launch, &cut, "RunChaosExperiment", "wf-1", nullptr, 200,
       nullptr},
      {"launch dropped", launch, nullptr, "RunChaosExperiment", "wf-1", nullptr, nullptr, nullptr},
      {"poll of a known run", list, &listed, "ListWorkflowRun", "wf-1", "n-1", 200, nullptr},
      {"poll refused", list, &unavailable, "ListWorkflowRun", "wf-1", "n-1", 503, 0},
      {"poll of an unknown run", testutil::ListWorkflowRunBody("o", "a", "p", "n-2"), &listed,
       "ListWorkflowRun", nullptr, "n-2", 200, nullptr},
      {"workflow id not a string",
       R"({"query":"mutation RunChaosExperiment {}","variables":{"workflowID":7}})", &started,
       "RunChaosExperiment", nullptr, "n-1", 200, nullptr},
      {"notify ids not strings",
       R"({"query":"query ListWorkflowRun {}","variables":{"request":{"notifyIDs":[1]}}})", &listed,
       "ListWorkflowRun", nullptr, nullptr, 200, nullptr},
      {"no operation", R"({"query":"query Other {}","variables":{"workflowID":"wf-1"}})", &started,
       nullptr, nullptr, nullptr, 200, nullptr},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.what);
    HttpRequest r{.method = "POST", .target = "/", .headers = {}, .body = c.body};
    json line = json::parse(LogLine(
        r, {.time = std::chrono::milliseconds(5), .answer = c.answer, .workflow_of = known}));
    EXPECT_EQ(line["operation"], c.operation);
    EXPECT_EQ(line["workflow_id"], c.workflow_id);
    EXPECT_EQ(line["notify_id"], c.notify_id);
    EXPECT_EQ(line["status"], c.status);
    EXPECT_EQ(line["retry_after"], c.retry_after);
  }
}

// Gives each test its own folder and a cleared umask. The mask belongs to the whole process, so
// TearDown puts the old one back for the tests that follow.
class RequestLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    Expected<testutil::TempDir> d = testutil::TempDir::Create();
    ASSERT_TRUE(d) << d.error().text();
    dir_.emplace(std::move(*d));
    old_mask_ = ::umask(0);  // so that only the program's own bits count
  }
  void TearDown() override { ::umask(old_mask_); }

  // Optional because the folder comes from Create, which can fail, and is therefore filled in
  // SetUp and not on construction.
  std::optional<testutil::TempDir> dir_;
  mode_t old_mask_ = 0;
};

TEST_F(RequestLogFileTest, CreatesOwnerOnlyAndAppendsAtOnce) {
  std::string path = dir_->Join("log.jsonl");
  Expected<std::unique_ptr<RequestLog>> log = RequestLog::Open(path);
  ASSERT_TRUE(log) << log.error().text();
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission and special bits, so a
  // stray setuid or sticky bit would fail too.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // An Error is true when something went wrong, so EXPECT_FALSE means that the write succeeded.
  EXPECT_FALSE((*log)->Append("one\n"));
  EXPECT_EQ(testutil::ReadFile(path), "one\n");  // readable before the log is closed
  EXPECT_FALSE((*log)->Append("two\n"));
  // Destroys the log and closes its descriptor, so the next Open meets a file that already exists.
  log->reset();

  Expected<std::unique_ptr<RequestLog>> again = RequestLog::Open(path);
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)->Append("three\n"));
  // The first two lines are still there, which shows that reopening appends and does not truncate.
  EXPECT_EQ(testutil::ReadFile(path), "one\ntwo\nthree\n");
}

// O_CREAT makes the file but not its parent folders, so the open fails. The message must name the
// call, the path and the reason.
TEST_F(RequestLogFileTest, ReportsAFolderThatIsNotThere) {
  std::string path = dir_->Join("missing/log.jsonl");
  Expected<std::unique_ptr<RequestLog>> log = RequestLog::Open(path);
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().text(), "open " + path + ": no such file or directory");
}

}  // namespace
}  // namespace qel::sandbox
