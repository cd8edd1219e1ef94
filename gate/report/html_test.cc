// The HTML report, read back with an XML parser (the writer keeps it well-formed XML as well as
// HTML5): what a reader's browser would take as markup, and what it would show.
#include "gate/report/html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gate/report/html-chart.h"
#include "gate/report/html-palette.h"
#include "gate/report/html-text.h"
#include "pkg/text/utf8.h"
#include "testing/gate-records.h"

namespace qel::gate {
namespace {

using std::chrono::seconds;
using testutil::Alone;
using testutil::Errored;
using testutil::Failing;
using testutil::Judged;
using testutil::ManySteps;
using testutil::Passing;
using testutil::Skipped;
using testutil::Suite;

// The three UTF-8 bytes of U+FFFD, the replacement character. The tests join it to expected
// strings wherever the writer must swap out something HTML cannot hold.
const std::string kFffd = "\xEF\xBF\xBD";

// Texts that would open an element, an attribute or an entity if they were not escaped.
const std::vector<std::string> kHostile = {
    "<script>alert(1)</script>",
    "\"><img src=x onerror=alert(1)>",
    "</svg><b>",
    "&amp;",
};

// Nodes taken from the result are handles into the document, so a caller has to keep it in a local
// for as long as it uses them. A parse error is reported without stopping the test, with up to 400
// bytes of the page from 200 before the error. The start is clamped, so an error at offset 50
// prints from 0 and substr never gets a negative position.
pugi::xml_document Parse(const std::string& html) {
  pugi::xml_document doc;
  // With parse_default, pugixml decodes references in text and attribute values and drops text
  // nodes that are nothing but white space. The comparisons further down rely on both: they see
  // what a reader sees, without the page's indentation.
  const pugi::xml_parse_result parsed = doc.load_string(html.c_str(), pugi::parse_default);
  EXPECT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << "\n"
                      << html.substr(
                             static_cast<std::size_t>(std::max<ptrdiff_t>(parsed.offset - 200, 0)),
                             400);
  return doc;
}

// All the text under `node`, as a reader sees it (references decoded).
std::string TextOf(pugi::xml_node node) {
  // Pieces are joined in document order with nothing between them, so a table row reads as its
  // cells run together: the cells "Runs" and "1 run: 1 passed" give "Runs1 run: 1 passed". The row
  // strings expected in the tests have this form. A null node gives an empty string.
  std::string out;
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      out += n.value();
    } else if (n.type() == pugi::node_element) {
      out += TextOf(n);
    }
  }
  return out;
}

// Collects matching elements at any depth below `root`, in document order; `root` itself is not
// tested, as traverse starts from its children. The walker is a local struct and cannot capture,
// so it is handed pointers to the predicate and the result, both of which outlive the traversal.
std::vector<pugi::xml_node> All(pugi::xml_node root, const std::function<bool(pugi::xml_node)>& f) {
  std::vector<pugi::xml_node> out;
  struct Walker : pugi::xml_tree_walker {
    const std::function<bool(pugi::xml_node)>* f;
    std::vector<pugi::xml_node>* out;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_element && (*f)(n)) out->push_back(n);
      return true;
    }
  } walker;
  walker.f = &f;
  walker.out = &out;
  root.traverse(walker);
  return out;
}

// Searches at any depth, so called on a section it finds the rows or cells of every table inside
// it. Tests that need one table's rows go through RowsOf or step down by child() instead.
std::vector<pugi::xml_node> Named(pugi::xml_node root, std::string_view name) {
  return All(root, [&](pugi::xml_node n) { return name == n.name(); });
}

// Doubles as the check that an id is used once: two elements sharing it fail the test, though the
// first is still returned. An absent id gives a null node, which is false in a condition, so
// callers use that to assert that a chart or section is missing.
pugi::xml_node ById(pugi::xml_node root, std::string_view id) {
  std::vector<pugi::xml_node> found =
      All(root, [&](pugi::xml_node n) { return id == n.attribute("id").value(); });
  EXPECT_LE(found.size(), 1u) << id;
  return found.empty() ? pugi::xml_node() : found.front();
}

// Counts matches that do not overlap, since the search resumes after the whole match. `what` must
// not be empty: `at` would then never advance and the loop would not end.
std::size_t Occurrences(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The bars of a chart.
std::size_t Bars(pugi::xml_node svg) {
  // Looks at direct children of the svg alone, so a rect inside a pattern under defs is not
  // counted, and the class test leaves out other rects such as the box behind a text. The
  // comparison adds 0 or 1.
  std::size_t n = 0;
  for (pugi::xml_node rect : svg.children("rect")) {
    n += std::string_view(rect.attribute("class").value()) == "bar";
  }
  return n;
}

// The rows of the body of the table captioned by text starting with `caption`.
std::size_t RowsOf(pugi::xml_node root, std::string_view caption) {
  // The first table whose caption matches wins, so a caller with several runs passes the run's
  // section as `root`. A missing table fails the test here and returns 0 rather than stopping it.
  for (pugi::xml_node table : Named(root, "table")) {
    if (TextOf(table.child("caption")).starts_with(caption)) {
      return static_cast<std::size_t>(std::distance(table.child("tbody").children("tr").begin(),
                                                    table.child("tbody").children("tr").end()));
    }
  }
  ADD_FAILURE() << "no table captioned " << caption;
  return 0;
}

// Puts the same text in the workflow, run id, phase, step name, phase seen and run name, so one
// record reaches every place these are written. The step has both a start and an end, which gives
// it a bar in the times chart, and own_start with own_wait gives the run a bar in the timeline. A
// probe of 40 against a bound of 90 makes the step fail.
RunRecord Hostile(const std::string& value) {
  RunRecord r =
      Judged(value, value,
             {.phase = value,
              .resiliency_score = 50,
              .steps = {{.name = value, .probe = 40, .started_at = 100, .finished_at = 103}}},
             {.min_probe = 90});
  r.name = value;
  r.outcome.timeline = {{.phase = value, .at = seconds(2)}};
  r.outcome.own_start = testutil::kRunStart;
  r.outcome.own_wait = seconds(4);
  return r;
}

// Replacement goes by character, not byte: the two bytes of a C1 control give one U+FFFD, while
// each stray byte gives its own. Tab, newline and carriage return are replaced as well. The
// literal with \xFF is split because \xFFb would be read as one escape. HtmlShown's limit counts
// the text before escaping: nine "<" and the three-byte ellipsis make 12, though the escaped
// result is 39 bytes long.
TEST(HtmlTextTest, EscapesMarkupAndReplacesWhatHtmlCannotHold) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"</svg><b>", "&lt;/svg&gt;&lt;b&gt;"},
      {"&amp;", "&amp;amp;"},
      {"it's", "it&#39;s"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},  // valid text stays
      {"a\xFF"
       "b\xC3",
       "a" + kFffd + "b" + kFffd},  // invalid bytes
      {"a\x01\tb\nc\rd\x7F", "a" + kFffd + kFffd + "b" + kFffd + "c" + kFffd + "d" + kFffd},
      {"c1\xC2\x85", "c1" + kFffd},                 // C1 control
      {"\xEF\xBF\xBE\xEF\xB7\x90", kFffd + kFffd},  // noncharacters
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlText(c.in), c.want) << c.in;
  // Cut first (to 12 bytes, the ellipsis included), then escaped.
  EXPECT_EQ(HtmlShown(std::string(100, '<'), 12),
            "&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;\xE2\x80\xA6");
}

// WCAG 2's relative luminance and contrast ratio.
double Luminance(std::string_view hex) {
  // `hex` has the form #rrggbb, so channel i starts at 1 + 2 * i: 1 for red, 3 for green, 5 for
  // blue. Each is scaled to 0..1 and made linear before weighting. For #777777 each channel is 119
  // / 255 = 0.467, which becomes about 0.184, and so does the luminance, as the weights add up to
  // 1.
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    const double c = std::stoi(std::string(hex.substr(1 + 2 * i, 2)), nullptr, 16) / 255.0;
    rgb[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

// The order of the two colours does not matter, as the lighter always goes on top. Black and white
// give 1.05 / 0.05 = 21, the largest ratio there is; equal colours give 1.
double Contrast(std::string_view a, std::string_view b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Checks the helper itself, since the palette test below is worth no more than this formula.
// #777777 on white is a useful sample: at 4.48 it falls just short of the 4.5 demanded of text
// there.
TEST(HtmlPaletteTest, TheContrastFormulaMatchesKnownRatios) {
  EXPECT_NEAR(Contrast("#000000", "#ffffff"), 21.0, 1e-9);
  EXPECT_NEAR(Contrast("#777777", "#ffffff"), 4.48, 0.01);
  EXPECT_NEAR(Contrast("#ffffff", "#ffffff"), 1.0, 1e-9);
}

// WCAG's AA level asks 4.5 of normal text and 3 of graphics, hence the two limits. The strict
// #rrggbb pattern matters to Luminance too, which reads the digits by position. The first check
// ties the table's order to the Paint enum, so a new paint has to be inserted at the same place in
// both.
TEST(HtmlPaletteTest, EveryTextMeetsAaAndEveryBarShowsOnThePage) {
  for (std::size_t i = 0; i < kHtmlPalette.size(); ++i) {
    const PaletteEntry& e = kHtmlPalette[i];
    EXPECT_EQ(static_cast<std::size_t>(e.paint), i) << e.use;  // PaletteOf finds it
    EXPECT_TRUE(std::regex_match(std::string(e.text), std::regex("#[0-9a-f]{6}"))) << e.use;
    EXPECT_TRUE(std::regex_match(std::string(e.background), std::regex("#[0-9a-f]{6}"))) << e.use;
    EXPECT_GE(Contrast(e.text, e.background), 4.5) << e.use;
  }
  const std::string_view page = PaletteOf(Paint::kPage).background;
  for (Paint bar : {Paint::kPassed, Paint::kFailed, Paint::kError, Paint::kNotJudged}) {
    EXPECT_GE(Contrast(PaletteOf(bar).background, page), 3.0) << PaletteOf(bar).use;
  }
  // A bar not waited for shows by its hatching.
  EXPECT_GE(Contrast(PaletteOf(Paint::kMuted).text, page), 3.0);
  // The hatching is seen against the bar's own fill as well as against the page, so its colour has
  // to stand out from both.
  EXPECT_GE(Contrast(PaletteOf(Paint::kMuted).text, PaletteOf(Paint::kSkipped).background), 3.0);
}

// Nothing in the page runs, loads or styles an element inline; every id is the writer's own.
void ExpectInert(const std::string& html) {
  // These first checks read the raw page, not the parsed one: once references are decoded, an
  // escaped "&lt;script" and a real tag would both read as "<script". In the raw string only real
  // markup can match.
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << html.substr(0, 80);
  EXPECT_TRUE(text::IsValidUtf8(html));
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // In every tag, its quoted values left aside (escaped text holds no raw "<", ">" or quote):
  // no event handler, no style attribute.
  const std::regex tag("<[a-zA-Z][^>]*>"), quoted("\"[^\"]*\""),
      handler("\\s(on[a-z]+|style)\\s*=", std::regex::icase);
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator();
       ++it) {
    // Values are emptied so that text inside them is not mistaken for an attribute. A link's title
    // may rightly hold "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;", whose " onerror=" would
    // match `handler`; cut down to title="" it does not, while a real onerror attribute keeps its
    // name and is caught.
    const std::string names = std::regex_replace(it->str(), quoted, "\"\"");
    EXPECT_FALSE(std::regex_search(names, handler)) << it->str();
  }
  const pugi::xml_document doc = Parse(html);
  EXPECT_EQ(Named(doc, "h1").size(), 1u);
  // A list of what is allowed rather than of what is forbidden, so an element the writer starts to
  // use fails here until it is added. "title" stands for both the page's title and a chart's.
  const std::set<std::string> known = {
      "html",    "head", "meta",  "title",   "style", "body",   "header",     "main", "footer",
      "section", "h1",   "h2",    "h3",      "p",     "figure", "figcaption", "ul",   "li",
      "a",       "div",  "table", "caption", "thead", "tbody",  "tr",         "th",   "td",
      "svg",     "desc", "defs",  "pattern", "rect",  "line",   "text"};
  for (pugi::xml_node n : All(doc, [](pugi::xml_node) { return true; })) {
    EXPECT_TRUE(known.contains(n.name())) << n.name();
    for (pugi::xml_attribute a : n.attributes()) {
      const std::string name = a.name();
      EXPECT_FALSE(name.starts_with("on")) << name;
      EXPECT_NE(name, "style");
      if (name == "id") {
        EXPECT_TRUE(std::regex_match(a.value(), std::regex("[a-z0-9-]+"))) << a.value();
      }
      // Links may lead only to a run's section in the same page, and a fill may refer only to a
      // pattern by a local id. Either pattern would reject an address that makes the browser load
      // something.
      if (name == "href") {
        EXPECT_TRUE(std::regex_match(a.value(), std::regex("#run-[0-9]+"))) << a.value();
      }
      if (name == "fill" && std::string(a.value()).starts_with("url(")) {
        EXPECT_TRUE(std::regex_match(a.value(), std::regex("url\\(#[a-z0-9-]+\\)"))) << a.value();
      }
    }
  }
  for (pugi::xml_node svg : Named(doc, "svg")) {
    // A screen reader takes the chart as one image, named by its title and desc through
    // aria-labelledby. Both ids carry the chart's own id as a prefix, so they stay unique on a
    // page with many charts. The viewBox is needed for the drawing to scale with a width of 100%.
    EXPECT_STREQ(svg.attribute("role").value(), "img");
    EXPECT_STREQ(svg.attribute("width").value(), "100%");
    EXPECT_TRUE(svg.attribute("viewBox"));
    const std::string id = svg.attribute("id").value();
    EXPECT_EQ(std::string(svg.attribute("aria-labelledby").value()), id + "-title " + id + "-desc");
    EXPECT_FALSE(TextOf(svg.child("title")).empty()) << id;
    EXPECT_FALSE(TextOf(svg.child("desc")).empty()) << id;
    EXPECT_EQ(std::string(svg.child("title").attribute("id").value()), id + "-title");
  }
}

// With --max-drop, the step table has a baseline column after the bound, and each bar its mark.
TEST(HtmlReportTest, TheStepTableShowsEachBaseline) {
  const std::string compared =
      HtmlReport(testutil::Alone(testutil::Compared(70, testutil::BaselineOf(5, 95))));
  ExpectInert(compared);
  const pugi::xml_document doc = Parse(compared);
  EXPECT_NE(compared.find(">baseline</th>"), std::string::npos) << compared;
  // The axis is 358 - 2 = 356 units long, so the mark for 95% stands at 2 + 0.95 * 356 = 340.2,
  // the x1 looked for next.
  EXPECT_NE(compared.find(">95%</td>"), std::string::npos) << compared;
  // ... and the probe chart draws it on the step's bar: 95% of the axis, from x 2 to 358.
  EXPECT_NE(compared.find("<line class=\"mark\" x1=\"340.2\""), std::string::npos) << compared;
  EXPECT_NE(compared.find("The short solid line across a bar is the step&#39;s baseline"),
            std::string::npos);
  // The counterpart: a run compared with no baseline has neither the column nor the marks, so the
  // checks above cannot pass on something that is always written.
  const std::string plain = HtmlReport(testutil::Alone(Passing("demo-complete", "n-1")));
  EXPECT_EQ(plain.find(">baseline</th>"), std::string::npos);
  EXPECT_EQ(plain.find("class=\"mark\""), std::string::npos);
}

TEST(HtmlReportTest, HostileTextShowsAsWrittenEverywhere) {
  std::vector<RunRecord> runs;
  for (const std::string& v : kHostile) runs.push_back(Hostile(v));
  // The run with an error goes in after the four hostile ones, which makes its section run-5, the
  // id read at the end of the test.
  RunRecord errored = Errored("demo-error", kHostile[1]);
  runs.push_back(errored);
  const SuiteReport suite = Suite(std::move(runs));
  const std::string html = HtmlReport(suite, "the JSON report");
  ExpectInert(html);
  const pugi::xml_document doc = Parse(html);
  const std::vector<std::string> names = RunNames(suite);
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    // `v` is compared with decoded text, so it must have been escaped exactly once. The sample
    // "&amp;" shows the difference: unescaped it would read back as "&", and escaped twice as
    // "&amp;amp;".
    const std::string& v = kHostile[i];
    SCOPED_TRACE(v);
    EXPECT_GT(Occurrences(html, HtmlText(v)), 0u);
    const pugi::xml_node section = ById(doc, "run-" + std::to_string(i + 1));
    ASSERT_TRUE(section);
    // In text: the heading, the facts, the step and phase tables.
    EXPECT_NE(TextOf(section.child("h2")).find(names[i]), std::string::npos);
    std::vector<std::string> cells;
    for (pugi::xml_node td : Named(section, "td")) cells.push_back(TextOf(td));
    EXPECT_GE(std::ranges::count(cells, v), 4) << "workflow, run, phase, step, phase seen";
    // In an attribute: the link to the run's section names it.
    bool linked = false;
    for (pugi::xml_node a : Named(doc, "a")) {
      linked =
          linked || (std::string(a.attribute("href").value()) == "#run-" + std::to_string(i + 1) &&
                     a.attribute("title").value() == names[i]);
    }
    EXPECT_TRUE(linked);
    // In SVG text: the step chart, the step times and the timeline name it.
    for (const std::string& chart :
         {"run-" + std::to_string(i + 1) + "-steps", "run-" + std::to_string(i + 1) + "-times"}) {
      const pugi::xml_node svg = ById(doc, chart);
      ASSERT_TRUE(svg) << chart;
      // Only the svg's direct text elements are gathered, so a name that also occurs in the
      // chart's title or desc is not counted. The count of 1 means one label per step, neither
      // lost nor repeated.
      std::vector<std::string> texts;
      for (pugi::xml_node t : svg.children("text")) texts.push_back(TextOf(t));
      EXPECT_EQ(std::ranges::count(texts, v), 1) << chart;
    }
    std::vector<std::string> texts;
    for (pugi::xml_node t : ById(doc, "timeline").children("text")) texts.push_back(TextOf(t));
    EXPECT_EQ(std::ranges::count(texts, names[i]), 1);
  }
  // The error text of a run that could not be judged.
  EXPECT_NE(TextOf(ById(doc, "run-5")).find("could not judge the run: " + kHostile[1]),
            std::string::npos);
}

TEST(HtmlReportTest, InvalidUtf8AndControlsBecomeTheReplacementCharacter) {
  RunRecord r = Judged({.phase = "Completed\x01",
                        .steps = {{.name = "bad\xFF"
                                           "step\n",
                                   .probe = 100}}});
  // \xC3 opens a two-byte sequence that "f" does not continue, so that one byte is replaced and
  // the "f" has to survive. The literal is split because \xC3f would be read as a single longer
  // escape.
  r.request.WorkflowID =
      "work\xC3"
      "flow";
  const std::string html = HtmlReport(Alone(r));
  ExpectInert(html);
  EXPECT_NE(html.find("bad" + kFffd + "step" + kFffd), std::string::npos);
  EXPECT_NE(html.find("Completed" + kFffd), std::string::npos);
  EXPECT_NE(html.find("work" + kFffd + "flow"), std::string::npos);
}

TEST(HtmlReportTest, TheVerdictAndTheFactsComeFirst) {
  RunRecord probe_bound = Passing("demo-complete", "n-1");  // --min-probe 90
  RunRecord no_bounds = Judged("demo-complete", "n-1", {.phase = "Completed"});
  RunRecord scored = Judged("demo-complete", "n-1", {.phase = "Completed", .resiliency_score = 70},
                            {.expect_phases = {"Completed", "Stopped"}, .min_score = 80});
  RunRecord errored = Errored("demo-error", "no such workflow");
  // The loop below looks for the same Started row in every case, so this record is given the
  // common start by hand.
  errored.outcome.started = testutil::kRunStart;
  struct Case {
    std::string name;
    SuiteReport suite;
    std::string h1;
    std::vector<std::string> facts;
  } cases[] = {
      {"passed",
       Alone(probe_bound),
       "qel-gate: \u2713 PASSED",
       {"Runs1 run: 1 passed", "--expect-phaseCompleted", "--min-probe90%", "--min-scorenone"}},
      {"no bounds",
       Alone(no_bounds),
       "qel-gate: \u2713 PASSED",
       {"--min-probenone", "--min-scorenone"}},
      {"failed",
       Alone(scored),
       "qel-gate: \u2717 FAILED",
       {"--expect-phaseCompleted, Stopped", "--min-score80%"}},
      {"error", Alone(errored), "qel-gate: \u26A0 ERROR: could not judge", {"Runs1 run: 1 error"}},
      {"suite",
       testutil::MixedSuite(),
       "qel-gate: \u2717 FAILED",
       {"Runs5 runs: 2 passed, 1 failed, 1 error, 1 skipped", "Waited20s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = HtmlReport(c.suite);
    ExpectInert(html);
    const pugi::xml_document doc = Parse(html);
    const pugi::xml_node header = doc.child("html").child("body").child("header");
    EXPECT_EQ(TextOf(header.child("h1")), c.h1);
    std::vector<std::string> facts;
    for (pugi::xml_node tr : Named(header, "tr")) facts.push_back(TextOf(tr));
    EXPECT_NE(std::ranges::find(facts, "Started2026-01-02T03:04:05Z (UTC)"), facts.end());
    // The version is not pinned, so that a new one does not break the test. "Versionqel-gate " is
    // 16 characters long, so a size over 17 asks for at least two characters of version after it.
    EXPECT_NE(std::ranges::find_if(facts,
                                   [](const std::string& f) {
                                     return f.starts_with("Versionqel-gate ") && f.size() > 17;
                                   }),
              facts.end());
    for (const std::string& f : c.facts) {
      EXPECT_NE(std::ranges::find(facts, f), facts.end()) << f;
    }
    EXPECT_EQ(html, HtmlReport(c.suite)) << "the same record gives the same page";
  }
}

TEST(HtmlReportTest, TheTableOfRunsHasOneRowEach) {
  SuiteReport suite = testutil::MixedSuite();
  // Three ways the last column can read: a start and a wait of 75 s give "1m15s"; no start gives
  // "not started"; and the run not waited for says so even though it is given a start here, so its
  // verdict goes before its times.
  suite.runs[0].outcome.own_start = testutil::kRunStart;
  suite.runs[0].outcome.own_wait = seconds(75);
  suite.runs[3].outcome.own_start = testutil::kRunStart;
  const pugi::xml_document doc = Parse(HtmlReport(suite));
  const pugi::xml_node table = ById(doc, "runs").child("div").child("table");
  std::vector<std::string> rows;
  for (pugi::xml_node tr : table.child("tbody").children("tr")) {
    std::string row;
    // The bar after each cell keeps the columns apart, so an empty or missing cell shows up in the
    // comparison. Figures that a run does not have are expected as an em dash, not as an empty
    // cell.
    for (pugi::xml_node td : tr.children("td")) row += TextOf(td) + "|";
    rows.push_back(row);
  }
  EXPECT_EQ(
      rows,
      (std::vector<std::string>{
          "1|demo-complete|n-1|Completed|100%|\u2713 passed|1m15s|",
          "2|demo-probe-failure|n-2|Completed_With_Probe_Failure|50%|\u2717 failed|not started|",
          "3|demo-error|\u2014|\u2014|\u2014|\u26A0 error|not started|",
          "4|demo-never-ends|n-4|Running|\u2014|\u2298 not waited for|not waited for|",
          "5|demo-complete|n-5|Completed|100%|\u2713 passed|not started|"}));
}

TEST(HtmlReportTest, OnlyASuiteHasATimeline) {
  SuiteReport suite = testutil::MixedSuite();
  for (std::size_t i = 0; i < suite.runs.size(); ++i) {
    if (i == 2) continue;  // its launch was never answered: no start of its own
    suite.runs[i].outcome.own_start = testutil::kRunStart + seconds(i);
    suite.runs[i].outcome.own_wait = seconds(5);
  }
  const pugi::xml_document doc = Parse(HtmlReport(suite));
  const pugi::xml_node timeline = ById(doc, "timeline");
  ASSERT_TRUE(timeline);
  EXPECT_EQ(Bars(timeline), 4u) << "one bar per run that started";
  std::vector<std::string> texts;
  for (pugi::xml_node t : timeline.children("text")) texts.push_back(TextOf(t));
  const std::vector<std::string> names = RunNames(suite);
  for (const std::string& name : names) EXPECT_EQ(std::ranges::count(texts, name), 1) << name;
  // The counts add up to the five runs, so each has exactly one verdict text, even the one with no
  // bar. The skipped run was given a wait of 5 s above, yet its text carries no seconds.
  const std::pair<std::string, int> verdicts[] = {{"\u2713 passed, 5s", 2},
                                                  {"\u2717 failed, 5s", 1},
                                                  {"\u26A0 error, not started", 1},
                                                  {"\u2298 not waited for", 1}};
  for (const auto& [verdict, n] : verdicts)
    EXPECT_EQ(std::ranges::count(texts, verdict), n) << verdict;
  // The run not waited for is hatched.
  std::size_t hatched = 0;
  for (pugi::xml_node rect : timeline.children("rect")) {
    hatched += std::string(rect.attribute("fill").value()) == "url(#timeline-hatch)";
  }
  EXPECT_EQ(hatched, 1u);
  EXPECT_TRUE(ById(doc, "timeline-hatch"));
  EXPECT_EQ(RowsOf(doc, "The timeline in figures"), 5u);

  // This run still has its start and wait, so it is the number of runs, not a lack of times, that
  // leaves the timeline out. Its section has to go as well, so that no heading stands over
  // nothing.
  const pugi::xml_document one = Parse(HtmlReport(Alone(suite.runs[0])));
  EXPECT_FALSE(ById(one, "timeline"));
  EXPECT_FALSE(ById(one, "timeline-section"));
}

TEST(HtmlReportTest, EachRunShowsItsStepsBoundAndPhases) {
  RunRecord r = testutil::FailingEveryCheck();
  r.outcome.own_start = testutil::kRunStart;
  // Phase times are counted from the run's start and shown to a tenth where they are not whole:
  // 1500 ms is expected as "1.5s" and 9 s as "9s" in the rows below.
  r.outcome.timeline = {{.phase = "Running", .at = std::chrono::milliseconds(1500)},
                        {.phase = "Completed_With_Probe_Failure", .at = seconds(9)}};
  const std::string html = HtmlReport(Alone(r));
  ExpectInert(html);
  const pugi::xml_document doc = Parse(html);
  const pugi::xml_node section = ById(doc, "run-1");
  const pugi::xml_node chart = ById(doc, "run-1-steps");
  ASSERT_TRUE(chart);
  EXPECT_EQ(Bars(chart), 2u);
  std::vector<std::string> texts;
  for (pugi::xml_node t : chart.children("text")) texts.push_back(TextOf(t));
  for (const char* t :
       {"\u2713 100% passed", "\u2717 50% failed", "--min-probe 90%", "pod-delete"}) {
    EXPECT_EQ(std::ranges::count(texts, t), 1) << t;
  }
  // The bound's line stands at 90% of the axis.
  std::set<std::string> dashed;
  for (pugi::xml_node line : chart.children("line")) {
    if (line.attribute("stroke-dasharray")) dashed.insert(line.attribute("x1").value());
  }
  // 2 + 0.9 * 356 = 322.4. Collecting into a set allows the bound to be drawn in several pieces,
  // provided that every dashed line in the chart starts at the same x.
  EXPECT_EQ(dashed, (std::set<std::string>{"322.4"}));
  // The failed bar is red, the passed one green, each with its word and symbol on it.
  std::vector<std::string> fills;
  for (pugi::xml_node rect : chart.children("rect")) {
    if (std::string_view(rect.attribute("class").value()) == "bar") {
      fills.emplace_back(rect.attribute("fill").value());
    }
  }
  // Compared as a list, so the bars must also come in the order of the steps: the one at 100%
  // first, then the one at 50%.
  EXPECT_EQ(fills, (std::vector<std::string>{std::string(PaletteOf(Paint::kPassed).background),
                                             std::string(PaletteOf(Paint::kFailed).background)}));
  std::vector<std::string> rows;
  for (pugi::xml_node tr : Named(section, "tr")) rows.push_back(TextOf(tr));
  for (const std::string& row :
       {std::string("1pod-delete100%90%\u2713 passed"),
        "2" + testutil::kHostileStepShown + "50%90%\u2717 failed", std::string("Running1.5s"),
        std::string("Completed_With_Probe_Failure9s"),
        std::string("Resiliency score75% (bound 80%: \u2717 failed)")}) {
    EXPECT_NE(std::ranges::find(rows, row), rows.end()) << row;
  }
  std::vector<std::string> reasons;
  for (pugi::xml_node li : Named(section, "li")) reasons.push_back(TextOf(li));
  EXPECT_EQ(reasons.size(), r.outcome.verdict->reasons.size());
  // No times given: no time chart and no time columns.
  EXPECT_FALSE(ById(doc, "run-1-times"));
  EXPECT_EQ(html.find("<th scope=\"col\">starts</th>"), std::string::npos);
}

TEST(HtmlReportTest, StepsWithTimesAreDrawnOnOneAxis) {
  // Step times are seconds since the epoch. Step c has a start but no end, so it belongs in the
  // table but not in the chart.
  RunRecord r =
      Judged({.phase = "Completed",
              .steps = {{.name = "a", .probe = 100, .started_at = 1000, .finished_at = 1004},
                        {.name = "b", .probe = 100, .started_at = 1004, .finished_at = 1010.5},
                        {.name = "c", .probe = 100, .started_at = 1010.5}}},
             {.min_probe = 90});
  const std::string html = HtmlReport(Alone(r));
  ExpectInert(html);
  const pugi::xml_document doc = Parse(html);
  const pugi::xml_node times = ById(doc, "run-1-times");
  ASSERT_TRUE(times);
  EXPECT_EQ(Bars(times), 2u) << "the step with no end has no bar";
  std::vector<std::string> texts;
  for (pugi::xml_node t : times.children("text")) texts.push_back(TextOf(t));
  // Durations are 1004 - 1000 = 4 s and 1010.5 - 1004 = 6.5 s. The last end is 10.5 s after the
  // first start, and the axis runs on to a round 15 s. "0s" is the axis's origin, the earliest
  // start; the desc gives its clock time, 1000 s after the epoch, or 00:16:40.
  for (const char* t : {"\u2713 passed, 4s", "\u2713 passed, 6.5s", "0s", "15s"}) {
    EXPECT_EQ(std::ranges::count(texts, t), 1) << t;
  }
  EXPECT_NE(TextOf(times.child("desc")).find("1970-01-01T00:16:40Z"), std::string::npos);
  std::vector<std::string> rows;
  for (pugi::xml_node tr : Named(ById(doc, "run-1"), "tr")) rows.push_back(TextOf(tr));
  // The last three cells are start, end and duration, the first two counted from the earliest
  // start, so b reads 4s, 10.5s, 6.5s. Step c keeps its start and shows a dash for the two figures
  // it cannot have.
  for (const char* row : {"1a100%90%\u2713 passed0s4s4s", "2b100%90%\u2713 passed4s10.5s6.5s",
                          "3c100%90%\u2713 passed10.5s\u2014\u2014"}) {
    EXPECT_NE(std::ranges::find(rows, row), rows.end()) << row;
  }
}

TEST(HtmlReportTest, ARunThatWasNotJudgedSaysWhy) {
  SuiteReport suite = Suite({Failing("demo-probe-failure", "n-1"),
                             Errored("demo-error", "the service started no run: no such workflow"),
                             Skipped("demo-never-ends", "n-3")});
  const pugi::xml_document doc = Parse(HtmlReport(suite));
  EXPECT_NE(
      TextOf(ById(doc, "run-2"))
          .find("qel-gate could not judge the run: the service started no run: no such workflow"),
      std::string::npos);
  EXPECT_NE(TextOf(ById(doc, "run-3")).find(std::string(kSkippedReason) + "."), std::string::npos);
  EXPECT_EQ(TextOf(ById(doc, "run-3-heading")),
            "Run 3: demo-never-ends \u2014 \u2298 SKIPPED: not waited for");
}

TEST(HtmlReportTest, TheCapsHoldForTheWholeReport) {
  auto name = [](std::size_t i) { return "step-" + std::to_string(i); };
  // How the 1000 rows are shared: two runs of 1800 get 500 each and leave out 1300 each. With 5
  // and 3000 steps the short run takes its 5 first and the long one gets the remaining 995,
  // leaving out 3000 - 995 = 2005.
  struct Case {
    std::string name;
    std::vector<std::size_t> steps;  // of each run
    std::vector<std::size_t> rows;   // shown in each run's table
    // ManySteps gives one reason more than it has steps: 1800 steps make 1801 reasons, 801 past
    // the cap, and 1000 steps make 1001, one past it. A case lists notes that must be present, and
    // others may appear beside them; an empty list means there must be none. With 200 steps even
    // the chart is exactly at its cap, so nothing is left out.
    std::vector<std::string> notes;  // the lines past the caps
  } cases[] = {
      {"one run",
       {1800},
       {1000},
       {"800 more steps are left out; the JSON report has them all.",
        "This chart shows the first 200 of 1,800 steps.",
        "801 more reasons are left out; the JSON report has them all."}},
      {"at the cap",
       {1000},
       {1000},
       {"This chart shows the first 200 of 1,000 steps.",
        "1 more reason is left out; the JSON report has them all."}},
      {"under every cap", {200}, {200}, {}},
      {"two runs share",
       {1800, 1800},
       {500, 500},
       {"1,300 more steps are left out; the JSON report has them all."}},
      {"a short run leaves room",
       {5, 3000},
       {5, 995},
       {"2,005 more steps are left out; the JSON report has them all."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RunRecord> runs;
    for (std::size_t n : c.steps) runs.push_back(ManySteps(n, name));
    const SuiteReport suite = runs.size() == 1 ? Alone(runs.front()) : Suite(runs);
    const std::string html = HtmlReport(suite, "the JSON report");
    EXPECT_LT(html.size(), 1500u * 1024);
    const pugi::xml_document doc = Parse(html);
    std::size_t all_rows = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const std::string id = "run-" + std::to_string(i + 1);
      const std::size_t rows = RowsOf(ById(doc, id), "Chaos steps of run");
      EXPECT_EQ(rows, c.rows[i]) << id;
      all_rows += rows;
      // The chart never has more bars than the table has rows: a run with 5 rows draws 5 bars, one
      // with 500 rows draws 200.
      EXPECT_EQ(Bars(ById(doc, id + "-steps")), std::min(rows, kMaxHtmlChartBars)) << id;
      EXPECT_LE(Named(ById(doc, id), "li").size(), kMaxHtmlReasons);
    }
    EXPECT_LE(all_rows, kMaxHtmlStepRows);
    std::vector<std::string> notes;
    for (pugi::xml_node p : Named(doc, "p")) {
      if (std::string(p.attribute("class").value()) == "note") notes.push_back(TextOf(p));
    }
    for (const std::string& note : c.notes) {
      EXPECT_NE(std::ranges::find(notes, note), notes.end()) << note;
    }
    if (c.notes.empty()) {
      EXPECT_TRUE(notes.empty());
    }
  }
  // Whichever report holds them all is named.
  EXPECT_NE(HtmlReport(Alone(ManySteps(1001, name)), "the log")
                .find("1 more step is left out; the log has them all."),
            std::string::npos);
}

// Where a bar's text is written: on the bar where it fits, else beside it, never across the bound.
TEST(HtmlChartTest, TextOnABarNeverCrossesTheBound) {
  // The axis runs from x 2 (0%) to x 358 (100%); the text is about 8 units wide a character.
  struct Case {
    std::string name;
    // A percentage v stands at x = 2 + 3.56 * v. At 15 the bar ends at 55.4, too short for the
    // text, which goes 6 units past it: 61.4. At 20 the text would start at 79.2 and run across
    // the bound at 91, so it starts past that: 91 + 6 = 97. With a full bar and a bound at 37.6,
    // text from x 8 would cross the line, so it moves to the bar's far end.
    std::optional<double> value, bound;
    std::string text, want_x;
    Paint paint = Paint::kFailed;
    // Hatching would make text on it hard to read, so a skipped bar's text goes beside it even
    // where it would fit: at 50 the bar ends at 180 and the text starts at 186. At 95 the bar ends
    // at 340.2, leaving under 18 units, so the text goes back on the bar at x 8, with a box behind
    // it.
    bool boxed = false;  // on a box of the page's colours
  } cases[] = {
      {"on the bar, at its start", 100, 90, "\u2713 100% passed", "8"},
      {"beside a short bar", 15, 90, "\u2717 15% failed", "61.4"},
      {"at the bar's end, clear of a low bound", 100, 10, "\u2713 100% passed", "247.2"},
      {"past the bound it would cross", 20, 25, "\u2717 20% failed", "97"},
      {"no bar: the text alone", std::nullopt, 90, "\u2717 no percentage, failed", "2"},
      {"beside a hatched bar", 50, std::nullopt, "\u2298 not waited for", "186", Paint::kSkipped},
      {"no room beside a hatched bar", 95, std::nullopt, "\u2298 not waited for", "8",
       Paint::kSkipped, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart{.id = "c",
                .title = "t",
                .desc = "d",
                .bound = c.bound,
                .bound_label = "b",
                .bars = {{.label = "s",
                          .from = c.value ? std::optional<double>(0) : std::nullopt,
                          .to = c.value,
                          .paint = c.paint,
                          .text = c.text}}};
    const pugi::xml_document doc = Parse(ChartSvg(chart));
    std::vector<std::string> at;
    for (pugi::xml_node t : doc.child("svg").children("text")) {
      if (TextOf(t) == c.text) at.emplace_back(t.attribute("x").value());
    }
    // Comparing with a list of one checks the position and also that the text is drawn exactly
    // once.
    EXPECT_EQ(at, std::vector<std::string>{c.want_x});
    std::size_t boxes = 0;
    for (pugi::xml_node rect : doc.child("svg").children("rect")) {
      boxes += std::string_view(rect.attribute("class").value()) == "box";
    }
    EXPECT_EQ(boxes, c.boxed ? 1u : 0u);
  }
}

TEST(HtmlChartTest, SecondsAreWholeOrToATenth) {
  const std::pair<double, std::string> cases[] = {
      {0, "0s"},   {0.04, "0s"},     {0.25, "0.3s"}, {12.5, "12.5s"},
      {42, "42s"}, {185.4, "3m05s"}, {-1, "0s"},     {std::nan(""), "0s"}};
  for (const auto& [seconds, want] : cases) EXPECT_EQ(SecondsText(seconds), want) << seconds;
}

}  // namespace
}  // namespace qel::gate
