// The validate operation against a running sandbox, with the real bash, curl and jq.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apis/validate-resilience-score/lib/validate-resilience-score.h"
#include "testing/runs.h"
#include "testing/sandbox-test.h"
#include "testing/fake-env.h"
#include "testing/temp-dir.h"
#include "testing/files.h"

namespace qel::validate {
namespace {

namespace fs = std::filesystem;

// Whether a full-answer script was left in `dir`.
bool AnswerScriptLeft(const fs::path& dir) {
  // The prefix is the one PrivateTempFile::Create hands to mkstemp. The scan doesn't go into
  // subfolders, which is enough because the script goes straight into TMPDIR.
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("qel-answer-")) return true;
  }
  return false;
}

// Every file below `dir` whose contents hold `secret`, but the sandbox's own request log.
std::vector<std::string> FilesHolding(const fs::path& dir, const std::string& secret) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().filename() == "requests.jsonl") continue;
    // A file that can't be read counts as not holding the secret.
    if (e.is_regular_file() && testutil::ReadFile(e.path()).value_or("").find(secret) != std::string::npos) {
      found.push_back(e.path().filename().string());
    }
  }
  return found;
}

// Gives each test a TMPDIR of its own, so a full-answer script found there can only come from that
// test. StartSandbox has to run before Record or Finished, since both dereference sandbox_.
class ValidateE2ETest : public testutil::SandboxTest {
 protected:
  void SetUp() override {
    auto tmp = testutil::TempDir::Create("qel-validate-tmp-");
    ASSERT_TRUE(tmp) << tmp.error().text();
    tmp_.emplace(std::move(*tmp));
    const char* old = ::getenv("TMPDIR");
    // Copied before setenv below, which may invalidate the pointer that getenv returned.
    old_tmpdir_ = old ? old : "";
    ::setenv("TMPDIR", tmp_->path().c_str(), 1);
  }
  void TearDown() override {
    SandboxTest::TearDown();
    // SetUp stores an empty string both for an unset and for an empty TMPDIR, so either one comes
    // back as unset.
    if (old_tmpdir_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    }
  }
  APIDetails Record(const std::string& notify) const {
    APIDetails d = testutil::SandboxRecord(*sandbox_);
    d.NotifyID = notify;
    return d;
  }
  // Starts a run and returns its notify ID without waiting for its end; the callers set the run
  // length to 0 instead. If the start fails, the test is marked as failed and goes on with an
  // empty ID.
  std::string Finished(std::string_view workflow) {
    auto notify = testutil::StartRun(*sandbox_, workflow);
    EXPECT_TRUE(notify) << notify.error().text();
    return notify.value_or("");
  }

  std::optional<testutil::TempDir> tmp_;
  std::string old_tmpdir_;
};

TEST_F(ValidateE2ETest, PrintsTrimmedProbePercentages) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({"--run-seconds", "0"}));
  struct Case {
    // One line per step with chaos data: the second workflow has a step at 100 and one at 50, and
    // they are listed, not averaged. Trimming and then adding one newline fixes the end of the
    // text.
    std::string workflow, printed;
  } cases[] = {{"demo-complete", "100\n100\n"}, {"demo-probe-failure", "100\n50\n"}};
  for (const Case& c : cases) {
    testutil::BashEnv io;
    Error err = ValidateResilienceScore(Record(Finished(c.workflow)), io.env());
    EXPECT_FALSE(err) << err.text();
    EXPECT_EQ(io.out.text(), c.printed) << c.workflow;
  }
}

TEST_F(ValidateE2ETest, RunWithoutChaosDataPrintsAnEmptyLine) {
  fs::path catalog = tmp_->Join("catalog.json");
  // The only step has no chaos part, so jq's select drops it and the probe script prints nothing.
  // That makes ValidateResilienceScore fetch the whole answer; CheckRunAnswer accepts it, and the
  // empty trimmed text plus a newline is printed.
  std::ofstream(catalog) << R"([{"id":"plain","durationSeconds":0,"steps":[{"name":"setup"}]}])";
  ASSERT_NO_FATAL_FAILURE(StartSandbox({"--catalog", catalog.string()}));
  testutil::BashEnv io;
  EXPECT_FALSE(ValidateResilienceScore(Record(Finished("plain")), io.env()));
  EXPECT_EQ(io.out.text(), "\n");
}

TEST_F(ValidateE2ETest, OutputFileHoldsTheWholeAnswerAndNoKey) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({"--run-seconds", "0"}));
  APIDetails d = Record(Finished("demo-complete"));
  d.Output = "run.json";
  testutil::BashEnv io;
  ASSERT_FALSE(ValidateResilienceScore(d, io.env()));
  EXPECT_EQ(io.out.text(), "100\n100\n");
  std::string answer = testutil::ReadFile("run.json").value_or("");
  // With exceptions turned off, a broken answer gives a discarded value, which the next check
  // reports together with the text.
  auto doc = nlohmann::json::parse(answer, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << answer;
  EXPECT_EQ(doc["data"]["listWorkflowRun"]["workflowRuns"][0]["phase"], "Completed");
  // The probe script is kept after the run and needs the key for its request, so it is the one
  // file allowed here. If run.json held the script's text as well as its answer, it would show up
  // in this list.
  EXPECT_EQ(FilesHolding(sandbox_->dir().path(), "sandbox-key"),
            std::vector<std::string>{"qel-api.sh"});
  EXPECT_FALSE(AnswerScriptLeft(tmp_->path()));  // the full-answer script is gone
  struct stat st{};
  ::stat("qel-api.sh", &st);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others, because this script holds the key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ValidateE2ETest, FailedProbeRunIsStageTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string notify;
  } cases[] = {
      {{}, "no-such-run"},                  // jq can't walk a missing run
      {{"--fault", "close"}, "abc"},        // curl gets no answer
      {{"--api-key", "other"}, "abc"},      // refused: the answer has no data
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(StartSandbox(c.args));
    // Known contents from before the run show whether a failed probe run touches the file. Stage 2
    // returns before the full answer is fetched, so nothing should be written.
    std::ofstream("run.json") << "previous";
    APIDetails d = Record(c.notify);
    d.Output = "run.json";
    testutil::BashEnv io;
    Error err = ValidateResilienceScore(d, io.env());
    std::string printed = io.out.text();
    // Only the start is compared, because the number depends on which program in the script
    // failed.
    EXPECT_TRUE(err.text().starts_with("exit status ")) << err.text();
    EXPECT_TRUE(printed.starts_with("Stage 2: Command execution failed. Error: " + err.text() +
                                    ", Output: ")) << printed;
    EXPECT_EQ(testutil::ReadFile("run.json"), "previous");
    EXPECT_EQ(printed.find("sandbox-key"), std::string::npos);
  }
}

TEST_F(ValidateE2ETest, NothingListeningIsAFailureNotAnEmptySuccess) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({}));
  APIDetails d = Record("abc");
  // curl exits with 7 when it can't connect. jq succeeds on empty input, so if curl's status got
  // lost in the pipe, this would look like a run without percentages.
  d.Server = "http://127.0.0.1:1/gateway/chaos/manager/api/query";
  testutil::BashEnv io;
  Error err = ValidateResilienceScore(d, io.env());
  EXPECT_EQ(err.text(), "exit status 7");
  EXPECT_EQ(io.out.text(), "Stage 2: Command execution failed. Error: exit status 7, Output: \n");
}

TEST_F(ValidateE2ETest, UnwritableOutputIsStageFiveAndKeyStaysPrivate) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({"--run-seconds", "0"}));
  // A folder can't be opened for writing, so both scripts succeed and only the last write fails.
  // The percentages are printed after that write, which is why the expected output holds the error
  // alone.
  fs::create_directory("out-dir");
  APIDetails d = Record(Finished("demo-complete"));
  d.Output = "out-dir";
  testutil::BashEnv io;
  Error err = ValidateResilienceScore(d, io.env());
  EXPECT_EQ(err.text(), "open out-dir: is a directory");
  EXPECT_EQ(io.out.text(),
            "Stage 5: Failed to write complete output to file. Error: open out-dir: is a directory\n");
  EXPECT_FALSE(AnswerScriptLeft(tmp_->path()));
}

TEST_F(ValidateE2ETest, RecordCheckIsStageOne) {
  ASSERT_NO_FATAL_FAILURE(StartSandbox({}));
  APIDetails d = Record("abc");
  d.WorkflowID = "";  // required even though validation does not send it
  testutil::BashEnv io;
  Error err = ValidateResilienceScore(d, io.env());
  EXPECT_TRUE(err.text().starts_with(
      "Stage 1: Failed to create template file with API to validate resilience score for an "
      "experiment. Error: WorkflowID can't be empty "))
      << err.text();
  // Stage 1 puts its prefix into the returned error and prints nothing, unlike the later stages,
  // which print the prefix and return the bare error.
  EXPECT_EQ(io.out.text(), "");
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

}  // namespace
}  // namespace qel::validate
