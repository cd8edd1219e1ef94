#include "sandbox/request-log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sandbox/bytes.h"
#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::sandbox {
namespace {

using nlohmann::json;

TEST(LogLineTest, RecordsEveryPartWithExactBytes) {
  HttpRequest r{
      .method = "POST",
      .target = "/gateway/chaos/manager/api/query?accountIdentifier=a%FFb%20c+d&flag",
      .headers = {{"Content-Type", "application/json"}, {"x-api-key", "k\xFE"}},
      .body = "{\"query\":\"q\",\"variables\":{\"b\":1,\"a\":[\"x\"]}}",
  };
  std::string text = LogLine(r, 200);
  ASSERT_TRUE(text.ends_with("\n"));
  ASSERT_EQ(text.find('\n'), text.size() - 1);  // one line
  json line = json::parse(text);

  EXPECT_EQ(line["method"], "POST");
  EXPECT_EQ(Base64Decode(line["target_b64"].get<std::string>()), r.target);
  EXPECT_EQ(line["path"], "/gateway/chaos/manager/api/query");
  ASSERT_EQ(line["query"].size(), 2u);
  EXPECT_EQ(line["query"][0]["key"], "accountIdentifier");
  EXPECT_EQ(line["query"][0]["value"],
            "a\xEF\xBF\xBD"
            "b c+d");
  EXPECT_EQ(Base64Decode(line["query"][0]["value_b64"].get<std::string>()),
            "a\xFF"
            "b c+d");
  EXPECT_EQ(line["query"][1]["key"], "flag");
  EXPECT_EQ(line["query"][1]["value"], "");
  ASSERT_EQ(line["headers"].size(), 2u);
  EXPECT_EQ(line["headers"][1]["name"], "x-api-key");
  EXPECT_EQ(Base64Decode(line["headers"][1]["value_b64"].get<std::string>()), "k\xFE");
  EXPECT_EQ(line["body"], r.body);
  EXPECT_EQ(Base64Decode(line["body_b64"].get<std::string>()), r.body);
  EXPECT_EQ(line["status"], 200);
  // The variables keep the order they were sent in.
  auto ordered = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(ordered["variables"].dump(), R"({"b":1,"a":["x"]})");
  std::vector<std::string> keys;
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"method", "target", "target_b64", "path", "path_b64", "query",
                                      "headers", "body", "body_b64", "variables", "status"}));
}

TEST(LogLineTest, BodiesThatAreNotJsonObjectsHaveNoVariables) {
  for (std::string body :
       {"", "not json", "[1]", "{\"query\":\"q\"}", "{\"variables\":\"\xFF\"}"}) {
    json line = json::parse(
        LogLine({.method = "GET", .target = "/", .headers = {}, .body = body}, std::nullopt));
    EXPECT_TRUE(line["variables"].is_null()) << body;
    EXPECT_TRUE(line["status"].is_null());
    EXPECT_EQ(Base64Decode(line["body_b64"].get<std::string>()), body);
  }
}

class RequestLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    Expected<testutil::TempDir> d = testutil::TempDir::Create();
    ASSERT_TRUE(d) << d.error().text();
    dir_.emplace(std::move(*d));
    old_mask_ = ::umask(0);  // so that only the program's own bits count
  }
  void TearDown() override { ::umask(old_mask_); }

  std::optional<testutil::TempDir> dir_;
  mode_t old_mask_ = 0;
};

TEST_F(RequestLogFileTest, CreatesOwnerOnlyAndAppendsAtOnce) {
  std::string path = dir_->Join("log.jsonl");
  Expected<std::unique_ptr<RequestLog>> log = RequestLog::Open(path);
  ASSERT_TRUE(log) << log.error().text();
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  EXPECT_FALSE((*log)->Append("one\n"));
  EXPECT_EQ(testutil::ReadFile(path), "one\n");  // readable before the log is closed
  EXPECT_FALSE((*log)->Append("two\n"));
  log->reset();

  Expected<std::unique_ptr<RequestLog>> again = RequestLog::Open(path);
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)->Append("three\n"));
  EXPECT_EQ(testutil::ReadFile(path), "one\ntwo\nthree\n");
}

TEST_F(RequestLogFileTest, ReportsAFolderThatIsNotThere) {
  std::string path = dir_->Join("missing/log.jsonl");
  Expected<std::unique_ptr<RequestLog>> log = RequestLog::Open(path);
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().text(), "open " + path + ": no such file or directory");
}

}  // namespace
}  // namespace qel::sandbox
