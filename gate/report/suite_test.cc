// The reports of a suite of runs, read back the way their readers read them: XML with an XML
// parser (and a JUnit reader this project did not write), JSON with a JSON parser, Markdown and
// dotenv line by line.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "gate/format.h"
#include "gate/report/dotenv.h"
#include "gate/report/json.h"
#include "gate/report/junit.h"
#include "gate/report/reports.h"
#include "gate/report/summary.h"
#include "pkg/text/utf8.h"
#include "testing/files.h"
#include "testing/subprocess.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

using std::chrono::milliseconds;
using Status = Outcome::Status;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD
// Counted from the Unix epoch this is 2026-01-02T03:04:05 UTC, which the JUnit test expects as a
// suite's timestamp.
const auto kStart = std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));

// Builds a report through Judge itself, so the status follows from the run and its bounds and
// cannot disagree with the verdict. The elapsed 12345 ms reappear below as "12.345" in JUnit and
// as "12s" in the summary.
Report Judged(std::string workflow, std::string notify, RunState run, Bounds bounds = {}) {
  Report r{.workflow_id = std::move(workflow), .bounds = bounds};
  r.outcome.notify_id = std::move(notify);
  r.outcome.verdict = Judge(run, bounds);
  r.outcome.status = r.outcome.verdict->passed ? Status::kPassed : Status::kFailed;
  // The move comes after the judging, which still needs the phase and the steps of `run`.
  r.outcome.run = std::move(run);
  r.outcome.started = kStart;
  r.outcome.elapsed = milliseconds(12345);
  return r;
}

// One step at 100 against a bound of 90, in the phase the default bounds expect. In JUnit this
// makes two test cases, one for the run and one for its step.
Report Passing(std::string workflow, std::string notify) {
  return Judged(std::move(workflow), std::move(notify),
                {.phase = "Completed",
                 .resiliency_score = 100,
                 .steps = {{.name = "pod-delete", .probe = 100}}},
                {.min_probe = 90});
}

// Fails for two reasons: the phase is not Completed, and cpu-hog's 40 is below 90, while
// pod-delete passes. The counts of failures and reasons in the tests below rest on this pair.
Report Failing(std::string workflow, std::string notify) {
  return Judged(std::move(workflow), std::move(notify),
                {.phase = "Completed_With_Probe_Failure",
                 .resiliency_score = 50,
                 .steps = {{.name = "pod-delete", .probe = 100}, {.name = "cpu-hog", .probe = 40}}},
                {.min_probe = 90});
}

// Has no run, no verdict and no notify id. The status keeps its default, which the tests below
// read as an error.
Report Errored(std::string workflow, std::string error) {
  Report r{.workflow_id = std::move(workflow)};
  r.outcome.error = std::move(error);
  return r;
}

// Has a run with a phase but no verdict, since the run is not judged; that is why the status is
// set by hand.
Report Skipped(std::string workflow, std::string notify) {
  Report r{.workflow_id = std::move(workflow)};
  r.outcome.status = Status::kSkipped;
  r.outcome.notify_id = std::move(notify);
  r.outcome.run = RunState{.phase = "Running"};
  return r;
}

// Without a workflow name the lists fall back on the notify id: Followed(Failing("", "n-7")) is
// listed as n-7.
Report Followed(Report r) {
  r.following = true;
  r.workflow_id.clear();
  return r;
}

// The 20 seconds differ from the 12.345 of each judged run, so a report that takes its time from
// the wrong place is noticed.
SuiteReport Suite(std::vector<Report> runs) {
  return {.runs = std::move(runs), .started = kStart, .elapsed = milliseconds(20000)};
}

// A suite with one run of each kind, and a workflow given twice.
SuiteReport Mixed() {
  // Tests address these by position: 1 fails, 2 has an error, 3 is skipped, and 4 repeats the
  // workflow of 0 under another notify id. A change of order changes the expected texts of the
  // JUnit, JSON, summary and dotenv tests.
  return Suite({Passing("demo-complete", "n-1"), Failing("demo-probe-failure", "n-2"),
                Errored("demo-error", "the service started no run: no such workflow"),
                Skipped("demo-never-ends", "n-4"), Passing("demo-complete", "n-5")});
}

// Outside values that would break out of one report or another: a CI command, a table cell,
// markup, a quote, a line, a list item, the encoding.
const std::vector<std::string> kHostile = {
    "::error::x", "##[add-mask]y", "a\nb",      "a|b",      "<b>x</b>", "a&amp;b",
    "say \"hi\"", "two words",     "tab\there", "\xFF\xFE", "cr\rhere", "</summary>",
    "</details>", "# heading",     "- item",    "`code`",   "*bold*",   "[link](x)",
};

// Splits at each newline and drops it. A newline at the very end adds no empty line, but one in
// the middle counts: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    // A last line without a newline is still taken; `at` then becomes size + 1, which ends the
    // loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// Counts matches that do not overlap, as the search moves on by the length of `what`: "aa" is
// found twice in "aaaa". `what` must not be empty, or the search would stay in place.
size_t Occurrences(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Pins the order of weight: one failed run makes the suite failed even beside an error, an error
// outweighs a pass, and a suite without runs is an error.
TEST(SuiteReportTest, StatusValuesAndLists) {
  struct Case {
    std::string name;
    SuiteReport suite;
    Status status;
    std::string runs, failed_runs, notify_ids;
  } cases[] = {
      {"all passed", Suite({Passing("a", "n-1"), Passing("a", "n-2")}), Status::kPassed, "a a", "",
       "n-1 n-2"},
      {"one failed beside an error", Mixed(), Status::kFailed,
       "demo-complete demo-probe-failure demo-error demo-never-ends demo-complete",
       "demo-probe-failure demo-error", "n-1 n-2 n-4 n-5"},
      {"an error beside a pass", Suite({Passing("a", "n-1"), Errored("b", "x")}), Status::kError,
       "a b", "b", "n-1"},
      {"followed runs go by their notify id",
       Suite({Followed(Failing("", "n-7")), Passing("a", "")}), Status::kFailed, "n-7 a", "n-7",
       "n-7"},
      {"no runs", Suite({}), Status::kError, "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SuiteStatus(c.suite), c.status) << c.name;
    const RunLists lists = ListsOf(c.suite);
    EXPECT_EQ(RunList(lists.runs), c.runs) << c.name;
    // Errored runs are listed among the failed ones and skipped runs are not: Mixed gives
    // demo-probe-failure and demo-error.
    EXPECT_EQ(RunList(lists.failed_runs), c.failed_runs) << c.name;
    // A run without a notify id is left out, so the five runs of Mixed give four ids.
    EXPECT_EQ(RunList(lists.notify_ids), c.notify_ids) << c.name;
    const RunValues v = ValuesOf(c.suite);
    // These four describe a single run, so for none or several they are empty; joining them checks
    // the four at once.
    EXPECT_EQ(v.notify_id + v.workflow_id + v.phase + v.resiliency_score, "") << c.name;
    EXPECT_EQ(v.status, StatusWord(c.status)) << c.name;
    EXPECT_EQ(v.passed, c.status == Status::kPassed ? "true" : "false") << c.name;

    // A report that could not be written turns the suite into an error whatever its runs did, so
    // even the case where all passed must now say "false".
    SuiteReport unwritten = c.suite;
    unwritten.write_failed = true;
    EXPECT_EQ(SuiteStatus(unwritten), Status::kError) << c.name;
    EXPECT_EQ(ValuesOf(unwritten).passed, "false") << c.name;
  }
}

// The counterpart of the test above: with exactly one run, ValuesOf fills in the values that it
// leaves empty for several, and the suite's times are the run's.
TEST(SuiteReportTest, OneRunIsThatRunWhenWrittenAndAnErrorWhenNot) {
  Report failing = Failing("w", "n-1");
  SuiteReport suite = OneRun(failing);
  EXPECT_EQ(suite.elapsed, failing.outcome.elapsed);
  EXPECT_EQ(suite.started, failing.outcome.started);
  const RunValues v = ValuesOf(suite);
  EXPECT_EQ(v.notify_id, "n-1");
  EXPECT_EQ(v.phase, "Completed_With_Probe_Failure");
  EXPECT_EQ(v.status, "failed");
  // Changes `passed` and `status` alone; a reader can still find the run by its id.
  suite.write_failed = true;
  const RunValues told = ValuesOf(suite);
  EXPECT_EQ(told.notify_id, "n-1");  // the run's own values stay
  EXPECT_EQ(told.phase, "Completed_With_Probe_Failure");
  EXPECT_EQ(told.passed, "false");
  EXPECT_EQ(told.status, "error");
}

// The list is joined with spaces, so a blank or line end inside an item would split it in two.
// Each such byte becomes one U+FFFD, hence two of them for "\r\n", and empty items vanish without
// leaving a double space.
TEST(RunListTest, EveryItemOneWordOnOneLine) {
  using Items = std::vector<std::string>;
  // `max_bytes` cuts at whole items. With 8, "aaa bbb" takes 7 bytes and " ccc" would make 11, so
  // the list ends there. The first item that does not fit ends the list: "c" is not taken after
  // the long one, though "aaa c" is just 5 bytes.
  struct Case {
    std::string name;
    Items items;
    size_t max_bytes;
    std::string list;
  } cases[] = {
      {"plain", {"a", "b-1", "c_2"}, std::string::npos, "a b-1 c_2"},
      {"empty items are left out", {"", "a", "", "b", ""}, std::string::npos, "a b"},
      {"blanks",
       {"two words", "tab\there", " lead", "trail "},
       std::string::npos,
       "two" + R + "words tab" + R + "here " + R + "lead trail" + R},
      {"line ends", {"a\nb", "c\r\nd"}, std::string::npos, "a" + R + "b c" + R + R + "d"},
      {"invalid UTF-8",
       {"\xFF", "caf\xC3\xA9", "\xC3"},
       std::string::npos,
       R + " caf\xC3\xA9 " + R},
      {"other text stays",
       {"::error::x", "##[y]", "$(rm)", "a|b"},
       std::string::npos,
       "::error::x ##[y] $(rm) a|b"},
      {"cut at an item", {"aaa", "bbb", "ccc"}, 8, "aaa bbb"},
      {"cut before a long item", {"aaa", "bbbbbbbbbb", "c"}, 8, "aaa"},
      {"exactly full", {"aaa", "bbb"}, 7, "aaa bbb"},
      {"an item longer than the list", {"aaaaaaaaa", "b"}, 8, ""},
      {"a blank counts as its replacement", {"a b", "c"}, 6, "a" + R + "b"},
  };
  // In the last case the replacement has 3 bytes, so "a b" takes 5 and " c" would make 7, past the
  // limit of 6; counted before replacement, "a b c" would have fitted.
  for (const Case& c : cases) {
    const std::string list = RunList(c.items, c.max_bytes);
    EXPECT_EQ(list, c.list) << c.name;
    // Says nothing for the cases with npos, the largest size_t; it matters for those with a real
    // limit.
    EXPECT_LE(list.size(), c.max_bytes) << c.name;
  }
}

// With one run, every report of the suite is that run's report, byte for byte, whatever the
// suite's own times.
TEST(SuiteReportTest, OneRunWritesThatRunsReports) {
  Report timed_out =
      Judged("w", "n", {.phase = "Running", .steps = {{.name = "a"}}}, {.min_probe = 1});
  // Judged calls Judge without a time, so the verdict is made again with 30 seconds given.
  timed_out.outcome.verdict =
      Judge(*timed_out.outcome.run, timed_out.bounds, std::chrono::seconds(30));
  // Judged took the status from the verdict just replaced, so it is set anew.
  timed_out.outcome.status = Status::kFailed;
  const Report runs[] = {Passing("demo-complete", "n-1"), Failing("demo-probe-failure", "n-2"),
                         Errored("demo-error", "no API key"), Followed(Passing("", "n-3")),
                         timed_out};
  for (const Report& run : runs) {
    // OneRun takes the times from the run; they are overwritten right after, so that a writer
    // using them would show a difference.
    SuiteReport suite = OneRun(run);
    suite.elapsed = std::chrono::hours(1);
    suite.started = {};
    const std::string name = SuiteName(run);
    EXPECT_EQ(JunitReport(suite), JunitReport(run)) << name;
    EXPECT_EQ(JsonReport(suite), JsonReport(run)) << name;
    EXPECT_EQ(SummaryReport(suite), SummaryReport(run)) << name;
    // Compared with the default phrase and with a given one, since the suite and the single run
    // are passed through separate overloads.
    EXPECT_EQ(SummaryReport(suite, "the JSON report"), SummaryReport(run, "the JSON report"))
        << name;
    EXPECT_EQ(DotenvReport(suite), DotenvReport(run)) << name;
  }
}

// Uses EXPECT because GoogleTest's fatal checks need a function that returns void. After bad XML
// the caller goes on with whatever was parsed, and the failure message holds the whole text.
pugi::xml_document Parse(const std::string& xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_string(xml.c_str());
  EXPECT_TRUE(parsed) << parsed.description() << "\n" << xml;
  return doc;
}

TEST(SuiteJunitTest, OneTestsuitePerRunUnderTheTotals) {
  pugi::xml_document doc = Parse(JunitReport(Mixed()));
  pugi::xml_node suites = doc.child("testsuites");
  EXPECT_STREQ(suites.attribute("name").value(), "qel-gate");
  // The total is 2 + 3 + 1 + 1 + 2: a judged run counts itself and each of its steps, while an
  // errored or skipped run has a single case.
  EXPECT_STREQ(suites.attribute("tests").value(), "9");
  // Both come from demo-probe-failure: the run's own case, for its phase, and cpu-hog's.
  EXPECT_STREQ(suites.attribute("failures").value(), "2");
  EXPECT_STREQ(suites.attribute("errors").value(), "1");
  EXPECT_STREQ(suites.attribute("skipped").value(), "1");
  // The suite's own 20 seconds, not the sum of the runs' times.
  EXPECT_STREQ(suites.attribute("time").value(), "20.000");

  // One row per testsuite element, in the order of the runs. The second demo-complete gets " #2",
  // as names must differ within the file.
  struct Want {
    std::string name;
    std::string tests, failures, errors, skipped;
    std::string notify;  // the notifyID property, when there is one
  } want[] = {
      {"demo-complete", "2", "0", "0", "0", "n-1"},
      {"demo-probe-failure", "3", "2", "0", "0", "n-2"},
      {"demo-error", "1", "0", "1", "0", ""},
      {"demo-never-ends", "1", "0", "0", "1", "n-4"},
      {"demo-complete #2", "2", "0", "0", "0", "n-5"},
  };
  size_t i = 0;
  for (pugi::xml_node suite : suites.children("testsuite")) {
    // Fatal, because the next line would read past the end of `want` if the file held more suites
    // than expected. The check after the loop catches too few.
    ASSERT_LT(i, std::size(want));
    const Want& w = want[i++];
    EXPECT_EQ(suite.attribute("name").value(), w.name);
    EXPECT_EQ(suite.attribute("tests").value(), w.tests) << w.name;
    EXPECT_EQ(suite.attribute("failures").value(), w.failures) << w.name;
    EXPECT_EQ(suite.attribute("errors").value(), w.errors) << w.name;
    EXPECT_EQ(suite.attribute("skipped").value(), w.skipped) << w.name;
    // pugixml answers a missing child or attribute with an empty one whose value is "", so the
    // chain is valid for demo-error too, which has no notifyID property, and gives the "" in its
    // row.
    EXPECT_EQ(suite.child("properties")
                  .find_child_by_attribute("property", "name", "notifyID")
                  .attribute("value")
                  .value(),
              w.notify)
        << w.name;
    for (pugi::xml_node c : suite.children("testcase")) {
      // The class name carries the numbered name of the suite, which keeps apart the pod-delete
      // cases of the two demo-complete runs.
      EXPECT_EQ(c.attribute("classname").value(), "qel-gate." + w.name);
    }
  }
  EXPECT_EQ(i, std::size(want));

  pugi::xml_node skipped =
      suites.find_child_by_attribute("testsuite", "name", "demo-never-ends").child("testcase");
  EXPECT_STREQ(skipped.attribute("name").value(), "qel-gate");
  EXPECT_EQ(skipped.child("skipped").attribute("message").value(), std::string(kSkippedReason));
  // The skipped run has a phase but no steps, so its one case stands for the whole run.
  EXPECT_TRUE(skipped.next_sibling("testcase").empty());
  pugi::xml_node error =
      suites.find_child_by_attribute("testsuite", "name", "demo-error").child("testcase");
  EXPECT_STREQ(error.child("error").attribute("message").value(),
               "the service started no run: no such workflow");
  pugi::xml_node failed = suites.find_child_by_attribute("testsuite", "name", "demo-probe-failure");
  // A single suite carries its run's 12.345 seconds, where the root above has the suite's 20.
  EXPECT_STREQ(failed.attribute("time").value(), "12.345");
  EXPECT_STREQ(failed.attribute("timestamp").value(), "2026-01-02T03:04:05");
}

TEST(SuiteJunitTest, HostileNamesStayUniqueAndTheFileParses) {
  for (const std::string& hostile : kHostile) {
    // The same name twice, and once more with another byte XML cannot hold in the same place.
    std::string other = hostile + "\x01";
    // The raw names `other` and `again` differ, but both end in a control character that XML 1.0
    // forbids, and their shown texts come out the same. The expected " #2" on the last one shows
    // that names are made unique after this conversion, not before.
    std::string again = hostile + "\x02";
    pugi::xml_document doc =
        Parse(JunitReport(Suite({Failing(hostile, hostile), Passing(hostile, "n"),
                                 Errored(other, hostile), Skipped(again, hostile)})));
    std::vector<std::string> names;
    std::set<std::string> classnames;
    for (pugi::xml_node suite : doc.child("testsuites").children("testsuite")) {
      names.push_back(suite.attribute("name").value());
      for (pugi::xml_node c : suite.children("testcase")) {
        classnames.insert(c.attribute("classname").value());
      }
    }
    const std::string shown = XmlText(hostile);
    EXPECT_EQ(names, (std::vector<std::string>{shown, shown + " #2", XmlText(other),
                                               XmlText(again) + " #2"}))
        << hostile;
    // One class name for each of the four runs: the cases within a run share theirs, and no two
    // runs do.
    EXPECT_EQ(classnames.size(), 4u) << hostile;
  }
}

// The JUnit file as python3-junitparser reads it.
class SuiteReaderTest : public ::testing::Test {
 protected:
  // Making the directory can fail, so it is done here and not in a constructor; after a fatal
  // failure in SetUp, GoogleTest does not run the test body.
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-gate-suite-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }
  // Empty until SetUp has moved the directory in, so it must not be used before that.
  std::optional<testutil::TempDir> dir_;
};

TEST_F(SuiteReaderTest, EverySuiteReadsBack) {
  const std::string path = dir_->Join("suite.xml");
  ASSERT_TRUE(testutil::WriteFile(path, JunitReport(Mixed())));
  // Needs python3 at this fixed path, and the script from the source tree that QEL_SOURCE_DIR
  // names. The script's output is parsed as JSON below.
  auto run = testutil::RunProgram(
      {"/usr/bin/python3", std::string(QEL_SOURCE_DIR) + "/testing/junit-read.py", path});
  ASSERT_TRUE(run) << run.error().text();
  // Separate from the check above: the program may start and still end with an error, and then its
  // error output says why.
  ASSERT_EQ(run->exit_code, 0) << run->err;
  auto doc = nlohmann::json::parse(run->out);
  ASSERT_EQ(doc["suites"].size(), 5u) << run->out;
  const char* names[] = {"demo-complete", "demo-probe-failure", "demo-error", "demo-never-ends",
                         "demo-complete #2"};
  for (size_t i = 0; i < 5; ++i) {
    const nlohmann::json& suite = doc["suites"][i];
    EXPECT_EQ(suite["name"], names[i]);
    for (const char* key : {"tests", "failures", "errors", "skipped"}) {
      // The script gives each number twice, on the suite and under "counted", and the two must
      // agree.
      EXPECT_EQ(suite[key], suite["counted"][key]) << names[i] << " " << key;
    }
    for (const auto& c : suite["cases"]) {
      EXPECT_EQ(c["classname"], std::string("qel-gate.") + names[i]);
    }
  }
  // Indexes follow the order of Mixed: 3 is the skipped run and 2 the errored one.
  EXPECT_EQ(doc["suites"][3]["cases"][0]["results"][0]["kind"], "skipped");
  EXPECT_EQ(doc["suites"][3]["cases"][0]["results"][0]["message"], std::string(kSkippedReason));
  EXPECT_EQ(doc["suites"][2]["cases"][0]["results"][0]["kind"], "error");
}

TEST(SuiteJsonTest, ARunsArrayWithEachStatus) {
  const std::string text = JsonReport(Mixed());
  // Compared as text, since parsing would lose the line breaks and indentation.
  EXPECT_TRUE(text.starts_with("{\n  \"passed\": false,\n  \"status\": \"failed\",\n  \"runs\": ["))
      << text;
  // ordered_json keeps the keys as they stand in the file, whereas plain json sorts them, so the
  // list of keys below checks their order as well.
  auto doc = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(doc.size(), 3u);
  ASSERT_EQ(doc["runs"].size(), 5u);
  const char* statuses[] = {"passed", "failed", "error", "skipped", "passed"};
  for (size_t i = 0; i < 5; ++i) {
    const auto& run = doc["runs"][i];
    std::vector<std::string> keys;
    for (const auto& [key, value] : run.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"notifyID", "workflowID", "phase", "resiliencyScore",
                                              "passed", "status", "steps", "reasons", "error"}))
        << i;
    EXPECT_EQ(run["status"], statuses[i]) << i;
    // Only "passed" gives true; an errored or skipped run is not passed either.
    EXPECT_EQ(run["passed"], std::string(statuses[i]) == "passed") << i;
    // Apart from its status, each element is the run's own report.
    auto own = nlohmann::ordered_json::parse(JsonReport(Mixed().runs[i]));
    // Works on a copy, because "status" exists in the array's elements but not in the report of a
    // single run and must go before the two are compared.
    auto element = run;
    element.erase("status");
    EXPECT_EQ(element, own) << i;
  }
  EXPECT_EQ(doc["runs"][2]["error"], "the service started no run: no such workflow");
  // The key is there with a null value, not left out; the list of keys above holds for each of the
  // five runs.
  EXPECT_EQ(doc["runs"][3]["error"], nullptr);
  // One reason for the phase and one for cpu-hog's 40 against 90.
  EXPECT_EQ(doc["runs"][1]["reasons"].size(), 2u);

  // The same weights as in SuiteStatus: a skipped run does not soften an error, and a failure wins
  // even when the error comes first.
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

TEST(SuiteJsonTest, HostileValuesReadBackAsGiven) {
  for (const std::string& hostile : kHostile) {
    Report failing = Failing(hostile, hostile);
    // Changed after the judging, so the verdict stays as it was and only the reported phase is
    // hostile.
    failing.outcome.run->phase = hostile;
    auto doc = nlohmann::json::parse(JsonReport(Suite({failing, Errored(hostile, hostile)})));
    // JSON text must be valid UTF-8 and "\xFF\xFE" is not, so that value can come back only in its
    // repaired form.
    const std::string valid = text::ToValidUtf8(hostile);
    EXPECT_EQ(doc["runs"][0]["workflowID"], valid);
    EXPECT_EQ(doc["runs"][0]["notifyID"], valid);
    EXPECT_EQ(doc["runs"][0]["phase"], valid);
    EXPECT_EQ(doc["runs"][1]["error"], valid);
  }
}

TEST(SuiteSummaryTest, TableOfRunsThenEachSection) {
  // Passing runs are folded away while the failed, errored and skipped ones stay open. The table
  // shows both demo-complete runs under the plain name, but the second one's section is headed
  // "\#2", with the sign escaped for Markdown like the underscores of the phase.
  EXPECT_EQ(SummaryReport(Mixed(), "the JSON report"),
            "### qel-gate: FAILED, 5 runs: 2 passed, 1 failed, 1 error, 1 skipped\n"
            "\n"
            "| workflow | run | phase | resiliency score | verdict |\n"
            "| --- | --- | --- | --- | --- |\n"
            "| demo-complete | n-1 | Completed | 100% | passed |\n"
            "| demo-probe-failure | n-2 | Completed\\_With\\_Probe\\_Failure | 50% | **failed** |\n"
            "| demo-error |  |  |  | **error** |\n"
            "| demo-never-ends | n-4 | Running |  | not waited for |\n"
            "| demo-complete | n-5 | Completed | 100% | passed |\n"
            "\n"
            "<details><summary>\n"
            "\n"
            "#### demo-complete: PASSED, phase Completed, run n-1\n"
            "\n"
            "</summary>\n"
            "\n"
            "The run of workflow demo-complete ended; qel-gate waited 12s.\n"
            "\n"
            "| step | probe success | bound | result |\n"
            "| --- | --- | --- | --- |\n"
            "| pod-delete | 100% | 90% | passed |\n"
            "\n"
            "</details>\n"
            "\n"
            "#### demo-probe-failure: FAILED, phase Completed\\_With\\_Probe\\_Failure, run n-2\n"
            "\n"
            "The run of workflow demo-probe-failure ended; qel-gate waited 12s.\n"
            "\n"
            "| step | probe success | bound | result |\n"
            "| --- | --- | --- | --- |\n"
            "| pod-delete | 100% | 90% | passed |\n"
            "| cpu-hog | 40% | 90% | **failed** |\n"
            "\n"
            "- the run ended in phase Completed\\_With\\_Probe\\_Failure, expected Completed\n"
            "- probe cpu-hog succeeded 40%, below the bound of 90%\n"
            "\n"
            "#### demo-error: ERROR\n"
            "\n"
            "qel-gate could not judge the run: the service started no run: no such workflow\n"
            "\n"
            "#### demo-never-ends: SKIPPED, phase Running, run n-4\n"
            "\n"
            "qel-gate did not wait for this run to end: another run failed or could not be judged "
            "first (--fail-fast).\n"
            "\n"
            "<details><summary>\n"
            "\n"
            "#### demo-complete \\#2: PASSED, phase Completed, run n-5\n"
            "\n"
            "</summary>\n"
            "\n"
            "The run of workflow demo-complete ended; qel-gate waited 12s.\n"
            "\n"
            "| step | probe success | bound | result |\n"
            "| --- | --- | --- | --- |\n"
            "| pod-delete | 100% | 90% | passed |\n"
            "\n"
            "</details>\n"
            "\n");
  // Counts of zero are left out of the heading, so two passes give no "0 failed".
  EXPECT_TRUE(SummaryReport(Suite({Passing("a", "1"), Passing("b", "2")}))
                  .starts_with("### qel-gate: PASSED, 2 runs: 2 passed\n\n"));
  // "error" takes a plural, "2 errors" against "1 error" above, while passed and failed do not
  // change.
  EXPECT_TRUE(SummaryReport(Suite({Errored("a", "x"), Errored("b", "y"), Passing("c", "3")}))
                  .starts_with("### qel-gate: ERROR, 3 runs: 1 passed, 2 errors\n\n"));
}

// Whether `line` holds the Markdown table row of `cells` cells: a leading and a trailing '|'
// and one between each two cells, every other '|' escaped.
bool RowOf(const std::string& line, size_t cells) {
  size_t bars = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // Skips the character after a backslash, so "\|" is not counted; in "\\|" the backslash is the
    // one escaped and the bar counts.
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      ++bars;
    }
  }
  // Five cells need six bars; an unescaped one inside a cell would make seven.
  return line.starts_with("| ") && line.ends_with(" |") && bars == cells + 1;
}

TEST(SuiteSummaryTest, HostileValuesCannotBreakTheTableOrTheFold) {
  for (const std::string& hostile : kHostile) {
    Report passing = Passing(hostile, hostile);
    passing.outcome.run->phase = hostile;
    // Passing was judged with the phase Completed. To keep the run passing, and so folded, under a
    // hostile phase, that phase is made the expected one and the run is judged again.
    passing.bounds.expect_phases = {hostile};
    passing.outcome.verdict = Judge(*passing.outcome.run, passing.bounds);
    ASSERT_TRUE(passing.outcome.verdict->passed) << hostile;
    Report failing = Failing(hostile, hostile);
    failing.outcome.run->phase = hostile;
    const std::string text =
        SummaryReport(Suite({passing, failing, Errored(hostile, hostile), Skipped(hostile, "n")}));
    EXPECT_TRUE(text::IsValidUtf8(text)) << hostile;
    EXPECT_EQ(text.find('\r'), std::string::npos) << hostile;
    std::vector<std::string> lines = Lines(text);
    // The heading, an empty line, the table's header and rule, a row per run.
    ASSERT_GT(lines.size(), 8u);
    // Index 2 is the header, 3 the rule and 4 to 7 the four runs. A line break let through from a
    // name would split a row and shift the rest.
    for (size_t i = 2; i < 8; ++i) EXPECT_TRUE(RowOf(lines[i], 5)) << hostile << ": " << lines[i];
    EXPECT_EQ(lines[8], "") << hostile;
    // Only our own lines are HTML or headings: one fold, for the passing run.
    size_t headings = 0;
    for (const std::string& line : lines) {
      // The hostile values include "# heading", which would raise the count if it ever began a
      // line.
      if (line.starts_with("#")) ++headings;
      if (line.starts_with("<") || line.starts_with("</")) {
        // The list holds "</summary>" and "</details>" as values too; the three counts below catch
        // a copy of either that stands alone on a line and so passes here.
        EXPECT_TRUE(line == "<details><summary>" || line == "</summary>" || line == "</details>")
            << hostile << ": " << line;
      }
      EXPECT_EQ(line.find("<b>"), std::string::npos) << hostile;
    }
    EXPECT_EQ(headings, 5u) << hostile << "\n" << text;  // the suite's, and each run's
    EXPECT_EQ(Occurrences(text, "<details><summary>\n\n"), 1u) << hostile;
    EXPECT_EQ(Occurrences(text, "\n\n</summary>\n\n"), 1u) << hostile;
    EXPECT_EQ(Occurrences(text, "\n</details>\n\n"), 1u) << hostile;
    // The <summary> holds the passing run's heading, its name escaped.
    const size_t open = text.find("<details><summary>\n\n") + 20;
    // `open` lies 20 bytes past the start of the marker, which is the marker's length (9 + 9 + 2),
    // so this takes the first line inside the fold.
    EXPECT_EQ(text.substr(open, text.find('\n', open) - open),
              "#### " + MarkdownText(hostile) + ": PASSED, phase " + MarkdownText(hostile) +
                  ", run " + MarkdownText(hostile))
        << hostile;
  }
}

// A suite of `runs` runs of `steps` chaos steps each, every one below the bound, with names of
// `name_bytes` bytes (0: short ones).
SuiteReport ManyRuns(size_t runs, size_t steps, size_t name_bytes = 0) {
  std::vector<Report> reports;
  for (size_t r = 0; r < runs; ++r) {
    RunState run{.phase = "Completed_With_Probe_Failure"};
    for (size_t s = 0; s < steps; ++s) {
      // Step names begin with the number of their run, as in "1-0", which lets a test count the
      // rows of one run by prefix.
      std::string name = std::to_string(r) + "-" + std::to_string(s);
      run.steps.push_back({.name = name + std::string(name_bytes, 'n'), .probe = 10});
    }
    // Workflow names begin with "w" and step names with a digit; RunRows tells the two kinds of
    // row apart by this.
    std::string workflow = "w" + std::to_string(r) + std::string(name_bytes, 'w');
    reports.push_back(Judged(workflow, "n" + std::to_string(r), std::move(run), {.min_probe = 50}));
  }
  return Suite(std::move(reports));
}

// Recognises step rows by the 10% probe and 50% bound that ManyRuns gives each step, so these must
// change together.
size_t StepRows(const std::string& text) {
  size_t n = 0;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("| ") && line.ends_with(" | 10% | 50% | **failed** |")) ++n;
  }
  return n;
}

// Step rows end in the same cell, but the "| w" at the start leaves them out.
size_t RunRows(const std::string& text) {
  size_t n = 0;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("| w") && line.ends_with(" | **failed** |")) ++n;
  }
  return n;
}

TEST(SuiteSummaryTest, TheCapsHoldForTheWholeSummary) {
  // The limits are reached in different ways. 1200 runs are too many for the table itself, while
  // 130 runs of 3 steps would make just 520 rows and lose both steps and runs to the size of their
  // 5000-byte names.
  struct Case {
    std::string name;
    SuiteReport suite;
    bool steps_left_out, runs_left_out;
  } cases[] = {
      {"few steps", ManyRuns(3, 5), false, false},
      {"many runs of many steps", ManyRuns(50, 100), true, false},
      {"a few runs of very many steps", ManyRuns(3, 2000), true, false},
      {"more runs than rows", ManyRuns(1200, 1), true, true},
      {"long names", ManyRuns(40, 60, 300), true, false},
      {"names past the longest shown", ManyRuns(130, 3, 5000), true, true},
  };
  for (const Case& c : cases) {
    const std::string text = SummaryReport(c.suite, "the JSON report");
    EXPECT_LE(text.size(), kMaxSummaryBytes) << c.name;
    EXPECT_TRUE(text::IsValidUtf8(text)) << c.name;
    const size_t step_rows = StepRows(text), run_rows = RunRows(text);
    // Rows of the runs' table and of the step tables share one limit.
    EXPECT_LE(step_rows + run_rows, kMaxSummaryRows) << c.name;
    EXPECT_GT(run_rows, 0u) << c.name;
    EXPECT_GT(Occurrences(text, "\n#### w"), 0u) << c.name;  // the table leaves room for sections
    // "1 more step is left out" or "N more steps are left out", in a section.
    EXPECT_EQ(text.find(" more step") != std::string::npos, c.steps_left_out) << c.name;
    EXPECT_EQ(
        text.find(" more runs are left out; the JSON report has them all.\n") != std::string::npos,
        c.runs_left_out)
        << c.name;
    if (!c.steps_left_out) {
      // An exact count is possible when nothing is left out: 3 runs of 5 steps give 15 rows.
      EXPECT_EQ(step_rows, c.suite.runs.size() * c.suite.runs[0].outcome.run->steps.size());
    }
  }
}

TEST(SuiteSummaryTest, WhatShortSectionsLeaveGoesToLongOnes) {
  // A long run between two short ones: the short ones are whole, the long one has the rest.
  SuiteReport suite = ManyRuns(3, 10);
  SuiteReport long_run = ManyRuns(2, 5000);
  // Taken from index 1 of its own suite, so that its steps are called "1-..." and its workflow w1,
  // matching its new place; from index 0 it would be mixed up with the first run.
  suite.runs[1] = long_run.runs[1];
  const std::string text = SummaryReport(suite, "the log");
  size_t first = 0, second = 0, third = 0;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("| 0-")) ++first;
    if (line.starts_with("| 1-")) ++second;
    if (line.starts_with("| 2-")) ++third;
  }
  // An equal share of the rows for each run would leave these two as they are, with 10 of 10
  // steps.
  EXPECT_EQ(first, 10u);
  EXPECT_EQ(third, 10u);
  // Equality and not just a limit: the rows that the short runs do not use are given to the long
  // one to the last.
  EXPECT_EQ(first + second + third + 3, kMaxSummaryRows);  // the run rows count too
  // What is missing belongs to the long run alone, so the number is 5000 less the rows it got.
  EXPECT_NE(text.find("\n\n" + std::to_string(5000 - second) +
                      " more steps are left out; the log has them all.\n"),
            std::string::npos);
  // The sections stay in the runs' order.
  EXPECT_LT(text.find("#### w0:"), text.find("#### w1:"));
  EXPECT_LT(text.find("#### w1:"), text.find("#### w2:"));
}

TEST(SuiteDotenvTest, TheSixValuesThenTheLists) {
  // With several runs the four values of a single run are written as empty keys and not left out,
  // so a variable of that name is still set.
  EXPECT_EQ(DotenvReport(Mixed()),
            "QEL_NOTIFY_ID=\n"
            "QEL_WORKFLOW_ID=\n"
            "QEL_PHASE=\n"
            "QEL_RESILIENCY_SCORE=\n"
            "QEL_PASSED=false\n"
            "QEL_STATUS=failed\n"
            "QEL_RUNS=demo-complete demo-probe-failure demo-error demo-never-ends demo-complete\n"
            "QEL_FAILED_RUNS=demo-probe-failure demo-error\n"
            "QEL_NOTIFY_IDS=n-1 n-2 n-4 n-5\n");
  // The followed run appears as n-2 both among the runs and among the ids, and an empty list of
  // failed runs keeps its key.
  EXPECT_EQ(DotenvReport(Suite({Passing("a", "n-1"), Followed(Passing("", "n-2"))})),
            "QEL_NOTIFY_ID=\nQEL_WORKFLOW_ID=\nQEL_PHASE=\nQEL_RESILIENCY_SCORE=\n"
            "QEL_PASSED=true\nQEL_STATUS=passed\n"
            "QEL_RUNS=a n-2\nQEL_FAILED_RUNS=\nQEL_NOTIFY_IDS=n-1 n-2\n");
}

// The dotenv file as GitLab reads it: KEY=VALUE lines, the value up to the line's end.
std::vector<std::pair<std::string, std::string>> ReadDotenv(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> vars;
  EXPECT_TRUE(text.ends_with("\n"));
  for (const std::string& line : Lines(text.substr(0, text.size() - 1))) {
    // Splits at the first '=', so a value may hold more of them.
    const size_t eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    // The check above does not stop the loop. Without a '=' the position is npos, npos + 1 wraps
    // to 0, and the whole line becomes key and value alike.
    vars.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return vars;
}

// In the order of the file. The tests also use the positions: 0 to 5 are the single values, 6 the
// runs, 7 the failed runs and 8 the notify ids.
const char* const kDotenvKeys[] = {
    "QEL_NOTIFY_ID", "QEL_WORKFLOW_ID", "QEL_PHASE",       "QEL_RESILIENCY_SCORE", "QEL_PASSED",
    "QEL_STATUS",    "QEL_RUNS",        "QEL_FAILED_RUNS", "QEL_NOTIFY_IDS"};

TEST(SuiteDotenvTest, HostileItemsStayOneWordEach) {
  for (const std::string& hostile : kHostile) {
    const std::string text =
        DotenvReport(Suite({Failing(hostile, hostile), Errored(hostile, "x"), Passing("ok", "n")}));
    EXPECT_TRUE(text::IsValidUtf8(text)) << hostile;
    EXPECT_EQ(text.find('\r'), std::string::npos) << hostile;
    auto vars = ReadDotenv(text);
    // A line end let through from a value would add a line and so a tenth entry. Fatal, as the
    // indexes below need the nine.
    ASSERT_EQ(vars.size(), 9u) << hostile << "\n" << text;
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(vars[i].first, kDotenvKeys[i]) << hostile;
    std::string word = OneLine(hostile);
    // Builds the expected word by putting U+FFFD for each space that OneLine leaves, as in "two
    // words". The search can resume at the same place, because the replacement holds no space.
    for (size_t at = 0; (at = word.find(' ', at)) != std::string::npos;) word.replace(at, 1, R);
    EXPECT_EQ(vars[6].second, word + " " + word + " ok") << hostile;
    EXPECT_EQ(vars[7].second, word + " " + word) << hostile;
    // The errored run has no notify id, so the hostile word stands here once and not twice as in
    // the other lists.
    EXPECT_EQ(vars[8].second, word + " n") << hostile;
  }
}

TEST(SuiteDotenvTest, LongListsEndAtAnItemAndTheFileStaysSmall) {
  struct Case {
    std::string name;
    size_t runs, id_bytes;
    size_t failing;  // the first runs fail, the others pass
    bool whole;      // every list whole
  } cases[] = {
      // Ids of 36 bytes, as the service's notify ids are; none failed.
      {"fifty runs", 50, 33, 0, true},
      {"many runs", 200, 36, 200, false},
      {"a short list stays whole beside long ones", 200, 36, 3, false},
      {"long ids", 20, 400, 20, false},
      {"ids past the longest value", 10, 3000, 10, false},
  };
  for (const Case& c : cases) {
    std::vector<Report> runs;
    std::vector<std::string> ids, failed;
    for (size_t i = 0; i < c.runs; ++i) {
      // The number goes first so that ids still differ once a long one is cut. With 33 filler
      // bytes, run 10 gets an id of 3 + 33 = 36 bytes.
      std::string id = std::to_string(i) + "-" + std::string(c.id_bytes, 'i');
      // The same id serves as workflow name and notify id, so the lists at 6 and 8 have the same
      // items.
      runs.push_back(i < c.failing ? Failing(id, id) : Passing(id, id));
      // Each item is cut to the longest value before it joins a list, so the expected items must
      // be cut the same way.
      ids.push_back(CutText(id, kDotenvValueBytes));
      if (i < c.failing) failed.push_back(ids.back());
    }
    const std::string text = DotenvReport(Suite(std::move(runs)));
    EXPECT_LT(text.size(), 4096u) << c.name;
    auto vars = ReadDotenv(text);
    ASSERT_EQ(vars.size(), 9u) << c.name;
    size_t total = 0;
    for (size_t i = 6; i < 9; ++i) {
      const std::string& list = vars[i].second;
      total += list.size();
      const std::vector<std::string>& items = i == 7 ? failed : ids;
      // Whole items from the first on: a list is the start of the whole one.
      const std::string all = RunList(items);
      // A shortened list must be followed by a space in the full one: of "aaa bbb", "aaa" is
      // accepted and "aaa b" is not.
      EXPECT_TRUE(all.starts_with(list) && (list.size() == all.size() || all[list.size()] == ' '))
          << c.name << " " << vars[i].first;
      // However tight the room, a list that has items shows at least its first; an empty list
      // means that there were none.
      EXPECT_EQ(list.empty(), items.empty()) << c.name;
      // A list of three or fewer stays whole even where the others are cut, as with 3 failed runs
      // out of 200.
      if (c.whole || items.size() <= 3) {
        EXPECT_EQ(list, all) << c.name << " " << vars[i].first;
      }
    }
    // The limit is for the three lists together, so a short one leaves more room to the others.
    EXPECT_LE(total, kDotenvListsBytes) << c.name;
  }
}

TEST(SuiteReportFilesTest, WriteReportsWritesTheSuitesReports) {
  auto dir = testutil::TempDir::Create("qel-gate-suite-");
  ASSERT_TRUE(dir) << dir.error().text();
  ReportPaths paths{.junit = dir->Join("r.xml"),
                    .json = dir->Join("r.json"),
                    .summary = dir->Join("s.md"),
                    .step_summary = dir->Join("step.md"),
                    .dotenv = dir->Join("qel.env")};
  ASSERT_FALSE(WriteReports(paths, Mixed()));
  EXPECT_EQ(testutil::ReadFile(paths.junit).value_or(""), JunitReport(Mixed()));
  EXPECT_EQ(testutil::ReadFile(paths.json).value_or(""), JsonReport(Mixed()));
  EXPECT_EQ(testutil::ReadFile(paths.summary).value_or(""),
            SummaryReport(Mixed(), "the JSON report"));
  EXPECT_EQ(testutil::ReadFile(paths.step_summary).value_or(""),
            SummaryReport(Mixed(), "the JSON report"));
  EXPECT_EQ(testutil::ReadFile(paths.dotenv).value_or(""), DotenvReport(Mixed()));
}

}  // namespace
}  // namespace qel::gate
