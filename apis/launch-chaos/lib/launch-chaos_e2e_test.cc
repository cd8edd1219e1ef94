// The launch operation against a running sandbox, with the real bash, curl and jq.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apis/launch-chaos/lib/launch-chaos.h"
#include "testing/graphql.h"
#include "testing/sandbox-test.h"
#include "testing/fake-env.h"
#include "testing/temp-dir.h"
#include "testing/files.h"

namespace qel::launch {
namespace {

namespace fs = std::filesystem;
using testutil::LoggedBytes;
using testutil::LoggedHeader;

// `value` as it stands between the quotes of a JSON string, written out here apart from the body
// builder: quotes and backslashes escaped (the values of these tests hold no control character).
std::string JsonContents(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Gives each test a sandbox started with default arguments. Record reads the sandbox's URL, so it
// may only be called once SetUp has succeeded. It sets no FileName, and the tests then find the
// script at qel-api.sh.
class LaunchE2ETest : public testutil::SandboxTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSandbox()); }
  APIDetails Record() const {
    return {.AccoundID = "sandbox-account", .OrganizationID = "default", .ApiKey = "sandbox-key",
            .ProjectID = "sandbox-project", .WorkflowID = "demo-complete",
            .Server = sandbox_->url()};
  }
};

TEST_F(LaunchE2ETest, PrintsTheAnswerAndSendsTheMutation) {
  testutil::BashEnv io;
  ASSERT_FALSE(LaunchChaos(Record(), io.env()));
  std::string printed = io.out.text();
  ASSERT_TRUE(printed.starts_with(R"({"data":{"runChaosExperiment":{"notifyID":")")) << printed;
  // The notify id differs from run to run, so the answer is pinned at both ends only. The last
  // line feed is the one LaunchChaos adds on the console.
  EXPECT_TRUE(printed.ends_with("\"}}}\n")) << printed;
  EXPECT_EQ(testutil::ModeOf("qel-api.sh"), 0700);

  // The sandbox logs one line per request, so a single line also shows that nothing was sent
  // twice.
  auto lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(LoggedBytes(lines[0], "body"),
            testutil::LaunchBody("demo-complete", "default", "sandbox-account", "sandbox-project"));
  EXPECT_EQ(LoggedHeader(lines[0], "x-api-key"), "sandbox-key");
  EXPECT_EQ(LoggedHeader(lines[0], "Content-Type"), "application/json");
}

TEST_F(LaunchE2ETest, OutputFileHoldsExactlyTheAnswer) {
  APIDetails d = Record();
  d.Output = "answer.json";
  d.FileName = "my-launch.sh";
  // The old script is there to be replaced: its text must be gone after the launch, and its mode
  // must change from 0644 to 0700.
  std::ofstream("my-launch.sh") << "old script that is much longer than nothing";
  ::chmod("my-launch.sh", 0644);
  testutil::BashEnv io;
  ASSERT_FALSE(LaunchChaos(d, io.env()));
  EXPECT_EQ(io.out.text(), "");
  std::string answer = testutil::ReadFile("answer.json").value_or("");
  EXPECT_TRUE(answer.starts_with(R"({"data":{"runChaosExperiment":{"notifyID":")")) << answer;
  // The line feed is added on the console path only; the file gets the answer's own bytes.
  EXPECT_FALSE(answer.ends_with("\n"));
  EXPECT_EQ(testutil::ModeOf("my-launch.sh"), 0700);
  EXPECT_EQ(testutil::ReadFile("my-launch.sh").value_or("").find("old script"), std::string::npos);
}

TEST_F(LaunchE2ETest, AnswersWithoutNotifyIdAreShownThenFail) {
  struct Case {
    // Points at the member that the case overwrites; the rest of the record stays valid, so the
    // failure can only come from that one value.
    std::string APIDetails::*field;
    std::string value;
    std::string error_start;
  } cases[] = {
      {&APIDetails::ApiKey, "wrong-key", "the service started no run: "},
      {&APIDetails::WorkflowID, "no-such-workflow", "the service started no run: "},
  };
  for (const Case& c : cases) {
    APIDetails d = Record();
    d.*c.field = c.value;
    testutil::BashEnv io;
    Error err = LaunchChaos(d, io.env());
    std::string printed = io.out.text();
    // The script itself succeeds here, since the service does answer. The error comes from
    // CheckLaunchAnswer, after the answer has been printed.
    ASSERT_TRUE(err) << c.value;
    EXPECT_TRUE(err.text().starts_with(c.error_start)) << err.text();
    EXPECT_TRUE(printed.starts_with("{")) << printed;  // the answer, as the service gave it
    // Neither the service's answer nor the output around it may repeat the rejected key.
    EXPECT_EQ(printed.find("wrong-key"), std::string::npos);
  }
}

// Blank values count as empty, as " " and a tab show. A line feed in the key would begin a second
// header line, and a server value that starts with "-" could be taken for a curl option, so both
// are refused while the script is being prepared.
TEST_F(LaunchE2ETest, RecordChecksFailBeforeAnyRequest) {
  struct Case {
    std::string APIDetails::*field;
    std::string value;
    std::string inner;
  } cases[] = {
      {&APIDetails::AccoundID, "", "Account ID can't be empty, please provide a valid account id"},
      {&APIDetails::ProjectID, " ", "ProjectID can't be empty. "},
      {&APIDetails::WorkflowID, "", "WorkflowID can't be empty "},
      {&APIDetails::ApiKey, "\t", "AccessKey can't be empty "},
      {&APIDetails::ApiKey, "k\nX: y", "API key holds a control character (0x0A)"},
      {&APIDetails::Server, "-o/tmp/x", "Server URL can't begin with \"-\""},
  };
  for (const Case& c : cases) {
    APIDetails d = Record();
    d.*c.field = c.value;
    testutil::BashEnv io;
    Error err = LaunchChaos(d, io.env());
    EXPECT_TRUE(err.text().starts_with(
        "fail to create template file with API to launch chaos experiment, err: " + c.inner))
        << err.text();
    EXPECT_TRUE(err.text().ends_with(","));
    EXPECT_EQ(io.out.text(), "");
    EXPECT_EQ(testutil::ReadFile("qel-api.sh"), "");  // created by the path check, never written
  }
  // One sandbox serves all the cases, so an empty log at the end covers every one of them.
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

TEST_F(LaunchE2ETest, FailedRunsPrintTheErrorAndWriteNoOutput) {
  APIDetails d = Record();
  d.Server = "http://127.0.0.1:1/gateway/chaos/manager/api/query";  // nothing listens there
  d.Output = "answer.json";
  testutil::BashEnv io;
  Error err = LaunchChaos(d, io.env());
  // 7 is curl's status for a connection that could not be made. It comes through the script
  // unchanged and becomes the error's text.
  EXPECT_EQ(err.text(), "exit status 7");
  EXPECT_EQ(io.out.text(), "Error: exit status 7\n");
  // The run's failure returns before the output file is written, so no empty answer.json is left
  // to be mistaken for a result.
  EXPECT_FALSE(fs::exists("answer.json"));
  EXPECT_EQ(testutil::ModeOf("qel-api.sh"), 0700);
}

TEST_F(LaunchE2ETest, UnwritableOutputIsReported) {
  fs::create_directory("out-dir");
  APIDetails d = Record();
  d.Output = "out-dir";
  testutil::BashEnv io;
  Error err = LaunchChaos(d, io.env());
  EXPECT_EQ(err.text(), "open out-dir: is a directory");
  // The request itself went through. When storing fails, the console gets this message alone and
  // the answer is not printed in its place.
  EXPECT_EQ(io.out.text(), "Failed to write to output file: open out-dir: is a directory\n");
}

// Values that a shell, JSON or a URL would read as syntax reach the service as the very bytes
// given, and no command hidden in them runs.
TEST(LaunchHostileValuesTest, ArriveExactlyAndRunNothing) {
  // The process id keeps test processes that run side by side from seeing each other's canary
  // file.
  const std::string canary = "/tmp/qel-launch-canary-" + std::to_string(::getpid());
  const std::string hostile[] = {
      "it's",
      "'$(touch " + canary + ")'",
      "`touch " + canary + "`",
      "a\"b\\c\\\"d",
      "x; touch " + canary + " #",
      "&& touch " + canary,
      "|touch " + canary,
      "> " + canary,
      "*?[a-z]{1,2}",
      "-H",
      "%00%zz%",  // the sandbox's HTTP layer decodes % in headers: see below
      "a&b=c#d?e",
      "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x92\xA5",
      "{\"json\":[1,null]}",
      "\\u0000",
      "!$HOME ${PATH}",
  };
  for (const std::string& value : hostile) {
    SCOPED_TRACE(value.substr(0, 40));
    // The sandbox expects the very value that the request will carry as account, organization,
    // project and key, so these match if they arrive unchanged.
    auto sandbox = testutil::Sandbox::Start({"--account-id", value, "--org-id", value,
                                             "--project-id", value, "--api-key", value});
    ASSERT_TRUE(sandbox) << sandbox.error().text();
    fs::path old = fs::current_path();
    fs::current_path(sandbox->dir().path());
    APIDetails d{.AccoundID = value, .OrganizationID = value, .ApiKey = value,
                 .ProjectID = value, .WorkflowID = value, .Server = sandbox->url()};
    testutil::BashEnv io;
    Error err = LaunchChaos(d, io.env());
    std::string printed = io.out.text();
    // This is a plain test without a fixture, so the folder is restored by hand. It must happen
    // before the assertions below, because a fatal one returns at once and would leave the process
    // in the sandbox's folder.
    fs::current_path(old);
    EXPECT_FALSE(fs::exists(canary));
    auto lines = sandbox->log_lines();
    ASSERT_EQ(lines.size(), 1u) << err.text() << printed;
    const std::string json = JsonContents(value);
    // The launch's own result is not asserted, because what counts is the bytes that reached the
    // service. The body holds each value in its JSON form, while the logged query value is
    // compared unescaped.
    EXPECT_EQ(LoggedBytes(lines[0], "body"), testutil::LaunchBody(json, json, json, json));
    if (value.find('%') == std::string::npos) {
      EXPECT_EQ(LoggedHeader(lines[0], "x-api-key"), value);
    }
    ASSERT_EQ(lines[0]["query"].size(), 1u);
    EXPECT_EQ(LoggedBytes(lines[0]["query"][0], "value"), value);
    // Clears the way for the next value; otherwise one command that ran would make all later cases
    // fail too.
    fs::remove(canary);
  }
}

TEST_F(LaunchE2ETest, LargeWorkflowIdArrivesWhole) {
  APIDetails d = Record();
  // 65538 bytes in all. The two quotes come last, so a value cut at 64 KiB or a wrong escape at
  // its end shows up in the comparison.
  d.WorkflowID = std::string(65536, 'w') + "'\"";
  std::string printed;
  {
    testutil::BashEnv io;
    // An error is expected because the sandbox knows no such workflow. The request must still
    // arrive complete, which the log below shows.
    EXPECT_TRUE(LaunchChaos(d, io.env()));  // no such workflow
    printed = io.out.text();
  }
  auto lines = sandbox_->log_lines();
  ASSERT_EQ(lines.size(), 1u) << printed;
  EXPECT_EQ(LoggedBytes(lines[0], "body"),
            testutil::LaunchBody(JsonContents(d.WorkflowID), "default", "sandbox-account",
                                 "sandbox-project"));
}

}  // namespace
}  // namespace qel::launch
