// The JUnit report of one run and of a suite, read back the way its readers read it: with an XML
// parser, and with a JUnit reader this project did not write (python3-junitparser).
#include "gate/report/junit.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gate/report/json.h"
#include "gate/report/summary.h"
#include "testing/files.h"
#include "testing/gate-records.h"
#include "testing/subprocess.h"
#include "testing/temp-dir-test.h"

namespace qel::gate {
namespace {

using testutil::Alone;
using testutil::Errored;
using testutil::Failing;
using testutil::FailingEveryCheck;
using testutil::Judged;
using testutil::kHostileStepShown;
using testutil::kHostileValues;
using testutil::MixedSuite;
using testutil::Passing;
using testutil::Skipped;
using testutil::Suite;

// Bytes XML 1.0 cannot hold, raw or as character references.
bool FitForXml(const std::string& text) {
  // The byte must be unsigned: as a negative char, a byte of 0x80 or more would count as below
  // 0x20 and fail all text beyond ASCII.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  // The first group is "x" for a hexadecimal reference and empty for a decimal one, which gives
  // the base below. Static, so that the pattern is compiled once.
  static const std::regex reference("&#(x?)([0-9a-fA-F]+);");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), reference);
       it != std::sregex_iterator(); ++it) {
    // For example "&#x1F;" is read in base 16 as 31 and refused, while "&#10;" is a line feed and
    // allowed.
    long code = std::stol((*it)[2], nullptr, (*it)[1].length() ? 16 : 10);
    if (code < 0x20 && code != 9 && code != 10 && code != 13) return false;
  }
  // The UTF-8 bytes of U+FFFE and U+FFFF, which are valid UTF-8 but not XML characters.
  return text.find("\xEF\xBF\xBE") == std::string::npos &&
         text.find("\xEF\xBF\xBF") == std::string::npos;
}

// Reads `xml` back and records a failure if it does not parse or holds what XML cannot. The checks
// are EXPECTs because a function that returns a value cannot use ASSERT; after a failure the
// caller gets the document as it is, and lookups in it give empty nodes.
pugi::xml_document Parse(const std::string& xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_string(xml.c_str());
  EXPECT_TRUE(parsed) << parsed.description() << "\n" << xml;
  // Needed besides the parse: load_string reads up to the first NUL, while this looks at the whole
  // string, and pugixml does not itself refuse control characters.
  EXPECT_TRUE(FitForXml(xml)) << xml;
  return doc;
}

// The report of the one run `run`.
std::string JunitOf(RunRecord run) { return JunitReport(Alone(std::move(run))); }

// How one drop shows in JUnit: as a failure, as the output of a passing case, or not at all when
// it is within the bound. With the 10 points allowed, 95 to 70 is a drop of 25 and too much, and
// 95 to 90 is a drop of 5 and passes.
TEST(JunitReportTest, RegressionCases) {
  const std::string reason =
      "probe pod-delete succeeded 70%, 25 points below its baseline of 95% (median of the last 5 "
      "passing runs), more than the 10 allowed";
  struct Case {
    std::string name;
    RunRecord run;
    std::string failure_type;  // empty: none
    std::string out;           // <system-out>
    std::string skipped;       // <skipped message>
  } cases[] = {
      {"failed", testutil::Compared(70, testutil::BaselineOf(5, 95)), "regression", "", ""},
      {"warned", testutil::Compared(70, testutil::BaselineOf(5, 95), 10, true), "", reason, ""},
      {"within", testutil::Compared(90, testutil::BaselineOf(5, 95)), "", "", ""},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc = Parse(JunitOf(c.run));
    pugi::xml_node regression =
        doc.child("testsuites")
            .child("testsuite")
            .find_child_by_attribute("testcase", "name", "regression: pod-delete");
    // Stops here if the case is missing: an empty node reads as empty texts, so the "within" row
    // would pass without any case.
    ASSERT_TRUE(regression) << c.name;
    // An absent <failure> gives an empty type, so the same line also proves that the warned and
    // the passing rows have none.
    EXPECT_STREQ(regression.child("failure").attribute("type").value(), c.failure_type.c_str())
        << c.name;
    if (!c.failure_type.empty()) {
      EXPECT_EQ(regression.child("failure").attribute("message").value(), reason) << c.name;
    }
    EXPECT_EQ(regression.child("system-out").text().get(), c.out) << c.name;
  }
  // A fall from 95 to 0 would break the bound, but two runs are no baseline yet. The one case is
  // then named "regression", with no step, and is skipped with the reason.
  pugi::xml_document early = Parse(JunitOf(testutil::Compared(0, testutil::BaselineOf(2, 95))));
  pugi::xml_node none = early.child("testsuites")
                            .child("testsuite")
                            .find_child_by_attribute("testcase", "name", "regression");
  EXPECT_STREQ(none.child("skipped").attribute("message").value(),
               "no baseline yet: 2 of 3 passing runs");
}

// The whole report of a lone failed run, from the declaration down to each case, with the counts
// and the time repeated on both levels.
TEST(JunitReportTest, FailedRunReadsBack) {
  std::string xml = JunitOf(FailingEveryCheck());
  // An XML declaration is only allowed at the very start, so nothing may be written before it.
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << xml;
  pugi::xml_document doc = Parse(xml);
  pugi::xml_node suites = doc.child("testsuites");
  EXPECT_STREQ(suites.attribute("name").value(), "qel-gate");
  // Four cases: the phase, two probes and the score. All but the first probe fail, which gives the
  // 3 failures.
  EXPECT_STREQ(suites.attribute("tests").value(), "4");
  EXPECT_STREQ(suites.attribute("failures").value(), "3");
  EXPECT_STREQ(suites.attribute("errors").value(), "0");
  // A lone run gives <testsuites> its own wait, so the time equals that of its <testsuite> below.
  EXPECT_STREQ(suites.attribute("time").value(), "12.345");
  pugi::xml_node suite = suites.child("testsuite");
  EXPECT_STREQ(suite.attribute("name").value(), "demo-probe-failure");
  EXPECT_STREQ(suite.attribute("tests").value(), "4");
  EXPECT_STREQ(suite.attribute("failures").value(), "3");
  EXPECT_STREQ(suite.attribute("errors").value(), "0");
  EXPECT_STREQ(suite.attribute("skipped").value(), "0");
  EXPECT_STREQ(suite.attribute("time").value(), "12.345");
  // The start in UTC without the "Z" that the JSON report writes.
  EXPECT_STREQ(suite.attribute("timestamp").value(), "2026-01-02T03:04:05");
  pugi::xml_node properties = suite.child("properties");
  EXPECT_STREQ(
      properties.find_child_by_attribute("property", "name", "notifyID").attribute("value").value(),
      "n-1");
  EXPECT_STREQ(properties.find_child_by_attribute("property", "name", "resiliencyScore")
                   .attribute("value")
                   .value(),
               "75");

  // One row per case, in document order; an empty type and message mean that the case passed. The
  // phase case takes the run's own 9 seconds and the probe the 2 of its step; a check without a
  // time shows 0.000.
  struct Want {
    std::string name, time, failure_type, message;
  } want[] = {
      {"phase", "9.000", "phase",
       "the run ended in phase Completed_With_Probe_Failure, expected Completed"},
      {"probe: pod-delete", "2.000", "", ""},
      {"probe: " + kHostileStepShown, "0.000", "probe",
       "probe " + kHostileStepShown + " succeeded 50%, below the bound of 90%"},
      {"resiliency score", "0.000", "score", "the resiliency score 75% is below the bound of 80%"},
  };
  size_t i = 0;
  for (pugi::xml_node c : suite.children("testcase")) {
    // Guards want[i] against a report with too many cases; the check after the loop catches one
    // with too few.
    ASSERT_LT(i, std::size(want));
    EXPECT_EQ(c.attribute("name").value(), want[i].name);
    EXPECT_STREQ(c.attribute("classname").value(), "qel-gate.demo-probe-failure");
    EXPECT_EQ(c.attribute("time").value(), want[i].time) << want[i].name;
    pugi::xml_node failure = c.child("failure");
    EXPECT_EQ(failure.attribute("type").value(), want[i].failure_type) << want[i].name;
    EXPECT_EQ(failure.attribute("message").value(), want[i].message) << want[i].name;
    // The text must repeat the message; on the passing case both are empty.
    EXPECT_EQ(failure.text().get(), want[i].message) << want[i].name;
    ++i;
  }
  EXPECT_EQ(i, std::size(want));
}

// A run that did not end fails once, on its phase, with the type "timeout" in place of "phase".
// Its step is skipped and not failed, even though there is a probe bound.
TEST(JunitReportTest, TimeoutSkipsTheSteps) {
  pugi::xml_document doc = Parse(JunitOf(Judged({.phase = "Running", .steps = {{.name = "a"}}},
                                                {.min_probe = 1}, std::chrono::seconds(30))));
  pugi::xml_node suite = doc.child("testsuites").child("testsuite");
  EXPECT_STREQ(suite.attribute("failures").value(), "1");
  EXPECT_STREQ(suite.attribute("skipped").value(), "1");
  pugi::xml_node phase = suite.find_child_by_attribute("testcase", "name", "phase");
  EXPECT_STREQ(phase.child("failure").attribute("type").value(), "timeout");
  pugi::xml_node step = suite.find_child_by_attribute("testcase", "name", "probe: a");
  EXPECT_STREQ(step.child("skipped").attribute("message").value(), "the run did not end");
}

// Suffixes belong to JUnit alone, where a case is known by its name. The JSON report and the
// summary keep the names as the run gave them.
TEST(JunitReportTest, RepeatedStepNamesGetSuffixesTheOtherReportsDoNot) {
  SuiteReport r = Alone(Judged({.phase = "Completed",
                                .steps = {{.name = "pod-delete", .probe = 10},
                                          {.name = "pod-delete", .probe = 20},
                                          {.name = "pod-delete #2", .probe = 100},
                                          // both become "x\uFFFD" in XML: one name there
                                          {.name = "x\x01", .probe = 100},
                                          {.name = "x\x02", .probe = 100}}},
                               {.min_probe = 50}));
  pugi::xml_document doc = Parse(JunitReport(r));
  std::vector<std::string> names;
  for (pugi::xml_node c : doc.child("testsuites").child("testsuite").children("testcase")) {
    names.push_back(c.attribute("name").value());
  }
  // The second "pod-delete" cannot become "pod-delete #2", as a later step has that name, so it
  // gets #3. The last two names differ only in a control character, become the same text in XML,
  // and the second of them gets #2.
  EXPECT_EQ(names, (std::vector<std::string>{"phase", "probe: pod-delete", "probe: pod-delete #3",
                                             "probe: pod-delete #2", "probe: x\xEF\xBF\xBD",
                                             "probe: x\xEF\xBF\xBD #2"}));
  auto json = nlohmann::json::parse(JsonReport(r));
  EXPECT_EQ(json["steps"][1]["name"], "pod-delete");
  // The summary must not carry the suffix either.
  EXPECT_EQ(SummaryReport(r).find("#3"), std::string::npos);
}

// A probe bound with nothing to measure must not pass in silence: the run completed with a score
// of 100, yet a case stands in for the missing steps and fails. There are two cases, since no
// bound on the score was set.
TEST(JunitReportTest, NoChaosStepUnderAProbeBoundIsAFailedCase) {
  SuiteReport r = Alone(Judged({.phase = "Completed", .resiliency_score = 100}, {.min_probe = 50}));
  pugi::xml_document doc = Parse(JunitReport(r));
  pugi::xml_node suite = doc.child("testsuites").child("testsuite");
  EXPECT_STREQ(suite.attribute("tests").value(), "2");
  EXPECT_STREQ(suite.attribute("failures").value(), "1");
  pugi::xml_node failure =
      suite.find_child_by_attribute("testcase", "name", "probe: (no chaos step)").child("failure");
  EXPECT_STREQ(failure.attribute("type").value(), "probe");
  EXPECT_STREQ(failure.attribute("message").value(),
               "no chaos step reported a probe success percentage");
  EXPECT_STREQ(failure.text().get(), "no chaos step reported a probe success percentage");

  // The other reports list no step for it, and give the reason.
  auto json = nlohmann::json::parse(JsonReport(r));
  EXPECT_EQ(json["steps"], nlohmann::json::array());
  EXPECT_EQ(json["reasons"][0], "no chaos step reported a probe success percentage");
  // With no step to show, the summary leaves out the table along with its header.
  EXPECT_EQ(SummaryReport(r).find("| step |"), std::string::npos);
  EXPECT_NE(SummaryReport(r).find("- no chaos step reported a probe success percentage\n"),
            std::string::npos);
}

// A run that could not be judged has no checks to list, so one case named "qel-gate" carries the
// error and is counted as an error, not as a failure.
TEST(JunitReportTest, ErrorIsOneCase) {
  pugi::xml_document doc =
      Parse(JunitOf(Errored("demo-complete", "curl: (6) Could not resolve host: h\xFF\x02")));
  pugi::xml_node suites = doc.child("testsuites");
  EXPECT_STREQ(suites.attribute("tests").value(), "1");
  EXPECT_STREQ(suites.attribute("errors").value(), "1");
  EXPECT_STREQ(suites.attribute("failures").value(), "0");
  pugi::xml_node suite = suites.child("testsuite");
  EXPECT_STREQ(suite.attribute("name").value(), "demo-complete");
  pugi::xml_node c = suite.child("testcase");
  EXPECT_STREQ(c.attribute("name").value(), "qel-gate");
  // Nothing may follow the one case.
  EXPECT_TRUE(c.next_sibling("testcase").empty());
  // Two different bad bytes, each turned into one U+FFFD: 0xFF is not UTF-8 at all, and 0x02 is
  // valid UTF-8 but a control character that XML refuses.
  EXPECT_STREQ(c.child("error").attribute("message").value(),
               "curl: (6) Could not resolve host: h\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Markup characters pass unchanged, because escaping them is left to the XML writer. DEL and
// U+0085 also stay, as XML 1.0 allows them.
TEST(XmlTextTest, ReplacesWhatXmlCannotHold) {
  // The text with a NUL is built with its length of 5, since a plain literal would end at the NUL.
  // A lead byte without its next byte gives one U+FFFD, while the three bytes of a surrogate give
  // three.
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

// Five runs with all four statuses, the first and the last of one name, to check both the sums on
// the whole and that each run keeps its own counts.
TEST(SuiteJunitTest, OneTestsuitePerRunUnderTheTotals) {
  pugi::xml_document doc = Parse(JunitReport(MixedSuite()));
  pugi::xml_node suites = doc.child("testsuites");
  EXPECT_STREQ(suites.attribute("name").value(), "qel-gate");
  // The sum of the cases of the runs below: 2 + 3 + 1 + 1 + 2.
  EXPECT_STREQ(suites.attribute("tests").value(), "9");
  EXPECT_STREQ(suites.attribute("failures").value(), "2");
  EXPECT_STREQ(suites.attribute("errors").value(), "1");
  EXPECT_STREQ(suites.attribute("skipped").value(), "1");
  // The wait of the whole suite, not the sum of the waits of its runs.
  EXPECT_STREQ(suites.attribute("time").value(), "20.000");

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
    ASSERT_LT(i, std::size(want));
    // Moves on at once, so `w` is the only handle on the row from here on; the bound was checked
    // just above.
    const Want& w = want[i++];
    EXPECT_EQ(suite.attribute("name").value(), w.name);
    EXPECT_EQ(suite.attribute("tests").value(), w.tests) << w.name;
    EXPECT_EQ(suite.attribute("failures").value(), w.failures) << w.name;
    EXPECT_EQ(suite.attribute("errors").value(), w.errors) << w.name;
    EXPECT_EQ(suite.attribute("skipped").value(), w.skipped) << w.name;
    // For the run that was never started the property is absent, which reads as the empty text of
    // its row.
    EXPECT_EQ(suite.child("properties")
                  .find_child_by_attribute("property", "name", "notifyID")
                  .attribute("value")
                  .value(),
              w.notify)
        << w.name;
    for (pugi::xml_node c : suite.children("testcase")) {
      // The class name must carry the suffix too, or the cases of both "demo-complete" runs would
      // share their keys.
      EXPECT_EQ(c.attribute("classname").value(), "qel-gate." + w.name);
    }
  }
  EXPECT_EQ(i, std::size(want));

  pugi::xml_node skipped =
      suites.find_child_by_attribute("testsuite", "name", "demo-never-ends").child("testcase");
  EXPECT_STREQ(skipped.attribute("name").value(), "qel-gate");
  // A skipped run tells its reason in one case, in place of the cases its checks would have given.
  EXPECT_EQ(skipped.child("skipped").attribute("message").value(), std::string(kSkippedReason));
  EXPECT_TRUE(skipped.next_sibling("testcase").empty());
  pugi::xml_node error =
      suites.find_child_by_attribute("testsuite", "name", "demo-error").child("testcase");
  EXPECT_STREQ(error.child("error").attribute("message").value(),
               "the service started no run: no such workflow");
  pugi::xml_node failed = suites.find_child_by_attribute("testsuite", "name", "demo-probe-failure");
  // Inside a suite each run keeps its own wait and start, here 12.345 against 20 for the whole.
  EXPECT_STREQ(failed.attribute("time").value(), "12.345");
  EXPECT_STREQ(failed.attribute("timestamp").value(), "2026-01-02T03:04:05");
}

// Names must be made unique after XmlText has changed them: `other` and `again` differ as given
// but end up as one text, so the later one needs a suffix just like the plain repeat.
TEST(SuiteJunitTest, HostileNamesStayUniqueAndTheFileParses) {
  for (const std::string& hostile : kHostileValues) {
    // The same name twice, and once more with another byte XML cannot hold in the same place.
    std::string other = hostile + "\x01";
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
    // Four runs must give four class names, whatever the names hold.
    EXPECT_EQ(classnames.size(), 4u) << hostile;
  }
}

// The JUnit file as python3-junitparser reads it: a reader this project did not write.
class JunitReaderTest : public testutil::TempDirTest {
 protected:
  // Every suite of the file written for `suite` and read back.
  nlohmann::json ReadAll(const SuiteReport& suite, const std::string& name) {
    // The report goes through a real file, as a reader in use would get it, under the test's
    // temporary directory.
    const std::string path = dir_->Join(name);
    EXPECT_TRUE(testutil::WriteFile(path, JunitReport(suite)));
    auto run = testutil::RunProgram(
        {"/usr/bin/python3", std::string(QEL_SOURCE_DIR) + "/testing/junit-read.py", path});
    EXPECT_TRUE(run) << run.error().text();
    // An EXPECT does not stop the function, and `run` holds no result to look at after a failed
    // start. The caller then gets a null document.
    if (!run) return {};
    EXPECT_EQ(run->exit_code, 0) << run->err
                                 << "\n(scripts/bootstrap installs python3-junitparser)";
    // The last argument turns exceptions off, so bad output gives a discarded value, and the check
    // below can show the output itself.
    auto doc = nlohmann::json::parse(run->out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << run->out;
    return doc;
  }

  // The one suite of the file written for the one run `run`.
  nlohmann::json Read(RunRecord run, const std::string& name) {
    nlohmann::json doc = ReadAll(Alone(std::move(run)), name);
    EXPECT_EQ(doc["suites"].size(), 1u) << doc.dump();
    // On a null document these lookups give null instead of throwing, so a failed read shows as
    // failed comparisons in the test.
    return doc["suites"][0];
  }

  // The names of the cases in document order. The suite must have "cases", each with a "name":
  // looking up an absent key in a const document is undefined.
  static std::vector<std::string> Names(const nlohmann::json& suite) {
    std::vector<std::string> names;
    for (const auto& c : suite["cases"]) names.push_back(c["name"]);
    return names;
  }
};

// A passing run seen by the outside reader. The score of 100 shows as a property only, as there is
// no bound on it and so no case.
TEST_F(JunitReaderTest, PassingRun) {
  RunRecord r = Judged({.phase = "Completed",
                        .resiliency_score = 100,
                        .steps = {{.name = "pod-delete", .probe = 100, .seconds = 1.25}},
                        .seconds = 4},
                       {.min_probe = 90});
  nlohmann::json suite = Read(r, "pass.xml");
  EXPECT_EQ(suite["name"], "demo-probe-failure");
  EXPECT_EQ(suite["timestamp"], "2026-01-02T03:04:05");
  EXPECT_EQ(suite["time"], 12.345);
  EXPECT_EQ(suite["properties"],
            nlohmann::json::parse(R"({"notifyID": "n-1", "workflowID": "demo-probe-failure",
                                      "phase": "Completed", "resiliencyScore": "100"})"));
  // "counted" must agree with the numbers written on the suite, so both are held against the same
  // four values.
  const auto zero = nlohmann::json::parse(R"({"tests": 2, "failures": 0, "errors": 0,
                                               "skipped": 0})");
  EXPECT_EQ(suite["counted"], zero);
  for (const char* key : {"tests", "failures", "errors", "skipped"}) {
    EXPECT_EQ(suite[key], zero[key]) << key;
  }
  // A passing case has no results at all, and the times keep their fractions: 4 for the run, 1.25
  // for the step.
  EXPECT_EQ(suite["cases"], nlohmann::json::parse(R"([
    {"name": "phase", "classname": "qel-gate.demo-probe-failure", "time": 4.0, "results": []},
    {"name": "probe: pod-delete", "classname": "qel-gate.demo-probe-failure", "time": 1.25,
     "results": []}])"));
}

TEST_F(JunitReaderTest, FailingRunWithHostileNames) {
  nlohmann::json suite = Read(FailingEveryCheck(), "fail.xml");
  EXPECT_EQ(suite["failures"], 3);
  EXPECT_EQ(suite["counted"]["failures"], 3);
  EXPECT_EQ(Names(suite),
            (std::vector<std::string>{"phase", "probe: pod-delete", "probe: " + kHostileStepShown,
                                      "resiliency score"}));
  // The third case is the step with the hostile name; reason and name must both come through the
  // reader intact.
  const nlohmann::json& failure = suite["cases"][2]["results"][0];
  EXPECT_EQ(failure["kind"], "failure");
  EXPECT_EQ(failure["type"], "probe");
  EXPECT_EQ(failure["message"],
            "probe " + kHostileStepShown + " succeeded 50%, below the bound of 90%");
  EXPECT_EQ(failure["text"], failure["message"]);
}

// Both steps break the bound of 50, and a reader that keeps one case of a name would lose one of
// the failures.
TEST_F(JunitReaderTest, TwoFailingStepsOfOneNameAreTwoCases) {
  RunRecord r =
      Judged({.phase = "Completed",
              .steps = {{.name = "pod-delete", .probe = 10}, {.name = "pod-delete", .probe = 20}}},
             {.min_probe = 50});
  nlohmann::json suite = Read(r, "dup.xml");
  EXPECT_EQ(Names(suite),
            (std::vector<std::string>{"phase", "probe: pod-delete", "probe: pod-delete #2"}));
  EXPECT_EQ(suite["failures"], 2);
  EXPECT_EQ(suite["counted"]["failures"], 2);
  // With the class name shared, only the suffix on the name tells the two apart.
  EXPECT_EQ(suite["cases"][1]["classname"], suite["cases"][2]["classname"]);
  // The reason comes from the check itself, so it names the step without the suffix.
  EXPECT_EQ(suite["cases"][2]["results"][0]["message"],
            "probe pod-delete succeeded 20%, below the bound of 50%");
}

TEST_F(JunitReaderTest, ErrorAndANegativeWait) {
  RunRecord r = Errored("demo-complete", "the service said: no\x01 access");
  // A wait below zero, as a clock set back could give, must come out as 0 and not as a negative
  // time.
  r.outcome.elapsed = std::chrono::milliseconds(-5);
  nlohmann::json suite = Read(r, "error.xml");
  EXPECT_EQ(suite["errors"], 1);
  EXPECT_EQ(suite["counted"], nlohmann::json::parse(R"({"tests": 1, "failures": 0, "errors": 1,
                                                         "skipped": 0})"));
  EXPECT_EQ(suite["time"], 0.0);
  // The start of this record was never set, so it reads as the epoch.
  EXPECT_EQ(suite["timestamp"], "1970-01-01T00:00:00");
  EXPECT_EQ(suite["cases"][0]["results"], nlohmann::json::parse(R"([{"kind": "error",
    "type": "error", "message": "the service said: no\ufffd access",
    "text": "the service said: no\ufffd access"}])"));
}

// The failed phase must keep its "timeout" type, and the step must reach the reader as skipped,
// not as passed.
TEST_F(JunitReaderTest, TimeoutSkipsSteps) {
  nlohmann::json suite = Read(Judged({.phase = "Running", .steps = {{.name = "a"}}},
                                     {.min_probe = 1}, std::chrono::seconds(30)),
                              "timeout.xml");
  EXPECT_EQ(suite["skipped"], 1);
  EXPECT_EQ(suite["counted"]["skipped"], 1);
  EXPECT_EQ(suite["cases"][0]["results"][0]["type"], "timeout");
  EXPECT_EQ(suite["cases"][1]["results"][0]["kind"], "skipped");
}

// Checks with the outside reader that several suites in one file stay apart, in the order of the
// runs.
TEST_F(JunitReaderTest, EverySuiteOfASuiteReadsBack) {
  nlohmann::json doc = ReadAll(MixedSuite(), "suite.xml");
  ASSERT_EQ(doc["suites"].size(), 5u) << doc.dump();
  const char* names[] = {"demo-complete", "demo-probe-failure", "demo-error", "demo-never-ends",
                         "demo-complete #2"};
  for (size_t i = 0; i < 5; ++i) {
    const nlohmann::json& suite = doc["suites"][i];
    EXPECT_EQ(suite["name"], names[i]);
    for (const char* key : {"tests", "failures", "errors", "skipped"}) {
      // The numbers written on each suite must match the ones under "counted", for the failed,
      // errored and skipped runs as well.
      EXPECT_EQ(suite[key], suite["counted"][key]) << names[i] << " " << key;
    }
    for (const auto& c : suite["cases"]) {
      EXPECT_EQ(c["classname"], std::string("qel-gate.") + names[i]);
    }
  }
  EXPECT_EQ(doc["suites"][3]["cases"][0]["results"][0]["kind"], "skipped");
  // Run 3 was not waited for and run 2 could not be judged; the reader must tell these two kinds
  // apart.
  EXPECT_EQ(doc["suites"][3]["cases"][0]["results"][0]["message"], std::string(kSkippedReason));
  EXPECT_EQ(doc["suites"][2]["cases"][0]["results"][0]["kind"], "error");
}

}  // namespace
}  // namespace qel::gate
