// The reports, read back the way their readers read them: XML with an XML parser, JSON with a JSON
// parser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <regex>

#include "gate/report/json.h"
#include "gate/report/junit.h"
#include "gate/report/reports.h"
#include "gate/report/summary.h"
#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

using std::chrono::milliseconds;

// A step name with everything that could break a report: markup, quotes, non-ASCII, a control
// character.
const std::string kHostile = "<b>&amp; \"q\" 'a' caf\xC3\xA9 \x01|end";
const std::string kHostileShown = "<b>&amp; \"q\" 'a' caf\xC3\xA9 \xEF\xBF\xBD|end";

Report Judged(RunState run, Bounds bounds, std::optional<std::chrono::seconds> timed_out = {}) {
  Report r{.workflow_id = "demo-probe-failure", .bounds = bounds};
  r.outcome.notify_id = "n-1";
  r.outcome.verdict = Judge(run, bounds, timed_out);
  r.outcome.status =
      r.outcome.verdict->passed ? Outcome::Status::kPassed : Outcome::Status::kFailed;
  r.outcome.run = std::move(run);
  r.outcome.started = std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));
  r.outcome.elapsed = milliseconds(12345);
  return r;
}

Report Failing() {
  return Judged({.phase = "Completed_With_Probe_Failure",
                 .resiliency_score = 75,
                 .steps = {{.name = "pod-delete", .probe = 100, .seconds = 2},
                           {.name = kHostile, .probe = 50}},
                 .seconds = 9},
                {.min_probe = 90, .min_score = 80});
}

Report Errored(std::string error) {
  Report r{.workflow_id = "demo-complete"};
  r.outcome.error = std::move(error);
  return r;
}

// Bytes XML 1.0 cannot hold, raw or as character references.
bool FitForXml(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  static const std::regex reference("&#(x?)([0-9a-fA-F]+);");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), reference);
       it != std::sregex_iterator(); ++it) {
    long code = std::stol((*it)[2], nullptr, (*it)[1].length() ? 16 : 10);
    if (code < 0x20 && code != 9 && code != 10 && code != 13) return false;
  }
  return text.find("\xEF\xBF\xBE") == std::string::npos &&
         text.find("\xEF\xBF\xBF") == std::string::npos;
}

pugi::xml_document Parse(const std::string& xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_string(xml.c_str());
  EXPECT_TRUE(parsed) << parsed.description() << "\n" << xml;
  EXPECT_TRUE(FitForXml(xml)) << xml;
  return doc;
}

TEST(JunitReportTest, FailedRunReadsBack) {
  std::string xml = JunitReport(Failing());
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << xml;
  pugi::xml_document doc = Parse(xml);
  pugi::xml_node suites = doc.child("testsuites");
  EXPECT_STREQ(suites.attribute("name").value(), "qel-gate");
  EXPECT_STREQ(suites.attribute("tests").value(), "4");
  EXPECT_STREQ(suites.attribute("failures").value(), "3");
  EXPECT_STREQ(suites.attribute("errors").value(), "0");
  EXPECT_STREQ(suites.attribute("time").value(), "12.345");
  pugi::xml_node suite = suites.child("testsuite");
  EXPECT_STREQ(suite.attribute("name").value(), "demo-probe-failure");
  EXPECT_STREQ(suite.attribute("tests").value(), "4");
  EXPECT_STREQ(suite.attribute("failures").value(), "3");
  EXPECT_STREQ(suite.attribute("errors").value(), "0");
  EXPECT_STREQ(suite.attribute("skipped").value(), "0");
  EXPECT_STREQ(suite.attribute("time").value(), "12.345");
  EXPECT_STREQ(suite.attribute("timestamp").value(), "2026-01-02T03:04:05");
  pugi::xml_node properties = suite.child("properties");
  EXPECT_STREQ(
      properties.find_child_by_attribute("property", "name", "notifyID").attribute("value").value(),
      "n-1");
  EXPECT_STREQ(properties.find_child_by_attribute("property", "name", "resiliencyScore")
                   .attribute("value")
                   .value(),
               "75");

  struct Want {
    std::string name, time, failure_type, message;
  } want[] = {
      {"phase", "9.000", "phase",
       "the run ended in phase Completed_With_Probe_Failure, expected Completed"},
      {"probe: pod-delete", "2.000", "", ""},
      {"probe: " + kHostileShown, "0.000", "probe",
       "probe " + kHostileShown + " succeeded 50%, below the bound of 90%"},
      {"resiliency score", "0.000", "score", "the resiliency score 75% is below the bound of 80%"},
  };
  size_t i = 0;
  for (pugi::xml_node c : suite.children("testcase")) {
    ASSERT_LT(i, std::size(want));
    EXPECT_EQ(c.attribute("name").value(), want[i].name);
    EXPECT_STREQ(c.attribute("classname").value(), "qel-gate.demo-probe-failure");
    EXPECT_EQ(c.attribute("time").value(), want[i].time) << want[i].name;
    pugi::xml_node failure = c.child("failure");
    EXPECT_EQ(failure.attribute("type").value(), want[i].failure_type) << want[i].name;
    EXPECT_EQ(failure.attribute("message").value(), want[i].message) << want[i].name;
    EXPECT_EQ(failure.text().get(), want[i].message) << want[i].name;
    ++i;
  }
  EXPECT_EQ(i, std::size(want));
}

TEST(JunitReportTest, TimeoutSkipsTheSteps) {
  pugi::xml_document doc = Parse(JunitReport(Judged({.phase = "Running", .steps = {{.name = "a"}}},
                                                    {.min_probe = 1}, std::chrono::seconds(30))));
  pugi::xml_node suite = doc.child("testsuites").child("testsuite");
  EXPECT_STREQ(suite.attribute("failures").value(), "1");
  EXPECT_STREQ(suite.attribute("skipped").value(), "1");
  pugi::xml_node phase = suite.find_child_by_attribute("testcase", "name", "phase");
  EXPECT_STREQ(phase.child("failure").attribute("type").value(), "timeout");
  pugi::xml_node step = suite.find_child_by_attribute("testcase", "name", "probe: a");
  EXPECT_STREQ(step.child("skipped").attribute("message").value(), "the run did not end");
}

TEST(JunitReportTest, ErrorIsOneCase) {
  pugi::xml_document doc =
      Parse(JunitReport(Errored("curl: (6) Could not resolve host: h\xFF\x02")));
  pugi::xml_node suites = doc.child("testsuites");
  EXPECT_STREQ(suites.attribute("tests").value(), "1");
  EXPECT_STREQ(suites.attribute("errors").value(), "1");
  EXPECT_STREQ(suites.attribute("failures").value(), "0");
  pugi::xml_node suite = suites.child("testsuite");
  EXPECT_STREQ(suite.attribute("name").value(), "demo-complete");
  pugi::xml_node c = suite.child("testcase");
  EXPECT_STREQ(c.attribute("name").value(), "qel-gate");
  EXPECT_TRUE(c.next_sibling("testcase").empty());
  EXPECT_STREQ(c.child("error").attribute("message").value(),
               "curl: (6) Could not resolve host: h\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JunitReportTest, SuiteNameFollowsTheRunGiven) {
  Report r = Errored("x");
  r.following = true;
  r.outcome.notify_id = "n-5";
  EXPECT_EQ(SuiteName(r), "n-5");
  r.following = false;
  r.workflow_id = "";
  EXPECT_EQ(SuiteName(r), "qel-gate");
}

TEST(XmlTextTest, ReplacesWhatXmlCannotHold) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain <&> \"'", "plain <&> \"'"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"\x1B[31m", "\xEF\xBF\xBD[31m"},
      {"del\x7F c1\xC2\x85", "del\x7F c1\xC2\x85"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"bad \xC3 \xED\xA0\x80 end", "bad \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlText(c.in), c.out);
}

TEST(JsonReportTest, Members) {
  const std::string text = JsonReport(Failing());
  EXPECT_NE(text.find("\"resiliencyScore\": 75,"), std::string::npos) << text;  // not 75.0
  auto failing = nlohmann::json::parse(text);
  EXPECT_EQ(failing, nlohmann::json::parse(R"({
    "notifyID": "n-1", "workflowID": "demo-probe-failure",
    "phase": "Completed_With_Probe_Failure", "resiliencyScore": 75, "passed": false,
    "steps": [{"name": "pod-delete", "probeSuccessPercentage": 100, "passed": true},
              {"name": ")" + nlohmann::json(kHostile).dump().substr(1, std::string::npos) +
                                           R"(, "probeSuccessPercentage": 50, "passed": false}],
    "reasons": [
      "the run ended in phase Completed_With_Probe_Failure, expected Completed",
      )" +
                                           nlohmann::json("probe " + kHostileShown +
                                                          " succeeded 50%, below the bound of 90%")
                                               .dump() +
                                           R"(,
      "the resiliency score 75% is below the bound of 80%"],
    "error": null})"));

  auto errored = nlohmann::json::parse(JsonReport(Errored("no API key")));
  EXPECT_EQ(errored, nlohmann::json::parse(R"({"notifyID": null, "workflowID": "demo-complete",
    "phase": null, "resiliencyScore": null, "passed": false, "steps": [], "reasons": [],
    "error": "no API key"})"));

  auto timed_out = nlohmann::json::parse(JsonReport(
      Judged({.phase = "Running", .steps = {{.name = "a"}}}, {}, std::chrono::seconds(9))));
  EXPECT_EQ(timed_out["steps"][0]["passed"], nullptr);
  EXPECT_EQ(timed_out["steps"][0]["probeSuccessPercentage"], nullptr);
}

TEST(SummaryReportTest, HeadingTableAndReasons) {
  EXPECT_EQ(
      SummaryReport(Failing()),
      "### qel-gate: FAILED, phase Completed\\_With\\_Probe\\_Failure, run n-1\n\n"
      "The run of workflow demo-probe-failure ended; qel-gate waited 12s.\n\n"
      "| step | probe success | bound | result |\n"
      "| --- | --- | --- | --- |\n"
      "| pod-delete | 100% | 90% | passed |\n"
      "| &lt;b&gt;&amp;amp; \"q\" 'a' caf\xC3\xA9 \xEF\xBF\xBD\\|end | 50% | 90% | **failed** |\n"
      "\n"
      "Resiliency score: 75% (bound 80%): **failed**\n"
      "\n"
      "- the run ended in phase Completed\\_With\\_Probe\\_Failure, expected Completed\n"
      "- probe &lt;b&gt;&amp;amp; \"q\" 'a' caf\xC3\xA9 \xEF\xBF\xBD\\|end succeeded 50%, below "
      "the bound of 90%\n"
      "- the resiliency score 75% is below the bound of 80%\n"
      "\n");
  EXPECT_EQ(SummaryReport(Errored("no API key")),
            "### qel-gate: ERROR\n\nqel-gate could not judge the run: no API key\n\n");
}

class ReportFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-gate-reports-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }
  std::optional<testutil::TempDir> dir_;
};

TEST_F(ReportFilesTest, WriteReportsWritesEachAndNamesTheFirstFailure) {
  ReportPaths paths{.junit = dir_->Join("r.xml"),
                    .json = dir_->Join("r.json"),
                    .summary = dir_->Join("s.md"),
                    .step_summary = dir_->Join("step.md")};
  ASSERT_FALSE(WriteReports(paths, Failing()));
  EXPECT_EQ(testutil::ReadFile(paths.junit).value_or(""), JunitReport(Failing()));
  EXPECT_EQ(testutil::ReadFile(paths.json).value_or(""), JsonReport(Failing()));
  EXPECT_EQ(testutil::ReadFile(paths.summary).value_or(""), SummaryReport(Failing()));
  EXPECT_EQ(testutil::ReadFile(paths.step_summary).value_or(""), SummaryReport(Failing()));

  paths.json = dir_->Join("no/such/r.json");
  Error e = WriteReports(paths, Errored("x"));
  EXPECT_EQ(e.text(),
            "cannot write the report: open " + paths.json + ": no such file or directory");
  EXPECT_EQ(testutil::ReadFile(paths.junit).value_or(""), JunitReport(Errored("x")));  // the others are written
  EXPECT_EQ(testutil::ReadFile(paths.step_summary).value_or(""),
            SummaryReport(Failing()) + SummaryReport(Errored("x")));
}

}  // namespace
}  // namespace qel::gate
