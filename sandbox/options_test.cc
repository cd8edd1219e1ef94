#include "sandbox/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace qel::sandbox {
namespace {

Expected<Options> Parse(std::vector<std::string_view> args) { return ParseOptions(args); }

TEST(ParseOptionsTest, DefaultsWithoutArguments) {
  Expected<Options> o = Parse({});
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->help);
  EXPECT_EQ(o->port, 0);
  EXPECT_EQ(o->lifetime.count(), 0);
  EXPECT_EQ(o->credentials.api_key, "sandbox-key");
  EXPECT_EQ(o->credentials.account_id, "sandbox-account");
  EXPECT_EQ(o->credentials.org_id, "default");
  EXPECT_EQ(o->credentials.project_id, "sandbox-project");
  EXPECT_EQ(o->run_seconds, std::nullopt);
  EXPECT_EQ(o->log_path, "");
  EXPECT_EQ(o->catalog_path, "");
  EXPECT_EQ(o->fault.kind, Fault::Kind::kNone);
}

TEST(ParseOptionsTest, ReadsEveryFlagInBothForms) {
  Expected<Options> o =
      Parse({"--port", "8080", "--lifetime=600", "--api-key", "-k=ey", "--account-id=a b",
             "--org-id", "o", "--project-id=p", "--catalog", "c.json", "--run-seconds", "0",
             "--log=l.jsonl", "--fault", "slow:20", "--port=8081"});
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_EQ(o->port, 8081);  // the last one wins
  EXPECT_EQ(o->lifetime.count(), 600);
  EXPECT_EQ(o->credentials.api_key, "-k=ey");  // the next argument, even with a dash
  EXPECT_EQ(o->credentials.account_id, "a b");
  EXPECT_EQ(o->credentials.org_id, "o");
  EXPECT_EQ(o->credentials.project_id, "p");
  EXPECT_EQ(o->catalog_path, "c.json");
  EXPECT_EQ(o->run_seconds, std::chrono::seconds(0));
  EXPECT_EQ(o->log_path, "l.jsonl");
  EXPECT_EQ(o->fault.kind, Fault::Kind::kSlow);
  EXPECT_EQ(o->fault.delay.count(), 20);
}

TEST(ParseOptionsTest, HelpInEitherForm) {
  for (std::string_view flag : {"-h", "--help"}) {
    Expected<Options> o = Parse({"--port", "1", flag});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->help);
  }
  EXPECT_NE(HelpText().find("--catalog FILE"), std::string::npos);
}

TEST(ParseOptionsTest, RefusesBadArguments) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown flag --bogus"},
      {{"--bogus=1"}, "unknown flag --bogus"},
      {{"serve"}, "unexpected argument 1; see --help"},
      {{"--port", "1", "-p"}, "unexpected argument 3; see --help"},
      {{"--"}, "unexpected argument 1; see --help"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "65536"}, "--port needs a whole number from 0 to 65535"},
      {{"--port", "-1"}, "--port needs a whole number from 0 to 65535"},
      {{"--port", " 80"}, "--port needs a whole number from 0 to 65535"},
      {{"--lifetime", "1.5"}, "--lifetime needs a whole number from 0 to 315360000"},
      {{"--run-seconds="}, "--run-seconds needs a whole number from 0 to 315360000"},
      {{"--account-id", ""}, "--account-id must not be empty"},
      {{"--fault", "sometimes"},
       "--fault: unknown fault mode; use http-500, html, empty, truncated-json, "
       "slow:MILLISECONDS or close"},
  };
  for (const Case& c : cases) {
    Expected<Options> o = Parse(c.args);
    ASSERT_FALSE(o) << c.error;
    EXPECT_EQ(o.error().text(), c.error);
  }
}

TEST(ParseOptionsTest, ErrorsNeverShowTheKey) {
  Expected<Options> o = Parse({"--api-key", "", "s3cret-stray"});
  ASSERT_FALSE(o);
  Expected<Options> stray = Parse({"s3cret-stray"});
  ASSERT_FALSE(stray);
  EXPECT_EQ(stray.error().text().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace qel::sandbox
