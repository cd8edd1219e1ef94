#include "gate/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "gate/options.h"

namespace qel::gate {
namespace {

using Flags = std::vector<std::pair<std::string, std::string>>;

const Flags kTarget = {{"server", "https://app.qel.example/api/query"},
                       {"account-id", "acc"},
                       {"project-id", "proj"},
                       {"api-key", "k3y-never-shown"}};

// The plan of a gate given `flags` (after kTarget), its report paths taken from the flags alone.
class PlanTest : public ::testing::Test {
 protected:
  PlanTest() { DeclareFlags(command_); }

  std::string Plan(const Flags& flags, std::size_t earlier_runs = 0,
                   const ci::CiKind& ci = ci::PlainCi()) {
    cli::FlagValues values(command_.FlagsWithHelp());
    for (const auto& [name, value] : kTarget) EXPECT_TRUE(values.Set(name, value)) << name;
    for (const auto& [name, value] : flags) EXPECT_TRUE(values.Set(name, value)) << name;
    const Getenv no_env = [](std::string_view) { return std::optional<std::string>(); };
    Expected<GateSettings> settings = ReadSettings(values, command_.flags(), no_env);
    EXPECT_TRUE(settings) << settings.error().text();
    if (!settings) return "";
    const ReportPaths paths = ReadReportPaths(values, no_env);
    return PlanText(
        {.settings = *settings, .paths = paths, .ci = ci, .earlier_runs = earlier_runs});
  }

  cli::Command command_{cli::CommandDecl{.use = "qel-gate"}};
};

TEST_F(PlanTest, OneRunWithTheDefaults) {
  EXPECT_EQ(Plan({{"workflow-id", "wf"}}),
            "qel-gate dry run: nothing is sent, and no file is written.\n"
            "Run:\n"
            "  1. launch workflow wf\n"
            "     endpoint: https://app.qel.example, account acc, project proj\n"
            "     passes when: phase Completed\n"
            "Wait: polls 5 s apart, spread 20% either way; at most 1800 s in all\n"
            "Reports: none\n"
            "History: none\n"
            "CI: plain (no CI)\n");
}

// A --workflow-id beside a --notify-id is a run launched, not the run followed.
TEST_F(PlanTest, ASuiteTellsEachRunLaunchedBesideTheOnesFollowed) {
  const std::string plan = Plan({{"workflow-id", "wf-a"},
                                 {"workflow-id", "wf-b"},
                                 {"notify-id", "n-1"},
                                 {"notify-id", "n-2"},
                                 {"min-probe", "90"},
                                 {"fail-fast", "true"}});
  for (const char* line : {
           "Runs (4: 2 to launch, 2 to follow):\n",
           "  1. launch workflow wf-a, a new run beside the 2 runs followed\n",
           "  2. launch workflow wf-b, a new run beside the 2 runs followed\n",
           "  3. follow run n-1, launching none\n",
           "  4. follow run n-2, launching none\n",
           "in all\n  --fail-fast: once a run has failed or could not be judged, the others are "
           "not waited for\n",
       }) {
    EXPECT_NE(plan.find(line), std::string::npos) << line << "\nin:\n" << plan;
  }
  std::size_t bounds = 0;
  for (std::size_t at = 0; (at = plan.find("passes when: ", at)) != std::string::npos; ++at) {
    ++bounds;
  }
  EXPECT_EQ(bounds, 4u) << plan;
  EXPECT_NE(Plan({{"workflow-id", "wf"}, {"notify-id", "n"}})
                .find("  1. launch workflow wf, a new run beside the 1 run followed\n"),
            std::string::npos);
}

TEST_F(PlanTest, TheBoundsAndTheWait) {
  const struct {
    Flags flags;
    std::string line;
  } cases[] = {
      {{{"expect-phase", "Completed, Stopped"}},
       "passes when: phase one of Completed or Stopped\n"},
      {{{"min-probe", "87.5"}, {"min-score", "100"}},
       "passes when: phase Completed; every probe at least 87.5%; resiliency score at least "
       "100%\n"},
      {{{"history", "h.jsonl"}, {"max-drop", "5"}, {"regression", "warn"}},
       "; no value more than 5 points below its baseline (else a warning, --regression warn)\n"},
      {{{"delay", "1"}, {"jitter", "0"}, {"timeout", "60"}},
       "Wait: polls 1 s apart, exactly; at most 60 s in all\nReports"},
  };
  for (const auto& c : cases) {
    Flags flags = c.flags;
    flags.emplace_back("workflow-id", "wf");
    const std::string plan = Plan(flags);
    EXPECT_NE(plan.find(c.line), std::string::npos) << c.line << "\nin:\n" << plan;
  }
}

// The endpoint is its scheme, host and port: never a user, a key, a path or a query.
TEST_F(PlanTest, TheEndpointIsItsSchemeAndHostAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://app.qel.example/api/query", "https://app.qel.example,"},
      {"http://user:s3cret@127.0.0.1:8080/q?apiKey=s3cret#s3cret", "http://127.0.0.1:8080,"},
      {"HTTPS://App.QEL.example:443", "https://app.qel.example:443,"},
  };
  for (const auto& [server, endpoint] : cases) {
    const std::string plan = Plan({{"workflow-id", "wf"}, {"server", server}});
    EXPECT_NE(plan.find(std::string("endpoint: ") + endpoint), std::string::npos) << plan;
    EXPECT_EQ(plan.find("s3cret"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("k3y"), std::string::npos) << plan;
  }
}

TEST_F(PlanTest, TheCaCertificatesTrustedWithCacert) {
  EXPECT_EQ(Plan({{"workflow-id", "wf"}}).find("HTTPS:"), std::string::npos);
  EXPECT_NE(Plan({{"workflow-id", "wf"}, {"cacert", "certs/company-ca.pem"}})
                .find("\nHTTPS: trusts the CA certificates in certs/company-ca.pem (--cacert), not "
                      "those curl's environment names\nReports: none\n"),
            std::string::npos);
}

TEST_F(PlanTest, TheFilesItWouldWrite) {
  const std::string plan = Plan({{"workflow-id", "wf"},
                                 {"junit", "out/r.xml"},
                                 {"html", "r.html"},
                                 {"history", "runs.jsonl"},
                                 {"max-drop", "3"},
                                 {"baseline-runs", "7"}},
                                12);
  EXPECT_NE(plan.find("Reports:\n  --junit out/r.xml\n  --html r.html\nHistory: "),
            std::string::npos)
      << plan;
  EXPECT_NE(plan.find("History: runs.jsonl (12 runs on record); one line appended per run "
                      "judged\n  baseline: the median of a run's last 7 passing runs; none with "
                      "fewer than 3\nCI: "),
            std::string::npos)
      << plan;
  const std::pair<Flags, std::string> history[] = {
      {{{"history", "h"}}, "History: h (1 run on record); one line appended per run judged\nCI: "},
      {{{"history", "h"}, {"max-drop", "1"}, {"baseline-reset", "true"}},
       "History: h (1 run on record); one line appended per run judged\n  baseline: none "
       "(--baseline-reset); a run that passes starts a new one\nCI: "},
  };
  for (const auto& [flags, line] : history) {
    Flags with = flags;
    with.emplace_back("workflow-id", "wf");
    const std::string p = Plan(with, 1);
    EXPECT_NE(p.find(line), std::string::npos) << line << "\nin:\n" << p;
  }
}

// The step summary that a CI names goes in the plan as it is written: appended to.
TEST_F(PlanTest, TheCisOwnFileAndTheCi) {
  cli::FlagValues values(command_.FlagsWithHelp());
  for (const auto& [name, value] : kTarget) ASSERT_TRUE(values.Set(name, value));
  ASSERT_TRUE(values.Set("workflow-id", "wf"));
  const Getenv env = [](std::string_view name) {
    return name == "GITHUB_STEP_SUMMARY" ? std::optional<std::string>("/run/step.md")
                                         : std::optional<std::string>();
  };
  Expected<GateSettings> settings = ReadSettings(values, command_.flags(), env);
  ASSERT_TRUE(settings) << settings.error().text();
  const ReportPaths paths = ReadReportPaths(values, env);
  const std::string plan =
      PlanText({.settings = *settings, .paths = paths, .ci = ci::CiKinds().front()});
  EXPECT_NE(plan.find("Reports:\n  $GITHUB_STEP_SUMMARY /run/step.md (appended to)\n"),
            std::string::npos)
      << plan;
  EXPECT_TRUE(plan.ends_with("CI: github (GitHub Actions)\n")) << plan;
}

// Outside text cannot end a line of the plan, nor start one of its own.
TEST_F(PlanTest, OutsideTextStaysOnItsLine) {
  const std::string plan = Plan({{"workflow-id", "::error::wf"}, {"json", "a\n::error::b\x1b[2J"}});
  EXPECT_NE(plan.find("  1. launch workflow ::error::wf\n"), std::string::npos) << plan;
  EXPECT_NE(plan.find("  --json a\xEF\xBF\xBD::error::b\xEF\xBF\xBD[2J\n"), std::string::npos)
      << plan;
}

}  // namespace
}  // namespace qel::gate
