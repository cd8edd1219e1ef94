// The choice of the CI, and the writers for GitLab CI and for none in particular.
#include <gtest/gtest.h>

#include <map>

#include "gate/ci/github.h"
#include "gate/ci/gitlab.h"
#include "gate/ci/mode.h"
#include "gate/ci/plain.h"
#include "testing/fake-env.h"

namespace qel::gate::ci {
namespace {

using Env = std::map<std::string, std::string>;

TEST(ChooseModeTest, FlagThenEnvironment) {
  struct Case {
    std::string value;
    Env env;
    std::optional<Mode> mode;  // none: an error
  } cases[] = {
      {"auto", {}, Mode::kPlain},
      {"auto", {{"GITHUB_ACTIONS", "true"}}, Mode::kGithub},
      {"auto", {{"GITLAB_CI", "true"}}, Mode::kGitlab},
      {"auto", {{"GITHUB_ACTIONS", "true"}, {"GITLAB_CI", "true"}}, Mode::kGithub},
      {"auto", {{"GITHUB_ACTIONS", "false"}, {"GITLAB_CI", "true"}}, Mode::kGitlab},
      {"auto", {{"GITHUB_ACTIONS", "TRUE"}, {"GITLAB_CI", "1"}}, Mode::kPlain},
      {"auto", {{"GITHUB_ACTIONS", ""}}, Mode::kPlain},
      {"plain", {{"GITHUB_ACTIONS", "true"}}, Mode::kPlain},
      {"github", {}, Mode::kGithub},
      {"gitlab", {{"GITHUB_ACTIONS", "true"}}, Mode::kGitlab},
      {"GitHub", {}, std::nullopt},
      {"", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto getenv = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    Expected<Mode> mode = ChooseMode(c.value, getenv);
    if (c.mode) {
      ASSERT_TRUE(mode) << c.value << ": " << mode.error().text();
      EXPECT_EQ(*mode, *c.mode) << c.value;
    } else {
      ASSERT_FALSE(mode) << c.value;
      EXPECT_EQ(mode.error().text(),
                "--ci must be auto, github, gitlab or plain, not \"" + c.value + "\"");
    }
  }
}

TEST(NewWriterTest, OneWriterPerMode) {
  testutil::FakeClock clock;
  StringOutput err;
  WriterEnv env{.err = err, .clock = clock};
  EXPECT_NE(dynamic_cast<PlainWriter*>(NewWriter(Mode::kPlain, env).get()), nullptr);
  EXPECT_NE(dynamic_cast<GithubWriter*>(NewWriter(Mode::kGithub, env).get()), nullptr);
  EXPECT_NE(dynamic_cast<GitlabWriter*>(NewWriter(Mode::kGitlab, env).get()), nullptr);
}

Report Failed() {
  Report r{.workflow_id = "w"};
  r.outcome.notify_id = "n-1";
  r.outcome.run = RunState{.phase = "Error"};
  r.outcome.verdict = Judge(*r.outcome.run, {});
  r.outcome.status = Outcome::Status::kFailed;
  return r;
}

TEST(PlainWriterTest, WritesNothingOfItsOwn) {
  testutil::FakeClock clock;
  StringOutput err;
  PlainWriter writer({.err = err, .clock = clock, .version = "1.2.3", .github_output = "/x"});
  writer.BeginProgress(false, "w");
  const std::string lines =
      "qel-gate: launched workflow w: run n\n"
      "\r\x1b[Kqel-gate: 0s: phase ##[a] ::b\r\x1b[K"
      "qel-gate: FAILED: run n, phase Error\n";
  writer.progress().Write(lines);
  writer.EndProgress();
  writer.Annotate(Failed(), "the log");
  EXPECT_FALSE(writer.WriteOutputs(Failed(), {.junit = "r.xml"}));
  EXPECT_EQ(err.text(), lines);
}

TEST(GitlabWriterTest, ACollapsedSection) {
  testutil::FakeClock clock;
  StringOutput err;
  GitlabWriter writer({.err = err, .clock = clock, .version = "1.2.3"});
  writer.EndProgress();  // no section open: nothing to close
  writer.BeginProgress(false, "w-1");
  writer.progress().Write("qel-gate: 0s: phase ::x ##[y]\n");
  clock.Advance(std::chrono::seconds(61));
  writer.EndProgress();
  writer.EndProgress();
  writer.Annotate(Failed(), "the log");
  EXPECT_FALSE(writer.WriteOutputs(Failed(), {}));
  EXPECT_EQ(err.text(),
            "\x1b[0Ksection_start:1767323045:qel_gate[collapsed=true]\r\x1b[0K"
            "qel-gate: workflow w-1\n"
            "qel-gate: version 1.2.3\n"
            "qel-gate: 0s: phase ::x ##[y]\n"
            "\x1b[0Ksection_end:1767323106:qel_gate\r\x1b[0K\n");
}

TEST(GitlabWriterTest, TheTitleCannotEndTheLineOrMarkASection) {
  testutil::FakeClock clock;
  StringOutput err;
  GitlabWriter writer({.err = err, .clock = clock, .version = "1.2.3"});
  writer.BeginProgress(true, "n\r\x1b[0Ksection_end:1:qel_gate\r\x1b[0K\n::x");
  EXPECT_EQ(err.text(),
            "\x1b[0Ksection_start:1767323045:qel_gate[collapsed=true]\r\x1b[0K"
            "qel-gate: run n\xEF\xBF\xBD\xEF\xBF\xBD[0Ksection_end:1:qel_gate\xEF\xBF\xBD"
            "\xEF\xBF\xBD[0K\xEF\xBF\xBD::x\n"
            "qel-gate: version 1.2.3\n");
}

TEST(GitlabWriterTest, ASuiteSectionTitledByTheNumberOfRuns) {
  testutil::FakeClock clock;
  StringOutput err;
  GitlabWriter writer({.err = err, .clock = clock, .version = "1.2.3"});
  writer.BeginSuiteProgress(3);
  writer.progress().Write("qel-gate: launched workflow ::x: run n\n");
  writer.EndProgress();
  SuiteReport suite{.runs = {Failed(), Failed()}};
  writer.Annotate(suite, "the log");
  EXPECT_FALSE(writer.WriteOutputs(suite, {}));
  EXPECT_EQ(err.text(),
            "\x1b[0Ksection_start:1767323045:qel_gate[collapsed=true]\r\x1b[0K"
            "qel-gate: 3 runs\n"
            "qel-gate: version 1.2.3\n"
            "qel-gate: launched workflow ::x: run n\n"
            "\x1b[0Ksection_end:1767323045:qel_gate\r\x1b[0K\n");
}

TEST(PlainWriterTest, NothingOfItsOwnForASuite) {
  testutil::FakeClock clock;
  StringOutput err;
  PlainWriter writer({.err = err, .clock = clock, .version = "1.2.3", .github_output = "/x"});
  writer.BeginSuiteProgress(2);
  writer.EndProgress();
  SuiteReport suite{.runs = {Failed(), Failed()}};
  writer.Annotate(suite, "the log");
  EXPECT_FALSE(writer.WriteOutputs(suite, {.junit = "r.xml"}));
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace qel::gate::ci
