// The choice of the CI, and the writers for GitLab CI and for none in particular.
#include <gtest/gtest.h>

#include <map>

#include "gate/ci/azure.h"
#include "gate/ci/cis.h"
#include "gate/ci/github.h"
#include "gate/ci/gitlab.h"
#include "gate/ci/plain.h"
#include "testing/fake-env.h"
#include "testing/gate-records.h"

namespace qel::gate::ci {
namespace {

using testutil::Alone;
using testutil::Followed;
using testutil::Judged;
using testutil::Paths;
using testutil::Started;
using testutil::Suite;
using Vars = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so it stays valid when `vars` was a temporary. A
// missing name gives nullopt, which differs from a variable set to the empty string.
Getenv GetenvOf(const Vars& vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The cases fix both the order and the exact spelling. GITHUB_ACTIONS wins over GITLAB_CI, which
// wins over TF_BUILD, and a flag that names a CI wins over them all. "TRUE", "1" and the empty
// string do not count as true, and "GitHub" is refused because case matters in the flag too.
TEST(ChooseCiTest, FlagThenEnvironment) {
  struct Case {
    std::string value;
    Vars env;
    std::optional<std::string> ci;  // the CI's name; none: an error
  } cases[] = {
      {"auto", {}, "plain"},
      {"auto", {{"GITHUB_ACTIONS", "true"}}, "github"},
      {"auto", {{"GITLAB_CI", "true"}}, "gitlab"},
      {"auto", {{"GITHUB_ACTIONS", "true"}, {"GITLAB_CI", "true"}}, "github"},
      {"auto", {{"GITHUB_ACTIONS", "false"}, {"GITLAB_CI", "true"}}, "gitlab"},
      {"auto", {{"GITHUB_ACTIONS", "TRUE"}, {"GITLAB_CI", "1"}}, "plain"},
      {"auto", {{"GITHUB_ACTIONS", ""}}, "plain"},
      {"plain", {{"GITHUB_ACTIONS", "true"}}, "plain"},
      {"github", {}, "github"},
      {"gitlab", {{"GITHUB_ACTIONS", "true"}}, "gitlab"},
      {"auto", {{"TF_BUILD", "True"}}, "azure"},
      {"auto", {{"TF_BUILD", "true"}}, "plain"},  // the agent sets "True"
      {"auto", {{"GITLAB_CI", "true"}, {"TF_BUILD", "True"}}, "gitlab"},
      {"azure", {{"GITHUB_ACTIONS", "true"}}, "azure"},
      {"GitHub", {}, std::nullopt},
      {"", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    Expected<const CiKind*> ci = ChooseCi(c.value, GetenvOf(c.env));
    if (c.ci) {
      // ASSERT rather than EXPECT, since the next line dereferences `ci` and must not run on an
      // error.
      ASSERT_TRUE(ci) << c.value << ": " << ci.error().text();
      EXPECT_EQ((*ci)->name, *c.ci) << c.value;
    } else {
      ASSERT_FALSE(ci) << c.value;
      EXPECT_EQ(ci.error().text(),
                "--ci must be auto, github, gitlab, azure or plain, not \"" + c.value + "\"");
    }
  }
}

TEST(CiKindsTest, OneWriterPerCi) {
  testutil::FakeClock clock;
  StringOutput err;
  const WriterEnv env{.log = err, .clock = clock};
  // After a failed choice this returns null, so the dynamic_cast below gives null and the test
  // fails without a crash.
  auto make = [&](std::string_view name) {
    Expected<const CiKind*> ci = ChooseCi(name, GetenvOf({}));
    EXPECT_TRUE(ci) << name;
    return ci ? (*ci)->make(env) : nullptr;
  };
  // The writer returned by make lives to the end of the full expression, so the pointer from get()
  // is still valid in the cast.
  EXPECT_NE(dynamic_cast<PlainWriter*>(make("plain").get()), nullptr);
  EXPECT_NE(dynamic_cast<GithubWriter*>(make("github").get()), nullptr);
  EXPECT_NE(dynamic_cast<GitlabWriter*>(make("gitlab").get()), nullptr);
  EXPECT_NE(dynamic_cast<AzureWriter*>(make("azure").get()), nullptr);
}

// A run of workflow w that failed.
RunRecord Failed() { return Judged("w", "n-1", {.phase = "Error"}); }

// The environment of a step whose GITHUB_OUTPUT names a file.
const Vars kGithubOutput = {{"GITHUB_OUTPUT", "/x"}};

// GITHUB_OUTPUT is set and a version is given to show that the plain writer uses neither.
TEST(PlainWriterTest, WritesNothingOfItsOwn) {
  testutil::FakeClock clock;
  StringOutput err;
  PlainWriter writer(
      {.log = err, .clock = clock, .version = "1.2.3", .getenv = GetenvOf(kGithubOutput)});
  writer.BeginProgress(Alone(Started("w")));
  // Nothing here may change: "##[" is left alone under kColons, "::b" is not at a line's start,
  // and the escape after each CR ends the new line's start before any colon.
  const std::string lines =
      "qel-gate: launched workflow w: run n\n"
      "\r\x1b[Kqel-gate: 0s: phase ##[a] ::b\r\x1b[K"
      "qel-gate: FAILED: run n, phase Error\n";
  writer.progress().Write(lines);
  writer.EndProgress();
  writer.Annotate(Alone(Failed()), "the log");
  EXPECT_FALSE(writer.WriteOutputs(Alone(Failed()), Paths({{"junit", "r.xml"}})));
  EXPECT_EQ(err.text(), lines);
}

TEST(GitlabWriterTest, ACollapsedSection) {
  testutil::FakeClock clock;
  StringOutput err;
  GitlabWriter writer({.log = err, .clock = clock, .version = "1.2.3"});
  writer.EndProgress();  // no section open: nothing to close
  writer.BeginProgress(Alone(Started("w-1")));
  writer.progress().Write("qel-gate: 0s: phase ::x ##[y]\n");
  // The stamp goes from 1767323045 to 1767323106, which shows that the closing marker reads the
  // clock again and does not reuse the opening time.
  clock.Advance(std::chrono::seconds(61));
  writer.EndProgress();
  // The first call cleared the open flag, so this one writes nothing and the expected text has a
  // single end marker.
  writer.EndProgress();
  // A failed run leaves no trace in the expected text, because GitlabWriter keeps the base's empty
  // Annotation.
  writer.Annotate(Alone(Failed()), "the log");
  EXPECT_FALSE(writer.WriteOutputs(Alone(Failed()), {}));
  EXPECT_EQ(err.text(),
            "\x1b[0Ksection_start:1767323045:qel_gate[collapsed=true]\r\x1b[0K"
            "qel-gate: workflow w-1\n"
            "qel-gate: version 1.2.3\n"
            "qel-gate: 0s: phase ::x ##[y]\n"
            "\x1b[0Ksection_end:1767323106:qel_gate\r\x1b[0K\n");
}

// The run's ID carries a whole end marker of its own, with CR, ESC and a line feed. OneLine shows
// each of these five control characters as U+FFFD, so the ID stays on the title's line. Its "::x"
// is kept, since the title goes out through WriteOwn and does not pass the colon rule.
TEST(GitlabWriterTest, TheTitleCannotEndTheLineOrMarkASection) {
  testutil::FakeClock clock;
  StringOutput err;
  GitlabWriter writer({.log = err, .clock = clock, .version = "1.2.3"});
  writer.BeginProgress(
      Alone(Followed(Started("", "n\r\x1b[0Ksection_end:1:qel_gate\r\x1b[0K\n::x"))));
  EXPECT_EQ(err.text(),
            "\x1b[0Ksection_start:1767323045:qel_gate[collapsed=true]\r\x1b[0K"
            "qel-gate: run n\xEF\xBF\xBD\xEF\xBF\xBD[0Ksection_end:1:qel_gate\xEF\xBF\xBD"
            "\xEF\xBF\xBD[0K\xEF\xBF\xBD::x\n"
            "qel-gate: version 1.2.3\n");
}

TEST(GitlabWriterTest, ASuiteSectionTitledByTheNumberOfRuns) {
  testutil::FakeClock clock;
  StringOutput err;
  GitlabWriter writer({.log = err, .clock = clock, .version = "1.2.3"});
  writer.BeginProgress(Suite({Started("a"), Started("b"), Started("c")}));
  // The "::x" stands in the middle of a line, so the guard leaves it as it is.
  writer.progress().Write("qel-gate: launched workflow ::x: run n\n");
  // The clock has not moved, so both markers carry the same second.
  writer.EndProgress();
  // Two failed runs take Annotate through its naming of runs in a suite, and still nothing is
  // added after the end marker.
  SuiteReport suite = Suite({Failed(), Failed()});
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
  PlainWriter writer(
      {.log = err, .clock = clock, .version = "1.2.3", .getenv = GetenvOf(kGithubOutput)});
  SuiteReport suite = Suite({Failed(), Failed()});
  // FoldOpen gives an empty line here, so no version line is written and EndProgress finds nothing
  // to close.
  writer.BeginProgress(suite);
  writer.EndProgress();
  writer.Annotate(suite, "the log");
  EXPECT_FALSE(writer.WriteOutputs(suite, Paths({{"junit", "r.xml"}})));
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace qel::gate::ci
