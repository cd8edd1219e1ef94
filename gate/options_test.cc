#include "gate/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "testing/gate-records.h"
#include "testing/temp-dir-test.h"

namespace qel::gate {
namespace {

using Flags = std::vector<std::pair<std::string, std::string>>;
using Env = std::map<std::string, std::string, std::less<>>;

const Flags kRequired = {
    {"account-id", "acc"}, {"project-id", "proj"}, {"workflow-id", "wf"}, {"api-key", "key"}};

class OptionsTest : public testutil::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    DeclareFlags(command_);
  }

  cli::FlagValues Values(const Flags& flags) {
    cli::FlagValues values(command_.FlagsWithHelp());
    for (const auto& [name, value] : flags) EXPECT_TRUE(values.Set(name, value)) << name;
    return values;
  }

  Expected<GateSettings> Read(const Flags& flags, Env env = {}) {
    return ReadSettings(Values(flags), command_.flags(),
                        [env](std::string_view name) -> std::optional<std::string> {
                          auto it = env.find(name);
                          if (it == env.end()) return std::nullopt;
                          return it->second;
                        });
  }

  // The record of the settings' one run.
  static const RunRecord& OnlyRun(const GateSettings& s) {
    EXPECT_EQ(s.suite.runs.size(), 1u);
    return s.suite.runs.at(0);
  }

  std::string Config(const std::string& text, const std::string& name = "qel.json") {
    std::string path = dir_->Join(name);
    std::ofstream(path) << text;
    return path;
  }

  static Flags With(Flags flags, const Flags& more) {
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
  }

  cli::Command command_{cli::CommandDecl{.use = "qel-gate"}};
};

TEST_F(OptionsTest, Defaults) {
  auto s = Read(kRequired);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->follow.schedule.delay, std::chrono::seconds(5));
  EXPECT_EQ(s->follow.timeout, std::chrono::seconds(1800));
  EXPECT_EQ(s->follow.schedule.jitter_percent, 20);
  EXPECT_FALSE(s->follow.fail_fast);
  const RunRecord& run = OnlyRun(*s);
  EXPECT_EQ(run.bounds.expect_phases, std::vector<std::string>{"Completed"});
  EXPECT_EQ(run.bounds.min_probe, std::nullopt);
  EXPECT_EQ(run.bounds.min_score, std::nullopt);
  EXPECT_EQ(run.request.OrganizationID, "default");
  EXPECT_FALSE(run.request.Server.empty());
  EXPECT_EQ(run.request.NotifyID, "");
  EXPECT_FALSE(run.followed);
  EXPECT_EQ(run.name, "wf");
}

TEST_F(OptionsTest, ValuesAreRead) {
  auto s = Read(With(kRequired, {{"delay", "+7"},
                                 {"timeout", "60"},
                                 {"jitter", "0"},
                                 {"min-probe", "87.5"},
                                 {"min-score", "100"},
                                 {"expect-phase", " Completed ,Stopped\t"},
                                 {"server", "http://127.0.0.1:1/q"}}));
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->follow.schedule.delay, std::chrono::seconds(7));
  EXPECT_EQ(s->follow.timeout, std::chrono::seconds(60));
  EXPECT_EQ(s->follow.schedule.jitter_percent, 0);
  const RunRecord& run = OnlyRun(*s);
  EXPECT_EQ(run.bounds.min_probe, 87.5);
  EXPECT_EQ(run.bounds.min_score, 100);
  EXPECT_EQ(run.bounds.expect_phases, (std::vector<std::string>{"Completed", "Stopped"}));
  EXPECT_EQ(run.request.Server, "http://127.0.0.1:1/q");
}

TEST_F(OptionsTest, BadValuesAreRefusedWithOneLine) {
  const std::string seconds = " must be a whole number of seconds from 1 to 31536000, not ";
  const std::string percent = " must be a percentage, a decimal number from 0 to 100, not ";
  const std::string whole = " must be a whole number of percent from 0 to 100, not ";
  struct Case {
    Flags flags;
    std::string error;
  } cases[] = {
      {{{"delay", "0"}}, "--delay" + seconds + "\"0\""},
      {{{"delay", "1.5"}}, "--delay" + seconds + "\"1.5\""},
      {{{"delay", "-1"}}, "--delay" + seconds + "\"-1\""},
      {{{"delay", ""}}, "--delay" + seconds + "\"\""},
      {{{"delay", " 5"}}, "--delay" + seconds + "\" 5\""},
      {{{"timeout", "-5"}}, "--timeout" + seconds + "\"-5\""},
      {{{"timeout", "ten"}}, "--timeout" + seconds + "\"ten\""},
      {{{"timeout", "99999999999999999999"}}, "--timeout" + seconds + "\"99999999999999999999\""},
      {{{"jitter", "101"}}, "--jitter" + whole + "\"101\""},
      {{{"jitter", "-1"}}, "--jitter" + whole + "\"-1\""},
      {{{"jitter", "12.5"}}, "--jitter" + whole + "\"12.5\""},
      {{{"jitter", "20%"}}, "--jitter" + whole + "\"20%\""},
      {{{"jitter", ""}}, "--jitter" + whole + "\"\""},
      {{{"min-probe", "101"}}, "--min-probe" + percent + "\"101\""},
      {{{"min-probe", "-1"}}, "--min-probe" + percent + "\"-1\""},
      {{{"min-probe", "1e2"}}, "--min-probe" + percent + "\"1e2\""},
      {{{"min-probe", "90%"}}, "--min-probe" + percent + "\"90%\""},
      {{{"min-probe", ""}}, "--min-probe" + percent + "\"\""},
      {{{"min-score", "nan"}}, "--min-score" + percent + "\"nan\""},
      {{{"min-score", ".5"}}, "--min-score" + percent + "\".5\""},
      {{{"expect-phase", ""}}, "--expect-phase holds an empty phase name: \"\""},
      {{{"expect-phase", "Completed,"}},
       "--expect-phase holds an empty phase name: \"Completed,\""},
      {{{"expect-phase", "A, ,B"}}, "--expect-phase holds an empty phase name: \"A, ,B\""},
      {{{"account-id", " "}},
       "no account id: give --account-id, or accountId in the configuration file"},
      {{{"project-id", ""}},
       "no project id: give --project-id, or projectId in the configuration file"},
      {{{"workflow-id", ""}}, "--workflow-id is blank: \"\""},
      {{{"notify-id", ""}}, "--notify-id is blank: \"\""},
      {{{"api-key", ""}},
       "no API key: give --api-key, apiKey in the configuration file, or the environment "
       "variable QEL_API_KEY"},
      {{{"notify-id", "  "}}, "--notify-id is blank: \"  \""},
      {{{"api-key", "k\ney"}},
       "API key holds a control character (0x0A), which a request can't carry"},
      {{{"workflow-id", "w\xFF"}}, "Workflow ID is not valid UTF-8, which a request can't carry"},
      {{{"server", "-K/etc/passwd"}},
       "Server URL can't begin with \"-\": curl would take it for an option"},
      {{{"max-drop", "10"}}, "--max-drop needs --history FILE"},
      {{{"baseline-reset", "true"}}, "--baseline-reset needs --history FILE"},
      {{{"history", "h.jsonl"}, {"max-drop", "101"}},
       "--max-drop must be a number of percentage points, a decimal number from 0 to 100, not "
       "\"101\""},
      {{{"history", "h.jsonl"}, {"max-drop", "ten"}},
       "--max-drop must be a number of percentage points, a decimal number from 0 to 100, not "
       "\"ten\""},
      {{{"history", "h.jsonl"}, {"baseline-runs", "0"}},
       "--baseline-runs must be a whole number of runs from 1 to 1000, not \"0\""},
      {{{"history", "h.jsonl"}, {"baseline-min", "2.5"}},
       "--baseline-min must be a whole number of runs from 1 to 1000, not \"2.5\""},
      {{{"history", "h.jsonl"}, {"baseline-runs", "3"}, {"baseline-min", "4"}},
       "--baseline-min 4 may not exceed --baseline-runs 3"},
      {{{"history", "h.jsonl"}, {"baseline-runs", "2"}},
       "--baseline-min 3 may not exceed --baseline-runs 2"},
      {{{"history", "h.jsonl"}, {"regression", "ignore"}},
       "--regression must be fail or warn, not \"ignore\""},
  };
  for (const Case& c : cases) {
    auto s = Read(With(kRequired, c.flags));
    ASSERT_FALSE(s) << c.error;
    EXPECT_EQ(s.error().text(), c.error);
  }
}

TEST_F(OptionsTest, HistoryAndItsBaselines) {
  auto none = Read(kRequired);
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_EQ(none->follow.history, std::nullopt);
  EXPECT_EQ(OnlyRun(*none).bounds.max_drop, std::nullopt);

  auto defaults = Read(With(kRequired, {{"history", "h.jsonl"}}));
  ASSERT_TRUE(defaults) << defaults.error().text();
  ASSERT_TRUE(defaults->follow.history);
  EXPECT_EQ(defaults->follow.history->path, "h.jsonl");
  EXPECT_EQ(defaults->follow.history->rule.runs, 5u);
  EXPECT_EQ(defaults->follow.history->rule.needed, 3u);
  EXPECT_FALSE(defaults->follow.history->reset);
  EXPECT_EQ(OnlyRun(*defaults).bounds.max_drop, std::nullopt);

  auto s = Read(With(kRequired, {{"history", "h.jsonl"},
                                 {"max-drop", "7.5"},
                                 {"baseline-runs", "9"},
                                 {"baseline-min", "9"},
                                 {"baseline-reset", "true"},
                                 {"regression", "warn"}}));
  ASSERT_TRUE(s) << s.error().text();
  ASSERT_TRUE(s->follow.history);
  EXPECT_EQ(s->follow.history->rule.runs, 9u);
  EXPECT_EQ(s->follow.history->rule.needed, 9u);
  EXPECT_TRUE(s->follow.history->reset);
  EXPECT_EQ(OnlyRun(*s).bounds.max_drop, 7.5);
  EXPECT_TRUE(OnlyRun(*s).bounds.warn_regression);
}

TEST_F(OptionsTest, LaunchingNeedsAWorkflow) {
  auto s = Read({{"account-id", "acc"}, {"project-id", "proj"}, {"api-key", "key"}});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(),
            "no workflow id: give --workflow-id (or workflowId in the configuration file), or "
            "--notify-id to follow a run");
}

TEST_F(OptionsTest, FollowingNeedsNoWorkflow) {
  auto s = Read(
      {{"account-id", "acc"}, {"project-id", "proj"}, {"api-key", "key"}, {"notify-id", "n-1"}});
  ASSERT_TRUE(s) << s.error().text();
  const RunRecord& run = OnlyRun(*s);
  EXPECT_EQ(run.request.NotifyID, "n-1");
  EXPECT_EQ(run.request.WorkflowID, "");
  EXPECT_TRUE(run.followed);
  EXPECT_EQ(run.outcome.notify_id, "n-1");
  EXPECT_EQ(run.name, "n-1");
}

TEST_F(OptionsTest, FlagsWinOverTheFileWhichWinsOverDefaultsAndTheEnvironment) {
  std::string path = Config(R"([{"apiKey": "file-key", "accountId": "file-acc",
      "organizationId": "", "projectId": "file-proj", "workflowId": "file-wf",
      "delay": "9", "timeout": "", "notifyId": "file-run", "server": "http://file/q",
      "api": "launch-experiment", "fileName": "x.sh", "output": "out.json"},
      {"apiKey": "second"}])");
  struct Case {
    Flags flags;
    Env env;
    APIDetails want;
    std::chrono::seconds delay;
  } cases[] = {
      {{{"config", path}},
       {{"QEL_API_KEY", "env-key"}},
       {.AccoundID = "file-acc",
        .OrganizationID = "default",
        .NotifyID = "file-run",
        .ApiKey = "file-key",
        .ProjectID = "file-proj",
        .WorkflowID = "file-wf",
        .Delay = "9",
        .Timeout = "1800",
        .Server = "http://file/q"},
       std::chrono::seconds(9)},
      {{{"config", path},
        {"api-key", "flag-key"},
        {"org-id", "flag-org"},
        {"delay", "3"},
        {"notify-id", "flag-run"},
        {"timeout", "20"}},
       {{"QEL_API_KEY", "env-key"}},
       {.AccoundID = "file-acc",
        .OrganizationID = "flag-org",
        .NotifyID = "flag-run",
        .ApiKey = "flag-key",
        .ProjectID = "file-proj",
        .WorkflowID = "",  // a run named by flag: the file's workflowId is not used
        .Delay = "3",
        .Timeout = "20",
        .Server = "http://file/q"},
       std::chrono::seconds(3)},
  };
  for (const Case& c : cases) {
    auto s = Read(c.flags, c.env);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(OnlyRun(*s).request, c.want);
    EXPECT_EQ(s->follow.schedule.delay, c.delay);
  }
}

// Each --workflow-id is a run launched and each --notify-id a run followed, workflows first; once
// either is given, the file's workflowId and notifyId are not used.
TEST_F(OptionsTest, EveryRunGivenIsARun) {
  const std::string config = Config(R"([{"workflowId": "file-wf", "notifyId": "file-run"}])");
  const Flags base = {{"account-id", "acc"}, {"project-id", "proj"}, {"api-key", "key"}};
  struct Run {
    std::string workflow, notify;
    bool operator==(const Run&) const = default;
  };
  struct Case {
    Flags flags;
    std::vector<Run> runs;
  } cases[] = {
      {{{"workflow-id", "a"}}, {{"a", ""}}},
      {{{"workflow-id", "a"}, {"workflow-id", "a"}}, {{"a", ""}, {"a", ""}}},
      {{{"notify-id", "n-1"}, {"workflow-id", "a"}, {"notify-id", "n-2"}, {"workflow-id", "b"}},
       {{"a", ""}, {"b", ""}, {"", "n-1"}, {"", "n-2"}}},
      {{{"config", config}}, {{"file-wf", "file-run"}}},
      {{{"config", config}, {"workflow-id", "a"}}, {{"a", ""}}},
      {{{"config", config}, {"notify-id", "n-1"}}, {{"", "n-1"}}},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.flags);
    auto s = Read(With(base, c.flags));
    ASSERT_TRUE(s) << label << ": " << s.error().text();
    std::vector<Run> runs;
    for (const RunRecord& r : s->suite.runs) {
      runs.push_back({r.request.WorkflowID, r.request.NotifyID});
      EXPECT_EQ(r.request.AccoundID, "acc") << label;
      EXPECT_EQ(r.request.ApiKey, "key") << label;
      // Each record is made as the run is given: followed by its notify id, named by it.
      EXPECT_EQ(r.followed, !r.request.NotifyID.empty()) << label;
      EXPECT_EQ(r.name, r.followed ? r.request.NotifyID : r.request.WorkflowID) << label;
    }
    EXPECT_EQ(runs, c.runs) << label;
  }
  // Each run is checked as the only one would be.
  auto blank = Read(With(base, {{"workflow-id", "a"}, {"notify-id", "n-1"}, {"notify-id", " "}}));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().text(), "--notify-id is blank: \" \"");
}

TEST_F(OptionsTest, KeyFromTheEnvironmentLast) {
  Flags flags = {{"account-id", "acc"}, {"project-id", "proj"}, {"workflow-id", "wf"}};
  auto from_env = Read(flags, {{"QEL_API_KEY", "env-key"}});
  ASSERT_TRUE(from_env) << from_env.error().text();
  EXPECT_EQ(OnlyRun(*from_env).request.ApiKey, "env-key");
  auto from_file = Read(With(flags, {{"config", Config(R"([{"apiKey": "file-key"}])")}}),
                        {{"QEL_API_KEY", "env-key"}});
  ASSERT_TRUE(from_file) << from_file.error().text();
  EXPECT_EQ(OnlyRun(*from_file).request.ApiKey, "file-key");
  auto from_flag = Read(With(flags, {{"api-key", "flag-key"}}), {{"QEL_API_KEY", "env-key"}});
  ASSERT_TRUE(from_flag) << from_flag.error().text();
  EXPECT_EQ(OnlyRun(*from_flag).request.ApiKey, "flag-key");
}

TEST_F(OptionsTest, ConfigurationFileErrors) {
  std::string missing = dir_->Join("missing.json");
  struct Case {
    std::string path, error;
  } cases[] = {
      {Config("[]", "a.json"), "configuration file " + dir_->Join("a.json") + " holds no entry"},
      {Config("null", "b.json"), "configuration file " + dir_->Join("b.json") + " holds no entry"},
      {Config("{}", "c.json"),
       "configuration file " + dir_->Join("c.json") +
           ": cannot use object as the configuration: want an array or null"},
      {missing, "open " + missing + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    auto s = Read(With(kRequired, {{"config", c.path}}));
    ASSERT_FALSE(s) << c.error;
    EXPECT_EQ(s.error().text(), c.error);
  }
}

TEST_F(OptionsTest, ReportPaths) {
  auto env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "GITHUB_STEP_SUMMARY") return "/run/summary.md";
    return std::nullopt;
  };
  ReportPaths both = ReadReportPaths(Values({{"junit", "j.xml"}, {"json", "r.json"}}), env);
  EXPECT_EQ(both.Of("junit"), "j.xml");
  EXPECT_EQ(both.Of("json"), "r.json");
  EXPECT_EQ(both.Of("summary"), "");
  EXPECT_EQ(testutil::StepSummary(both), "/run/summary.md");
  ReportPaths own = ReadReportPaths(Values({{"summary", "s.md"}}), env);
  EXPECT_EQ(own.Of("summary"), "s.md");
  EXPECT_EQ(testutil::StepSummary(own), "");
}

}  // namespace
}  // namespace qel::gate
