// The JSON report of one run and of a suite, read back with a JSON parser.
#include "gate/report/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pkg/text/utf8.h"
#include "testing/gate-records.h"

namespace qel::gate {
namespace {

using testutil::Alone;
using testutil::Errored;
using testutil::Failing;
using testutil::FailingEveryCheck;
using testutil::Judged;
using testutil::kHostileStep;
using testutil::kHostileStepShown;
using testutil::kHostileValues;
using testutil::MixedSuite;
using testutil::Passing;
using testutil::Skipped;
using testutil::Suite;

// One run that fails its checks, one that could not be judged and one that did not end, the first
// two compared whole so that an extra member fails too.
TEST(JsonReportTest, Members) {
  const std::string text = JsonReport(Alone(FailingEveryCheck()));
  // Searched in the text because the parsed values 75 and 75.0 compare equal.
  EXPECT_NE(text.find("\"resiliencyScore\": 75,"), std::string::npos) << text;  // not 75.0
  auto failing = nlohmann::json::parse(text);
  // The literal before the step's name already ends with the opening quote, so substr(1) drops the
  // one dump() writes and keeps the closing one. The name is expected as given, while the reason
  // holds its shown form.
  EXPECT_EQ(failing, nlohmann::json::parse(R"({
    "notifyID": "n-1", "workflowID": "demo-probe-failure",
    "phase": "Completed_With_Probe_Failure", "resiliencyScore": 75, "passed": false,
    "steps": [{"name": "pod-delete", "probeSuccessPercentage": 100, "passed": true},
              {"name": ")" + nlohmann::json(kHostileStep).dump().substr(1, std::string::npos) +
                                           R"(, "probeSuccessPercentage": 50, "passed": false}],
    "reasons": [
      "the run ended in phase Completed_With_Probe_Failure, expected Completed",
      )" +
                                           nlohmann::json("probe " + kHostileStepShown +
                                                          " succeeded 50%, below the bound of 90%")
                                               .dump() +
                                           R"(,
      "the resiliency score 75% is below the bound of 80%"],
    "timeline": [], "startedAt": null, "waitedSeconds": null,
    "error": null})"));

  auto errored = nlohmann::json::parse(JsonReport(Alone(Errored("demo-complete", "no API key"))));
  EXPECT_EQ(errored, nlohmann::json::parse(R"({"notifyID": null, "workflowID": "demo-complete",
    "phase": null, "resiliencyScore": null, "passed": false, "steps": [], "reasons": [],
    "timeline": [], "startedAt": null, "waitedSeconds": null, "error": "no API key"})"));

  // Still in phase Running, so its step was not judged: "passed" must be null and not false.
  auto timed_out = nlohmann::json::parse(JsonReport(
      Alone(Judged({.phase = "Running", .steps = {{.name = "a"}}}, {}, std::chrono::seconds(9)))));
  EXPECT_EQ(timed_out["steps"][0]["passed"], nullptr);
  EXPECT_EQ(timed_out["steps"][0]["probeSuccessPercentage"], nullptr);
}

// The four ways a comparison can come out: a drop that fails the run, a drop that only warns, a
// baseline with too few runs, and no comparison at all.
TEST(JsonReportTest, TheBaselineAndEachDrop) {
  auto regressed =
      nlohmann::json::parse(JsonReport(Alone(testutil::Compared(70, testutil::BaselineOf(5, 95)))));
  // Five runs are enough for the three needed, but they hold no score, so the member is null. A
  // parsed object with a null member differs from one without it.
  EXPECT_EQ(regressed["baseline"], nlohmann::json::parse(R"({"runs": 5, "needed": 3,
    "resiliencyScore": null})"));
  // The step itself passed, as no probe bound is broken; the drop of 95 - 70 = 25 points is a
  // check of its own, and fails the run through "reasons".
  EXPECT_EQ(regressed["steps"], nlohmann::json::parse(R"([{"name": "pod-delete",
    "probeSuccessPercentage": 70, "passed": true, "baseline": 95, "drop": 25}])"));
  EXPECT_EQ(regressed["passed"], false);
  EXPECT_EQ(regressed["reasons"],
            nlohmann::json::parse(R"(["probe pod-delete succeeded 70%, 25 points below its )"
                                  R"(baseline of 95% (median of the last 5 passing runs), more )"
                                  R"(than the 10 allowed"])"));
  EXPECT_EQ(regressed["warnings"], nlohmann::json::array());
  EXPECT_EQ(regressed["baselineNote"], nullptr);

  // The same drop of 25 told as a warning, so the run passes. The score falls from 90 to 88, 2
  // points and within the 10 allowed, so there is one warning and not two.
  auto warned = nlohmann::json::parse(
      JsonReport(Alone(testutil::Compared(70, testutil::BaselineOf(5, 95, 90), 10, true, 88))));
  EXPECT_EQ(warned["passed"], true);
  EXPECT_EQ(warned["reasons"], nlohmann::json::array());
  EXPECT_EQ(warned["warnings"].size(), 1u);
  EXPECT_EQ(warned["baseline"]["resiliencyScore"], 90);
  EXPECT_EQ(warned["resiliencyScoreDrop"], 2);

  auto early =
      nlohmann::json::parse(JsonReport(Alone(testutil::Compared(70, testutil::BaselineOf(2, 95)))));
  // With 2 runs of the 3 needed "resiliencyScore" is left out, not null, and a fall from 95 to 70
  // is not held against the run.
  EXPECT_EQ(early["baseline"], nlohmann::json::parse(R"({"runs": 2, "needed": 3})"));
  EXPECT_EQ(early["baselineNote"], "no baseline yet: 2 of 3 passing runs");
  EXPECT_EQ(early["steps"][0]["baseline"], nullptr);
  EXPECT_EQ(early["passed"], true);

  // Without a bound on the drop the members are absent, not null, so the report keeps its plain
  // form.
  auto without = nlohmann::json::parse(JsonReport(Alone(Passing("demo-complete", "n-1"))));
  EXPECT_FALSE(without.contains("baseline"));
  EXPECT_FALSE(without["steps"][0].contains("drop"));
}

// The run's own wait: the phases seen, each once with its seconds from the run's own start, the
// start in UTC and the wait to the end; null for a run never sent.
TEST(JsonReportTest, TheRunsOwnWaitAndItsTimeline) {
  RunRecord run = Judged({.phase = "Completed"}, {});
  run.outcome.own_start = std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));
  run.outcome.own_wait = std::chrono::milliseconds(12345);
  run.outcome.timeline = {{"Running", std::chrono::milliseconds(0)},
                          {"Completed", std::chrono::milliseconds(10500)}};
  // Parsed as ordered_json, whose comparison also looks at the order of the members.
  const auto doc = nlohmann::ordered_json::parse(JsonReport(Alone(run)));
  EXPECT_EQ(doc["timeline"], nlohmann::ordered_json::parse(
                                 R"([{"phase": "Running", "seconds": 0},
                                     {"phase": "Completed", "seconds": 10.5}])"));
  EXPECT_EQ(doc["startedAt"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(doc["waitedSeconds"], 12.345);
}

TEST(SuiteJsonTest, ARunsArrayWithEachStatus) {
  const std::string text = JsonReport(MixedSuite());
  // Compared as text to fix the order of the members, the indent of two blanks and the whole
  // number 20 written without a fraction.
  EXPECT_TRUE(
      text.starts_with("{\n  \"passed\": false,\n  \"status\": \"failed\",\n  \"startedAt\": "
                       "\"2026-01-02T03:04:05Z\",\n  \"waitedSeconds\": 20,\n  \"runs\": ["))
      << text;
  auto doc = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(doc.size(), 5u);
  ASSERT_EQ(doc["runs"].size(), 5u);
  const char* statuses[] = {"passed", "failed", "error", "skipped", "passed"};
  for (size_t i = 0; i < 5; ++i) {
    const auto& run = doc["runs"][i];
    std::vector<std::string> keys;
    for (const auto& [key, value] : run.items()) keys.push_back(key);
    // "status" must come right after "passed", and no comparison members may show, as these runs
    // have no bound on the drop.
    EXPECT_EQ(keys, (std::vector<std::string>{"notifyID", "workflowID", "phase", "resiliencyScore",
                                              "passed", "status", "steps", "reasons", "timeline",
                                              "startedAt", "waitedSeconds", "error"}))
        << i;
    EXPECT_EQ(run["status"], statuses[i]) << i;
    // A run in error and a skipped run both count as not passed, just like a failed one.
    EXPECT_EQ(run["passed"], std::string(statuses[i]) == "passed") << i;
    // Apart from its status, each element is the run's own report.
    auto own = nlohmann::ordered_json::parse(JsonReport(Alone(MixedSuite().runs[i])));
    auto element = run;
    element.erase("status");
    EXPECT_EQ(element, own) << i;
  }
  EXPECT_EQ(doc["runs"][2]["error"], "the service started no run: no such workflow");
  // A skipped run is not an error, so it leaves "error" null; its "status" is what tells it apart.
  EXPECT_EQ(doc["runs"][3]["error"], nullptr);
  EXPECT_EQ(doc["runs"][1]["reasons"].size(), 2u);

  // How the statuses of the runs add up: a failure outweighs an error wherever it stands, and an
  // error outweighs passed and skipped runs.
  struct Case {
    SuiteReport suite;
    bool passed;
    std::string status;
  } cases[] = {
      {Suite({Passing("a", "1"), Passing("b", "2")}), true, "passed"},
      {Suite({Passing("a", "1"), Errored("b", "x"), Skipped("c", "3")}), false, "error"},
      {Suite({Errored("b", "x"), Failing("a", "1")}), false, "failed"},
  };
  for (const Case& c : cases) {
    auto top = nlohmann::json::parse(JsonReport(c.suite));
    EXPECT_EQ(top["passed"], c.passed) << c.status;
    EXPECT_EQ(top["status"], c.status);
  }
}

// Bytes that are not UTF-8 come back as U+FFFD, and JsonReport and ToValidUtf8 must agree on how
// many of them a bad sequence gives. The values must not be empty, since an empty notifyID is
// written as null.
TEST(SuiteJsonTest, HostileValuesReadBackAsGiven) {
  for (const std::string& hostile : kHostileValues) {
    RunRecord failing = Failing(hostile, hostile);
    // Set after Failing has built the record, so only the phase changes and the verdict stays as
    // it was judged.
    failing.outcome.run->phase = hostile;
    auto doc = nlohmann::json::parse(JsonReport(Suite({failing, Errored(hostile, hostile)})));
    const std::string valid = text::ToValidUtf8(hostile);
    EXPECT_EQ(doc["runs"][0]["workflowID"], valid);
    EXPECT_EQ(doc["runs"][0]["notifyID"], valid);
    EXPECT_EQ(doc["runs"][0]["phase"], valid);
    EXPECT_EQ(doc["runs"][1]["error"], valid);
  }
}

}  // namespace
}  // namespace qel::gate
