// The reports, read back the way their readers read them: XML with an XML parser, JSON with a JSON
// parser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <regex>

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

// A step name with everything that could break a report: markup, quotes, non-ASCII, a control
// character.
const std::string kHostile = "<b>&amp; \"q\" 'a' caf\xC3\xA9 \x01|end";
// kHostile as a reader should get it back after parsing: markup, quotes and the two-byte letter
// survive unchanged, and the control byte alone has become U+FFFD.
const std::string kHostileShown = "<b>&amp; \"q\" 'a' caf\xC3\xA9 \xEF\xBF\xBD|end";

// Builds a run that has been through the real Judge, so tests of the writers also see its verdicts
// and reasons. The ids, start and wait are constants that the expected outputs below repeat, so
// changing one here means changing those too.
Report Judged(RunState run, Bounds bounds, std::optional<std::chrono::seconds> timed_out = {}) {
  Report r{.workflow_id = "demo-probe-failure", .bounds = bounds};
  r.outcome.notify_id = "n-1";
  // Judge has to see the run before it is moved into the outcome below.
  r.outcome.verdict = Judge(run, bounds, timed_out);
  r.outcome.status =
      r.outcome.verdict->passed ? Outcome::Status::kPassed : Outcome::Status::kFailed;
  r.outcome.run = std::move(run);
  r.outcome.started = std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));
  // 12345 ms tells the formats apart: JUnit gives it as 12.345 seconds, the summary as 12s.
  r.outcome.elapsed = milliseconds(12345);
  return r;
}

// Three of its four checks fail: the phase is not Completed, the second step's 50 is under the
// bound of 90, and the score of 75 is under 80. Only pod-delete passes. The second step has no
// duration, which JUnit shows as 0.000.
Report Failing() {
  return Judged({.phase = "Completed_With_Probe_Failure",
                 .resiliency_score = 75,
                 .steps = {{.name = "pod-delete", .probe = 100, .seconds = 2},
                           {.name = kHostile, .probe = 50}},
                 .seconds = 9},
                {.min_probe = 90, .min_score = 80});
}

// A run that was not judged: run, verdict and notify id stay unset. The status is left at its
// default, which the dotenv test below expects to read as "error", and the start stays at the
// epoch.
Report Errored(std::string error) {
  Report r{.workflow_id = "demo-complete"};
  r.outcome.error = std::move(error);
  return r;
}

// Bytes XML 1.0 cannot hold, raw or as character references.
bool FitForXml(const std::string& text) {
  // Read as unsigned char, because a UTF-8 byte above 0x7F would be negative in a signed char and
  // be taken for a control character.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  // Finds decimal and hexadecimal references alike; the first group holds "x" or nothing and so
  // picks the base below. "&#x1;" gives 1 and is refused, while "&#10;" gives 10, a line feed, and
  // is accepted.
  static const std::regex reference("&#(x?)([0-9a-fA-F]+);");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), reference);
       it != std::sregex_iterator(); ++it) {
    long code = std::stol((*it)[2], nullptr, (*it)[1].length() ? 16 : 10);
    if (code < 0x20 && code != 9 && code != 10 && code != 13) return false;
  }
  // U+FFFE and U+FFFF in UTF-8, the two noncharacters that XML 1.0 leaves out of its character
  // range.
  return text.find("\xEF\xBF\xBE") == std::string::npos &&
         text.find("\xEF\xBF\xBF") == std::string::npos;
}

// Checks the text for forbidden characters as well as parsing it, so that a parser's leniency
// cannot hide one. It uses EXPECT rather than ASSERT because a fatal assertion needs a function
// returning void; after a failure the tests go on with whatever document was loaded.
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
  // One case for the phase, one for each of the two steps and one for the score; all but
  // pod-delete fail.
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
  // The start set in Judged, written in UTC without a zone suffix.
  EXPECT_STREQ(suite.attribute("timestamp").value(), "2026-01-02T03:04:05");
  pugi::xml_node properties = suite.child("properties");
  EXPECT_STREQ(
      properties.find_child_by_attribute("property", "name", "notifyID").attribute("value").value(),
      "n-1");
  EXPECT_STREQ(properties.find_child_by_attribute("property", "name", "resiliencyScore")
                   .attribute("value")
                   .value(),
               "75");

  // The expected cases in document order. An empty failure_type and message mean a passing case:
  // pugixml returns a null node for the missing failure element, and its attributes and text read
  // as empty strings.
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
    // Fatal, because an extra case would index past the end of `want`. The comparison after the
    // loop catches the opposite, too few cases.
    ASSERT_LT(i, std::size(want));
    EXPECT_EQ(c.attribute("name").value(), want[i].name);
    EXPECT_STREQ(c.attribute("classname").value(), "qel-gate.demo-probe-failure");
    EXPECT_EQ(c.attribute("time").value(), want[i].time) << want[i].name;
    pugi::xml_node failure = c.child("failure");
    EXPECT_EQ(failure.attribute("type").value(), want[i].failure_type) << want[i].name;
    EXPECT_EQ(failure.attribute("message").value(), want[i].message) << want[i].name;
    // The message is expected twice, as an attribute and as the element's text, so that readers of
    // either one get it.
    EXPECT_EQ(failure.text().get(), want[i].message) << want[i].name;
    ++i;
  }
  EXPECT_EQ(i, std::size(want));
}

TEST(JunitReportTest, TimeoutSkipsTheSteps) {
  // The step has no probe result and the wait ended after 30 seconds. The timeout counts as the
  // phase's one failure, and the step is skipped rather than failed although a probe bound is set.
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

TEST(UniqueCaseNamesTest, SmallestFreeSuffixInOrder) {
  using Names = std::vector<std::string>;
  // Names present in the input are taken even when they come later. In {"a", "a", "a #2"} the
  // second "a" cannot become "a #2", since the third item owns that name, so it becomes "a #3". A
  // repeated "a #2" is treated as a whole name and becomes "a #2 #2".
  struct Case {
    std::string name;
    Names in, out;
  } cases[] = {
      {"all different", {"a", "b"}, {"a", "b"}},
      {"two of one name", {"a", "a"}, {"a", "a #2"}},
      {"three of one name", {"a", "a", "a"}, {"a", "a #2", "a #3"}},
      {"a real suffix later on is skipped", {"a", "a", "a #2"}, {"a", "a #3", "a #2"}},
      {"a real suffix first is skipped", {"a #2", "a", "a"}, {"a #2", "a", "a #3"}},
      {"a repeated real suffix", {"a #2", "a #2", "a", "a"}, {"a #2", "a #2 #2", "a", "a #3"}},
      {"names of their own each", {"a", "b", "a", "b"}, {"a", "b", "a #2", "b #2"}},
      {"the empty name", {"", ""}, {"", " #2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UniqueCaseNames(c.in), c.out) << c.name;
}

TEST(JunitReportTest, RepeatedStepNamesGetSuffixesTheOtherReportsDoNot) {
  // The second pod-delete becomes "#3" because a real step is already called "pod-delete #2". The
  // last two steps differ only in a control character, so uniqueness has to be decided on the text
  // after XML replacement, not on the raw names. There is no score bound and so no score case.
  Report r = Judged({.phase = "Completed",
                     .steps = {{.name = "pod-delete", .probe = 10},
                               {.name = "pod-delete", .probe = 20},
                               {.name = "pod-delete #2", .probe = 100},
                               // both become "x\uFFFD" in XML: one name there
                               {.name = "x\x01", .probe = 100},
                               {.name = "x\x02", .probe = 100}}},
                    {.min_probe = 50});
  pugi::xml_document doc = Parse(JunitReport(r));
  std::vector<std::string> names;
  for (pugi::xml_node c : doc.child("testsuites").child("testsuite").children("testcase")) {
    names.push_back(c.attribute("name").value());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"phase", "probe: pod-delete", "probe: pod-delete #3",
                                             "probe: pod-delete #2", "probe: x\xEF\xBF\xBD",
                                             "probe: x\xEF\xBF\xBD #2"}));
  // Suffixes belong to the JUnit cases alone: JSON and the summary list steps under the names the
  // run gave them.
  auto json = nlohmann::json::parse(JsonReport(r));
  EXPECT_EQ(json["steps"][1]["name"], "pod-delete");
  EXPECT_EQ(SummaryReport(r).find("#3"), std::string::npos);
}

TEST(JunitReportTest, NoChaosStepUnderAProbeBoundIsAFailedCase) {
  // A score of 100 cannot make up for a probe bound that nothing was measured against. JUnit needs
  // a case to hang this failure on, so it adds one under a made-up name beside the phase case,
  // which gives two tests and one failure.
  Report r = Judged({.phase = "Completed", .resiliency_score = 100}, {.min_probe = 50});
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
  // Without steps the summary leaves out the table, header included, and keeps the reason in its
  // list.
  EXPECT_EQ(SummaryReport(r).find("| step |"), std::string::npos);
  EXPECT_NE(SummaryReport(r).find("- no chaos step reported a probe success percentage\n"),
            std::string::npos);
}

// An unjudged run still yields a suite with one case, counted as an error and not as a failure.
// The message ends in an invalid UTF-8 byte and a control character, and each becomes a U+FFFD of
// its own.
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
  // The workflow id is set as well, so the first check shows that `following` decides, not which
  // id is present. In the second the notify id is still "n-5", yet the name falls to "qel-gate":
  // an empty workflow id is not replaced by the notify id.
  Report r = Errored("x");
  r.following = true;
  r.outcome.notify_id = "n-5";
  EXPECT_EQ(SuiteName(r), "n-5");
  r.following = false;
  r.workflow_id = "";
  EXPECT_EQ(SuiteName(r), "qel-gate");
}

TEST(XmlTextTest, ReplacesWhatXmlCannotHold) {
  // Tab, line feed, carriage return, DEL and U+0085 are legal in XML 1.0 and stay. The NUL case
  // passes its length, since a plain literal would end at the NUL. An incomplete sequence costs
  // one U+FFFD for its byte, and an encoded surrogate costs three, one for each of its bytes.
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
  // Checked on the text, because after parsing the numbers 75 and 75.0 compare equal.
  EXPECT_NE(text.find("\"resiliencyScore\": 75,"), std::string::npos) << text;  // not 75.0
  auto failing = nlohmann::json::parse(text);
  // The step's name must come back as the exact original, control character included, since JSON
  // can escape it; the reason carries the shown form with U+FFFD. substr drops the opening quote
  // that dump() adds, as the raw string before it has already written one.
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

  // Unknown values are null rather than empty strings, and the lists are empty arrays, so each
  // member is present whatever happened to the run.
  auto errored = nlohmann::json::parse(JsonReport(Errored("no API key")));
  EXPECT_EQ(errored, nlohmann::json::parse(R"({"notifyID": null, "workflowID": "demo-complete",
    "phase": null, "resiliencyScore": null, "passed": false, "steps": [], "reasons": [],
    "error": "no API key"})"));

  auto timed_out = nlohmann::json::parse(JsonReport(
      Judged({.phase = "Running", .steps = {{.name = "a"}}}, {}, std::chrono::seconds(9))));
  // null means not judged, which a reader can tell apart from false.
  EXPECT_EQ(timed_out["steps"][0]["passed"], nullptr);
  EXPECT_EQ(timed_out["steps"][0]["probeSuccessPercentage"], nullptr);
}

// The whole text is compared because the escaping is the point. Underscores get a backslash so
// that they do not start emphasis, and the pipe gets one so that it does not end a table cell.
// Ampersands and angle brackets become entities, so the name's own "&amp;" turns into "&amp;amp;".
// The reasons use the same escaping as the table.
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

// A run of `count` chaos steps named by `name_of`, every one below the bound.
Report ManySteps(size_t count, const std::function<std::string(size_t)>& name_of) {
  // The phase fails as well, so the verdict holds one reason more than there are steps. Passing
  // the index to `name_of` lets a test tell which steps were shown.
  RunState run{.phase = "Completed_With_Probe_Failure"};
  for (size_t i = 0; i < count; ++i) run.steps.push_back({.name = name_of(i), .probe = 10});
  return Judged(std::move(run), {.min_probe = 50});
}

// Counts the lines that begin with `start`: for "| x" in "| x1\n- a\n| x2\n" it gives 2. A match
// in the middle of a line does not count, which keeps table rows and reasons apart.
size_t CountLines(const std::string& text, std::string_view start) {
  size_t n = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (text.compare(at, start.size(), start) == 0) ++n;
    // A last line without a newline is still looked at, and moving to the end of the text then
    // stops the loop.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return n;
}

TEST(SummaryReportTest, AtMostAThousandRows) {
  // The rows run from x0 to x999, so x1000 is the first one missing and 200 of the 1200 are left
  // out. The second argument is the place the notice sends the reader to for the full list.
  const std::string text = SummaryReport(
      ManySteps(1200, [](size_t i) { return "x" + std::to_string(i); }), "the JSON report");
  EXPECT_EQ(CountLines(text, "| x"), kMaxSummaryRows);
  EXPECT_NE(text.find("| x999 | 10% | 50% | **failed** |\n\n"
                      "200 more steps are left out; the JSON report has them all.\n\n"),
            std::string::npos);
  EXPECT_EQ(text.find("| x1000 |"), std::string::npos);
  EXPECT_LE(text.size(), kMaxSummaryBytes);
  // The row limit does not apply to the reasons, which have only the byte limit over the whole
  // summary to meet.
  EXPECT_EQ(CountLines(text, "- probe x"), 1200u);  // the reasons are all there: they fit
}

TEST(SummaryReportTest, AtMost256KiBWithLongNames) {
  // Each case holds far more text than fits: 600 names of 1500 bytes come to 900,000 bytes before
  // the reasons repeat them. A name_bytes of 0 selects names of 1500 ampersands, each of which
  // grows from one byte to the five of "&amp;". This shows that the limit is kept on escaped text,
  // not on the input.
  struct Case {
    std::string name;
    size_t steps, name_bytes;
  } cases[] = {
      {"long names", 600, 1500},
      {"names past the longest shown", 200, 5000},
      {"markup that escaping makes five times longer", 400, 0},
  };
  for (const Case& c : cases) {
    Report r = ManySteps(c.steps, [&](size_t i) {
      // The index in front keeps the names distinct.
      return c.name_bytes ? std::to_string(i) + "-" + std::string(c.name_bytes, 'n')
                          : std::to_string(i) + "-" + std::string(1500, '&');
    });
    // Set after judging, so the verdict still rests on the original phase.
    r.outcome.run->phase = std::string(100000, 'p');  // outside text in the heading too
    const std::string text = SummaryReport(r, "the JUnit report");
    EXPECT_LE(text.size(), kMaxSummaryBytes) << c.name;
    // Cutting to a byte limit must not leave half a character behind.
    EXPECT_TRUE(text::IsValidUtf8(text)) << c.name;
    // The header and the rule under it also begin with "| ", hence the 2.
    const size_t rows = CountLines(text, "| ") - 2;  // less the header and its rule
    const size_t reasons = CountLines(text, "- probe ");
    // Some rows must be shown and some left out; a summary that dropped the whole table would also
    // meet the byte limit.
    EXPECT_GT(rows, 0u) << c.name;
    EXPECT_LT(rows, c.steps) << c.name;
    // The number in the notice has to match the rows really written, wherever the limit fell.
    EXPECT_NE(text.find("\n\n" + std::to_string(c.steps - rows) +
                        " more steps are left out; the JUnit report has them all.\n"),
              std::string::npos)
        << c.name;
    // The notice about reasons is required only when some are missing. The phase's reason starts
    // with "- the run", so it is not among those counted here.
    if (reasons < c.steps) {
      EXPECT_NE(text.find(std::to_string(c.steps - reasons) +
                          " more reasons are left out; the JUnit report has them all.\n"),
                std::string::npos)
          << c.name;
    }
  }
}

TEST(SummaryReportTest, OneStepLeftOutIsSaidSo) {
  // 1001 steps leave exactly one out, which needs the singular "step is". With no second argument
  // the notice names the log.
  const std::string text =
      SummaryReport(ManySteps(1001, [](size_t i) { return "s" + std::to_string(i); }));
  EXPECT_NE(text.find("\n\n1 more step is left out; the log has them all.\n"), std::string::npos);
}

TEST(CutTextTest, AtACharacterBoundaryWithAnEllipsis) {
  // The limit includes the three bytes of the ellipsis. Seven bytes of text with a limit of 6
  // leave room for 3: one two-byte letter fits and half of the next is dropped, giving 5 bytes in
  // all. A text exactly at its limit is not cut, and with a limit of 3 nothing but the ellipsis is
  // left.
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"short", 5, "short"},
      {"longer", 5, "lo\xE2\x80\xA6"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 6, "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9x", 6, "\xC3\xA9\xE2\x80\xA6"},  // not through a character
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80\xE2\x80\xA6"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6, "\xE2\x80\xA6"},
      {"abcd", 3, "\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutText(c.in, c.max), c.out) << c.in;
    EXPECT_LE(CutText(c.in, c.max).size(), c.max) << c.in;
  }
}

TEST(DotenvReportTest, OneLinePerValueInOrder) {
  // The keys come in a fixed order with one line each.
  EXPECT_EQ(DotenvReport(Failing()),
            "QEL_NOTIFY_ID=n-1\n"
            "QEL_WORKFLOW_ID=demo-probe-failure\n"
            "QEL_PHASE=Completed_With_Probe_Failure\n"
            "QEL_RESILIENCY_SCORE=75\n"
            "QEL_PASSED=false\n"
            "QEL_STATUS=failed\n");
  // A fraction in the score is kept, while the whole number above has no decimal point. Empty
  // bounds let a run in phase Completed pass.
  Report passed = Judged({.phase = "Completed", .resiliency_score = 87.5}, {});
  EXPECT_NE(DotenvReport(passed).find("QEL_RESILIENCY_SCORE=87.5\nQEL_PASSED=true\n"
                                      "QEL_STATUS=passed\n"),
            std::string::npos);
  // An unknown value leaves its key in place with nothing after the equals sign, so a later step
  // finds all six variables defined.
  EXPECT_EQ(DotenvReport(Errored("no API key")),
            "QEL_NOTIFY_ID=\nQEL_WORKFLOW_ID=demo-complete\nQEL_PHASE=\nQEL_RESILIENCY_SCORE=\n"
            "QEL_PASSED=false\nQEL_STATUS=error\n");
}

TEST(DotenvReportTest, HostileValuesStayOneLineAndTheFileSmall) {
  Report r = Failing();
  // This id tries to end its line and add a QEL_PASSED=true of its own.
  r.outcome.notify_id = "n\nQEL_PASSED=true\r\n#x";
  r.outcome.run->phase = "\xFF" + std::string(100000, 'p');
  // As U+FFFD each stray byte would take three bytes, so the limit has to hold for the text
  // written rather than for the value given.
  r.workflow_id = std::string(3000, '\xE2') + "\x82\xAC";  // cut bytes, then one character
  const std::string text = DotenvReport(r);
  EXPECT_LT(text.size(), 4096u);
  EXPECT_TRUE(text::IsValidUtf8(text));
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
  }
  // Fatal, because the loop and the checks below index six lines.
  ASSERT_EQ(lines.size(), 6u) << text;
  const char* keys[] = {"QEL_NOTIFY_ID=",        "QEL_WORKFLOW_ID=", "QEL_PHASE=",
                        "QEL_RESILIENCY_SCORE=", "QEL_PASSED=",      "QEL_STATUS="};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_TRUE(lines[i].starts_with(keys[i])) << lines[i];
    EXPECT_EQ(lines[i].find('\r'), std::string::npos);
  }
  // The line feed, the carriage return and the second line feed each become one U+FFFD, and the
  // would-be assignment stays inside the value.
  EXPECT_EQ(lines[0], "QEL_NOTIFY_ID=n\xEF\xBF\xBDQEL_PASSED=true\xEF\xBF\xBD\xEF\xBF\xBD#x");
  // The value fills its limit exactly, ellipsis included: the letters before the cut are one byte
  // each, so no room is lost to a character boundary.
  EXPECT_EQ(lines[2].size(), std::string("QEL_PHASE=").size() + kDotenvValueBytes);
  EXPECT_TRUE(lines[2].ends_with("ppp\xE2\x80\xA6"));
  // The true verdict still stands on its own line.
  EXPECT_EQ(lines[4], "QEL_PASSED=false");
}

// Gives each test a fresh temporary directory. Creating one can fail, so it is done in SetUp,
// where a fatal assertion keeps the test body from running with no directory.
class ReportFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testutil::TempDir::Create("qel-gate-reports-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
  }
  // Empty until SetUp fills it, and held until the fixture is destroyed after the test.
  std::optional<testutil::TempDir> dir_;
};

TEST_F(ReportFilesTest, WriteReportsWritesEachAndNamesTheFirstFailure) {
  ReportPaths paths{.junit = dir_->Join("r.xml"),
                    .json = dir_->Join("r.json"),
                    .summary = dir_->Join("s.md"),
                    .step_summary = dir_->Join("step.md")};
  // A returned Error that tests false means that all the reports were written.
  ASSERT_FALSE(WriteReports(paths, Failing()));
  // A file that cannot be read counts as empty and so fails the comparison instead of ending the
  // test.
  EXPECT_EQ(testutil::ReadFile(paths.junit).value_or(""), JunitReport(Failing()));
  EXPECT_EQ(testutil::ReadFile(paths.json).value_or(""), JsonReport(Failing()));
  EXPECT_EQ(testutil::ReadFile(paths.summary).value_or(""), SummaryReport(Failing()));
  EXPECT_EQ(testutil::ReadFile(paths.step_summary).value_or(""), SummaryReport(Failing()));

  // The missing directory makes opening this one file fail.
  paths.json = dir_->Join("no/such/r.json");
  Error e = WriteReports(paths, Errored("x"));
  EXPECT_EQ(e.text(),
            "cannot write the report: open " + paths.json + ": no such file or directory");
  EXPECT_EQ(testutil::ReadFile(paths.junit).value_or(""),
            JunitReport(Errored("x")));  // the others are written
  // The step summary is appended to, so it holds both calls' text, while the JUnit file was
  // replaced by the second call.
  EXPECT_EQ(testutil::ReadFile(paths.step_summary).value_or(""),
            SummaryReport(Failing()) + SummaryReport(Errored("x")));
}

TEST_F(ReportFilesTest, WriteReportsWritesTheDotenvReport) {
  const std::string dotenv = dir_->Join("qel.env");
  // The other paths are left empty, and the call still succeeds with this one report.
  ASSERT_FALSE(WriteReports({.dotenv = dotenv}, Failing()));
  EXPECT_EQ(testutil::ReadFile(dotenv).value_or(""), DotenvReport(Failing()));
  // A dotenv file that cannot be opened is reported in the same words as the JSON report above.
  Error e = WriteReports({.dotenv = dir_->Join("no/qel.env")}, Failing());
  EXPECT_EQ(e.text(), "cannot write the report: open " + dir_->Join("no/qel.env") +
                          ": no such file or directory");
}

TEST_F(ReportFilesTest, TheSummaryNamesTheReportThatHoldsEveryStep) {
  // JSON is preferred to JUnit when both are written. A summary path does not count, since the
  // summary is the report that leaves steps out, so the last case falls to the log. These paths
  // are only compared, and no file is opened.
  struct Case {
    ReportPaths paths;
    std::string whole_list;
  } cases[] = {
      {{.junit = "r.xml", .json = "r.json"}, "the JSON report"},
      {{.junit = "r.xml"}, "the JUnit report"},
      {{.summary = "s.md"}, "the log"},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeListIn(c.paths), c.whole_list);

  // The same choice seen through WriteReports: with no JSON path given, the notice in the written
  // file has to name the JUnit report.
  ReportPaths paths{.junit = dir_->Join("r.xml"), .summary = dir_->Join("s.md")};
  Report many = ManySteps(1001, [](size_t i) { return "s" + std::to_string(i); });
  ASSERT_FALSE(WriteReports(paths, many));
  EXPECT_NE(testutil::ReadFile(paths.summary)
                .value_or("")
                .find("1 more step is left out; the JUnit report has them all."),
            std::string::npos);
}

// The JUnit file as python3-junitparser reads it: a reader this project did not write.
class JunitReaderTest : public ReportFilesTest {
 protected:
  // Writes the JUnit report to a file, runs the Python script on it and returns the one suite from
  // the JSON that the script prints. The checks before the return are not fatal, as the function
  // returns a value.
  nlohmann::json Read(const Report& report, const std::string& name) {
    const std::string path = dir_->Join(name);
    EXPECT_TRUE(testutil::WriteFile(path, JunitReport(report)));
    auto run = testutil::RunProgram(
        {"/usr/bin/python3", std::string(QEL_SOURCE_DIR) + "/testing/junit-read.py", path});
    EXPECT_TRUE(run) << run.error().text();
    // When the program could not be run there is no result to look into, so the caller gets a null
    // value.
    if (!run) return {};
    EXPECT_EQ(run->exit_code, 0) << run->err
                                 << "\n(scripts/bootstrap installs python3-junitparser)";
    // The last argument turns exceptions off: output that is not JSON gives a discarded value,
    // which the next check reports together with the output itself.
    auto doc = nlohmann::json::parse(run->out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << run->out;
    EXPECT_EQ(doc["suites"].size(), 1u) << run->out;
    return doc["suites"][0];
  }

  // The case names in document order, for comparing a whole list at once.
  static std::vector<std::string> Names(const nlohmann::json& suite) {
    std::vector<std::string> names;
    for (const auto& c : suite["cases"]) names.push_back(c["name"]);
    return names;
  }
};

TEST_F(JunitReaderTest, PassingRun) {
  // The score is known but has no bound, so it appears among the properties and not as a case.
  // That leaves two tests, the phase and the one step.
  Report r = Judged({.phase = "Completed",
                     .resiliency_score = 100,
                     .steps = {{.name = "pod-delete", .probe = 100, .seconds = 1.25}},
                     .seconds = 4},
                    {.min_probe = 90});
  nlohmann::json suite = Read(r, "pass.xml");
  EXPECT_EQ(suite["name"], "demo-probe-failure");
  EXPECT_EQ(suite["timestamp"], "2026-01-02T03:04:05");
  EXPECT_EQ(suite["time"], 12.345);
  // The score is the string "100" here, since JUnit properties hold text; the JSON report writes a
  // number.
  EXPECT_EQ(suite["properties"],
            nlohmann::json::parse(R"({"notifyID": "n-1", "workflowID": "demo-probe-failure",
                                      "phase": "Completed", "resiliencyScore": "100"})"));
  // Compared twice, with the totals under "counted" and with the suite's own four members, so that
  // the two have to agree.
  const auto zero = nlohmann::json::parse(R"({"tests": 2, "failures": 0, "errors": 0,
                                               "skipped": 0})");
  EXPECT_EQ(suite["counted"], zero);
  for (const char* key : {"tests", "failures", "errors", "skipped"}) {
    EXPECT_EQ(suite[key], zero[key]) << key;
  }
  EXPECT_EQ(suite["cases"], nlohmann::json::parse(R"([
    {"name": "phase", "classname": "qel-gate.demo-probe-failure", "time": 4.0, "results": []},
    {"name": "probe: pod-delete", "classname": "qel-gate.demo-probe-failure", "time": 1.25,
     "results": []}])"));
}

TEST_F(JunitReaderTest, FailingRunWithHostileNames) {
  nlohmann::json suite = Read(Failing(), "fail.xml");
  EXPECT_EQ(suite["failures"], 3);
  EXPECT_EQ(suite["counted"]["failures"], 3);
  EXPECT_EQ(Names(suite),
            (std::vector<std::string>{"phase", "probe: pod-delete", "probe: " + kHostileShown,
                                      "resiliency score"}));
  // Index 2 is the step with the awkward name, after the phase and pod-delete.
  const nlohmann::json& failure = suite["cases"][2]["results"][0];
  EXPECT_EQ(failure["kind"], "failure");
  EXPECT_EQ(failure["type"], "probe");
  EXPECT_EQ(failure["message"],
            "probe " + kHostileShown + " succeeded 50%, below the bound of 90%");
  // The second reader also has to find the same words in the attribute and in the element's text.
  EXPECT_EQ(failure["text"], failure["message"]);
}

TEST_F(JunitReaderTest, TwoFailingStepsOfOneNameAreTwoCases) {
  Report r =
      Judged({.phase = "Completed",
              .steps = {{.name = "pod-delete", .probe = 10}, {.name = "pod-delete", .probe = 20}}},
             {.min_probe = 50});
  nlohmann::json suite = Read(r, "dup.xml");
  // A reader that tells cases apart by classname and name would merge these two without the
  // suffix, because the classname is the same for both.
  EXPECT_EQ(Names(suite),
            (std::vector<std::string>{"phase", "probe: pod-delete", "probe: pod-delete #2"}));
  EXPECT_EQ(suite["failures"], 2);
  EXPECT_EQ(suite["counted"]["failures"], 2);
  EXPECT_EQ(suite["cases"][1]["classname"], suite["cases"][2]["classname"]);
  // The suffix stays in the case's name: the message still says "pod-delete", and 20% shows that
  // it belongs to the second step.
  EXPECT_EQ(suite["cases"][2]["results"][0]["message"],
            "probe pod-delete succeeded 20%, below the bound of 50%");
}

TEST_F(JunitReaderTest, ErrorAndANegativeWait) {
  Report r = Errored("the service said: no\x01 access");
  // A negative wait must not reach the file as a negative time; it is expected to read as 0.
  r.outcome.elapsed = std::chrono::milliseconds(-5);
  nlohmann::json suite = Read(r, "error.xml");
  EXPECT_EQ(suite["errors"], 1);
  EXPECT_EQ(suite["counted"], nlohmann::json::parse(R"({"tests": 1, "failures": 0, "errors": 1,
                                                         "skipped": 0})"));
  EXPECT_EQ(suite["time"], 0.0);
  // The start was not set, so the epoch is written instead of the attribute being left out.
  EXPECT_EQ(suite["timestamp"], "1970-01-01T00:00:00");
  EXPECT_EQ(suite["cases"][0]["results"], nlohmann::json::parse(R"([{"kind": "error",
    "type": "error", "message": "the service said: no\ufffd access",
    "text": "the service said: no\ufffd access"}])"));
}

TEST_F(JunitReaderTest, TimeoutSkipsSteps) {
  nlohmann::json suite = Read(Judged({.phase = "Running", .steps = {{.name = "a"}}},
                                     {.min_probe = 1}, std::chrono::seconds(30)),
                              "timeout.xml");
  // The skipped step is checked in the suite's total, in the counted cases and in the case's own
  // result, so a timeout cannot pass for a failed or a passing step.
  EXPECT_EQ(suite["skipped"], 1);
  EXPECT_EQ(suite["counted"]["skipped"], 1);
  EXPECT_EQ(suite["cases"][0]["results"][0]["type"], "timeout");
  EXPECT_EQ(suite["cases"][1]["results"][0]["kind"], "skipped");
}

}  // namespace
}  // namespace qel::gate
