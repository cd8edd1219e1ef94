// The history file through the built qel-gate against qel-sandbox: the baseline of earlier runs,
// the lines appended, and a file or path the gate cannot use.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gate/history.h"
#include "testing/gate-e2e.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

class HistoryE2ETest : public GateE2ETest {
 protected:
  // Starts a sandbox whose catalogue has workflow `id` with pod-delete at `probe` percent.
  void StartWith(const std::vector<std::pair<std::string, double>>& workflows) {
    nlohmann::json catalog = nlohmann::json::array();
    for (const auto& [id, probe] : workflows) catalog.push_back(Workflow(id, {{"pod-delete", probe}}));
    ASSERT_NO_FATAL_FAILURE(StartCatalog(catalog));
  }

  static nlohmann::json Workflow(const std::string& id,
                                 const std::vector<std::pair<std::string, double>>& steps) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, probe] : steps) {
      list.push_back({{"name", name}, {"probeSuccessPercentage", probe}});
    }
    return {{"id", id}, {"finalPhase", "Completed"}, {"durationSeconds", 0}, {"steps", list}};
  }

  void StartCatalog(const nlohmann::json& catalog) {
    Expected<testutil::TempDir> dir = testutil::TempDir::Create();
    ASSERT_TRUE(dir) << dir.error().text();
    catalog_dir_.emplace(std::move(*dir));
    const std::string path = catalog_dir_->Join("catalog.json");
    ASSERT_TRUE(testutil::WriteFile(path, catalog.dump()));
    ASSERT_NO_FATAL_FAILURE(Start({"--catalog", path}));
  }

  // A line of `workflow`'s history on this sandbox, `minute` minutes into 2026-01-02 03:00.
  std::string Line(const std::string& workflow, int minute, double probe, bool passed = true) {
    HistoryEntry e{.time = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) +
                           std::chrono::hours(3) + std::chrono::minutes(minute),
                   .server = ServerOf(sandbox_->url()),
                   .account_id = "sandbox-account",
                   .project_id = "sandbox-project",
                   .workflow_id = workflow,
                   .notify_id = "n-" + std::to_string(minute),
                   .phase = passed ? "Completed" : "Completed_With_Probe_Failure",
                   .passed = passed,
                   .steps = {{"pod-delete", probe}},
                   .gate_version = "0.1.0"};
    return HistoryLine(e);
  }

  std::string Lines(const std::string& workflow, const std::vector<double>& probes) {
    std::string text;
    for (size_t i = 0; i < probes.size(); ++i)
      text += Line(workflow, static_cast<int>(i), probes[i]);
    return text;
  }

  // The JSON report r.json, read back.
  nlohmann::json JsonReport() {
    return nlohmann::json::parse(testutil::ReadFile(Path("r.json")).value_or("{}"));
  }

  // Why the JUnit report r.xml skipped the case `name`.
  std::string SkippedMessage(const std::string& name) {
    pugi::xml_document doc = Junit("r.xml");
    return Suite(doc)
        .find_child_by_attribute("testcase", "name", name.c_str())
        .child("skipped")
        .attribute("message")
        .value();
  }

  // The lines of the history file, read back.
  std::vector<nlohmann::json> Recorded(const std::string& name = "history.jsonl") {
    std::vector<nlohmann::json> lines;
    std::istringstream in(testutil::ReadFile(Path(name)).value_or(""));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
  }

  std::optional<testutil::TempDir> catalog_dir_;
};

const char kReason[] =
    "probe pod-delete succeeded 70%, 25 points below its baseline of 95% (median of the last 5 "
    "passing runs), more than the 10 allowed";

TEST_F(HistoryE2ETest, ADropPastTheBoundFailsWarnsOrPasses) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 70}}));
  const std::string before = Lines("wf", {95, 100, 95, 100, 95});
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    int status;
    bool reason;  // the drop is told
  } cases[] = {
      {"fails", {"--max-drop", "10"}, 1, true},
      {"within 40", {"--max-drop", "40"}, 0, false},
      {"warned", {"--max-drop", "10", "--regression", "warn"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), before));
    std::vector<std::string> flags = {"--history", "history.jsonl", "--junit",
                                      "r.xml",     "--json",        "r.json"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    auto env = Env();
    env.push_back({"GITHUB_ACTIONS", "true"});
    auto r = Gate(Launch("wf", flags), env);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    EXPECT_EQ(r.err.find(kReason) != std::string::npos, c.reason) << r.err;
    EXPECT_EQ(r.err.find("\n::warning title=qel-gate%3A regression%3A pod-delete::probe "
                         "pod-delete succeeded 70%25, 25 points below") != std::string::npos,
              c.name == "warned")
        << r.err;

    nlohmann::json json = JsonReport();
    EXPECT_EQ(json["baseline"]["runs"], 5);
    EXPECT_EQ(json["baseline"]["needed"], 3);
    EXPECT_EQ(json["steps"][0]["baseline"], 95);
    EXPECT_EQ(json["steps"][0]["drop"], 25);

    pugi::xml_document doc = Junit("r.xml");
    pugi::xml_node regression =
        Suite(doc).find_child_by_attribute("testcase", "name", "regression: pod-delete");
    ASSERT_TRUE(regression);
    EXPECT_EQ(std::string(regression.child("failure").attribute("type").value()),
              c.status == 1 ? "regression" : "");

    // The file keeps its lines and gains the run's, regressed when the drop was past the bound.
    std::vector<nlohmann::json> lines = Recorded();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5]["workflowID"], "wf");
    EXPECT_EQ(lines[5]["passed"], c.status == 0);
    EXPECT_EQ(lines[5]["regressed"], c.reason);
    EXPECT_EQ(lines[5]["steps"][0]["probeSuccessPercentage"], 70);
  }
}

TEST_F(HistoryE2ETest, AWarnedDropShowsWhereEachCiShowsWarnings) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 70}}));
  struct Case {
    std::string ci, variable, value;
    bool on_stdout;
    std::string line;
  } cases[] = {
      {"github", "GITHUB_ACTIONS", "true", false,
       "::warning title=qel-gate%3A regression%3A pod-delete::probe pod-delete succeeded 70%25"},
      {"azure", "TF_BUILD", "True", true,
       "##vso[task.logissue type=warning]qel-gate: regression: pod-delete: probe pod-delete "
       "succeeded 70%AZP25"},
      {"gitlab", "GITLAB_CI", "true", false,
       "qel-gate: - warning: probe pod-delete succeeded 70%, 25 points below its baseline of 95% "
       "(median of the last 3 passing runs), more than the 10 allowed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ci);
    ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), Lines("wf", {95, 95, 95})));
    auto env = Env();
    env.push_back({c.variable, c.value});
    auto r = Gate(Launch("wf", {"--history", "history.jsonl", "--max-drop", "10", "--regression",
                                "warn"}),
                  env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string& log = c.on_stdout ? r.out : r.err;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(log.find("type=error"), std::string::npos) << log;
  }
}

TEST_F(HistoryE2ETest, TheMedianOfPassingRunsNotTheMean) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 90}}));
  struct Case {
    std::string name;
    std::string history;
    int status;
  } cases[] = {
      // A mean of 76 would fail 90 under --max-drop 10; the median of 95 does not.
      {"an outlier of 0", Lines("wf", {95, 100, 0, 95, 90}), 0},
      {"failed runs do not count",
       Lines("wf", {95, 100, 95}) + Line("wf", 10, 50, false) + Line("wf", 11, 50, false) +
           Line("wf", 12, 50, false),
       0},
      {"another workflow's runs do not count", Lines("other", {100, 100, 100}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), c.history));
    auto r =
        Gate(Launch("wf", {"--history", "history.jsonl", "--max-drop", "4", "--json", "r.json"}));
    nlohmann::json json = JsonReport();
    if (c.name == "another workflow's runs do not count") {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(json["baselineNote"], "no baseline yet: 0 of 3 passing runs");
      continue;
    }
    EXPECT_EQ(json["steps"][0]["baseline"], 95) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;  // 90 is 5 below 95: past 4
  }
}

TEST_F(HistoryE2ETest, TwoPassingRunsAreNoBaselineYet) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 10}}));
  ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), Lines("wf", {100, 100})));
  auto r = Gate(Launch("wf", {"--history", "history.jsonl", "--max-drop", "1", "--json", "r.json",
                              "--junit", "r.xml", "--dotenv", "r.env"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  nlohmann::json json = JsonReport();
  EXPECT_EQ(json["baseline"], nlohmann::json::parse(R"({"runs": 2, "needed": 3})"));
  EXPECT_EQ(json["baselineNote"], "no baseline yet: 2 of 3 passing runs");
  EXPECT_EQ(SkippedMessage("regression"), "no baseline yet: 2 of 3 passing runs");
  EXPECT_NE(testutil::ReadFile(Path("r.env")).value_or("").find("\nQEL_REGRESSIONS=0\n"),
            std::string::npos);
  EXPECT_EQ(Recorded().size(), 3u);
}

TEST_F(HistoryE2ETest, ASuiteOfThreeEachWithItsOwnBaseline) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"a", 70}, {"b", 70}, {"c", 70}}));
  ASSERT_TRUE(testutil::WriteFile(
      Path("history.jsonl"),
      Lines("a", {95, 95, 95}) + Lines("b", {75, 75, 75}) + Lines("c", {100, 100})));
  std::vector<std::string> args = Target();
  args.insert(args.end(), {"--workflow-id", "a", "--workflow-id", "b", "--workflow-id", "c",
                           "--delay", "1", "--timeout", "60", "--history", "history.jsonl",
                           "--max-drop", "10", "--json", "r.json"});
  auto r = Gate(args);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  nlohmann::json json = JsonReport();
  ASSERT_EQ(json["runs"].size(), 3u);
  EXPECT_EQ(json["runs"][0]["status"], "failed");  // 25 below 95
  EXPECT_EQ(json["runs"][1]["status"], "passed");  // 5 below 75
  EXPECT_EQ(json["runs"][2]["status"], "passed");  // no baseline yet
  std::vector<nlohmann::json> lines = Recorded();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[8]["workflowID"], "a");
  EXPECT_EQ(lines[9]["workflowID"], "b");
  EXPECT_EQ(lines[10]["workflowID"], "c");
}

TEST_F(HistoryE2ETest, ANewNormalIsAcceptedWithBaselineReset) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 70}}));
  ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), Lines("wf", {95, 95, 95, 95, 95})));
  const std::vector<std::string> flags = {"--history", "history.jsonl", "--max-drop", "10",
                                          "--json", "r.json"};

  // Without a baseline, 70 passes its other bounds and starts a new one.
  std::vector<std::string> reset = flags;
  reset.push_back("--baseline-reset");
  auto r = Gate(Launch("wf", reset));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(JsonReport()["baselineNote"], "judged without a baseline (--baseline-reset)");
  ASSERT_EQ(Recorded().size(), 6u);
  EXPECT_EQ(Recorded()[5]["reset"], true);

  // The five runs at 95 no longer count: one passing run since the reset is no baseline yet.
  r = Gate(Launch("wf", flags));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(JsonReport()["baselineNote"], "no baseline yet: 1 of 3 passing runs");
  ASSERT_EQ(Recorded().size(), 7u);
  EXPECT_FALSE(Recorded()[6].contains("reset"));
}

TEST_F(HistoryE2ETest, AStepTheBaselineNeverHadDoesNotFail) {
  ASSERT_NO_FATAL_FAILURE(
      StartCatalog(nlohmann::json::array({Workflow("wf", {{"pod-delete", 95}, {"node-drain", 20}})})));
  ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), Lines("wf", {95, 95, 95})));
  auto r = Gate(Launch("wf", {"--history", "history.jsonl", "--max-drop", "10", "--min-probe",
                              "10", "--json", "r.json", "--junit", "r.xml"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  nlohmann::json json = JsonReport();
  ASSERT_EQ(json["steps"].size(), 2u);
  EXPECT_EQ(json["steps"][0]["baseline"], 95);
  EXPECT_TRUE(json["steps"][1]["baseline"].is_null()) << json.dump();
  EXPECT_EQ(SkippedMessage("regression: node-drain"),
            "no baseline: the baseline runs have no value for it");
}

TEST_F(HistoryE2ETest, AFollowedRunIsComparedUnderTheWorkflowItsAnswerNames) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 70}}));
  // A run started by a first gate, with no history, then followed by --notify-id.
  auto launched = Gate(Launch("wf", {"--json", "first.json"}));
  ASSERT_EQ(launched.exit_code, 0) << launched.err;
  const std::string notify =
      nlohmann::json::parse(testutil::ReadFile(Path("first.json")).value_or("{}"))["notifyID"];
  ASSERT_FALSE(notify.empty());
  ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), Lines("wf", {95, 95, 95})));
  std::vector<std::string> args = Target();
  args.insert(args.end(), {"--notify-id", notify, "--delay", "1", "--timeout", "60", "--history",
                           "history.jsonl", "--max-drop", "10"});
  auto r = Gate(args);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("probe pod-delete succeeded 70%, 25 points below its baseline of 95% "
                       "(median of the last 3 passing runs), more than the 10 allowed"),
            std::string::npos)
      << r.err;
  std::vector<nlohmann::json> lines = Recorded();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3]["workflowID"], "wf");
  EXPECT_EQ(lines[3]["notifyID"], notify);
}

TEST_F(HistoryE2ETest, TwoGatesAtOnceLoseNoLine) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"a", 95}, {"b", 90}}));
  auto gate = [this](const std::string& workflow) {
    for (int i = 0; i < 50; ++i) {
      auto r = Gate(Launch(workflow, {"--history", "history.jsonl", "--jitter", "0"}));
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
  };
  std::thread a(gate, "a"), b(gate, "b");
  a.join();
  b.join();
  const std::string text = testutil::ReadFile(Path("history.jsonl")).value_or("");
  History read = ParseHistory(text, "h");
  EXPECT_EQ(read.warnings, std::vector<std::string>{});
  std::map<std::string, int> runs;
  for (const HistoryEntry& e : read.entries) ++runs[e.workflow_id];
  EXPECT_EQ(runs, (std::map<std::string, int>{{"a", 50}, {"b", 50}}));
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST_F(HistoryE2ETest, ABrokenFileIsReadAroundAndKept) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 95}}));
  const std::string garbage = "not a line of history";
  const std::string cut = Line("wf", 9, 95).substr(0, 30);
  ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), Lines("wf", {95}) + garbage + "\n" + cut));
  auto r = Gate(Launch("wf", {"--history", "history.jsonl"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("history history.jsonl:2: skipped: not JSON\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("history history.jsonl:3: skipped: the line was cut off\n"),
            std::string::npos)
      << r.err;
  const std::string text = testutil::ReadFile(Path("history.jsonl")).value_or("");
  EXPECT_NE(text.find("\n" + garbage + "\n" + cut + "\n{"), std::string::npos) << text;
  History read = ParseHistory(text, "h");
  ASSERT_EQ(read.entries.size(), 2u);  // the first line and the new one, whole
  EXPECT_EQ(read.entries[1].workflow_id, "wf");
}

TEST_F(HistoryE2ETest, AnUnusablePathStopsTheGateBeforeAnyRequest) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 95}}));
  ASSERT_TRUE(fs::create_directory(Path("a-folder")));
  struct Case {
    std::string path, error;
  } cases[] = {
      {"a-folder", "cannot use the history: --history a-folder: it is a folder"},
      {"missing/history.jsonl",
       "cannot use the history: --history missing/history.jsonl: the folder missing does not "
       "exist"},
  };
  for (const Case& c : cases) {
    auto r = Gate(Launch("wf", {"--history", c.path, "--max-drop", "10"}));
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_EQ(Requests(), (std::pair<int, int>{0, 0}));
}

TEST_F(HistoryE2ETest, AFailedAppendTakesTheFileBackAndIsAnError) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{"wf", 95}}));
  // Room for what is there and a little more, not for the run's line.
  const std::string before = std::string(1900, 'x') + "\n";
  ASSERT_TRUE(testutil::WriteFile(Path("history.jsonl"), before));
  std::vector<std::string> args = Launch("wf", {"--history", "history.jsonl"});
  std::string command = "ulimit -f 2; trap '' XFSZ; exec \"$0\" \"$@\"";
  std::vector<std::string> argv = {"/bin/bash", "-c", command, kGate};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testutil::RunProgram(argv, {.cwd = sandbox_->dir().path(), .env = Env()});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->exit_code, 2) << r->err;
  EXPECT_NE(r->err.find("write history.jsonl: file too large"), std::string::npos) << r->err;
  EXPECT_EQ(testutil::ReadFile(Path("history.jsonl")).value_or(""), before);
}

}  // namespace
}  // namespace qel::gate
