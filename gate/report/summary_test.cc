// The Markdown summary of one run and of a suite, read line by line: its table, its fold and its
// caps.
#include "gate/report/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/text/utf8.h"
#include "testing/gate-records.h"
#include "testing/lines.h"

namespace qel::gate {
namespace {

using testutil::Alone;
using testutil::Errored;
using testutil::Failing;
using testutil::FailingEveryCheck;
using testutil::Judged;
using testutil::kHostileValues;
using testutil::Lines;
using testutil::ManySteps;
using testutil::MixedSuite;
using testutil::Occurrences;
using testutil::Passing;
using testutil::Skipped;
using testutil::Suite;

// Compares the whole text, so any changed blank line, order or escape fails here. The second
// step's name shows the escaping: angle brackets and ampersands become entities, a bar gets a
// backslash, quotes and accented letters stay as written, and the bytes EF BF BD are U+FFFD, the
// replacement character.
TEST(SummaryReportTest, HeadingTableAndReasons) {
  EXPECT_EQ(
      SummaryReport(Alone(FailingEveryCheck())),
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
  // An errored run has neither phase nor run id to show, so the heading stops after the verdict,
  // and one line with the cause stands in for the table.
  EXPECT_EQ(SummaryReport(Alone(Errored("demo-complete", "no API key"))),
            "### qel-gate: ERROR\n\nqel-gate could not judge the run: no API key\n\n");
}

// Counts the lines of `text` that begin with `start`, a last line without a newline included.
size_t CountLines(const std::string& text, std::string_view start) {
  size_t n = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // compare() clamps the length at the end of `text`, so a last line shorter than `start`
    // differs instead of being read past its end.
    if (text.compare(at, start.size(), start) == 0) ++n;
    // With no newline left, `at` jumps to the end of `text`, which ends the loop; going on from
    // npos + 1 would start again at 0.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return n;
}

// Takes the three shapes that --max-drop gives the summary: a drop told as a warning, a baseline
// with too few runs, and no comparison at all.
TEST(SummaryReportTest, ABaselineColumnWithMaxDrop) {
  // The drop is 95 - 70 = 25 points, past the 10 allowed. As it only warns, the row still says
  // passed and the reason has the warning prefix.
  const std::string warned =
      SummaryReport(Alone(testutil::Compared(70, testutil::BaselineOf(5, 95), 10, /*warn=*/true)));
  EXPECT_NE(warned.find("| step | probe success | bound | baseline | result |\n"
                        "| --- | --- | --- | --- | --- |\n"
                        "| pod-delete | 70% | none | 95% (median of 5) | passed |\n"),
            std::string::npos)
      << warned;
  EXPECT_NE(warned.find("- warning: probe pod-delete succeeded 70%, 25 points below its baseline "
                        "of 95% (median of the last 5 passing runs), more than the 10 allowed\n"),
            std::string::npos)
      << warned;
  // Two passing runs are one short of the three needed, so the cell reads none and a line of its
  // own gives the cause, although 95 is on record.
  const std::string early =
      SummaryReport(Alone(testutil::Compared(70, testutil::BaselineOf(2, 95))));
  EXPECT_NE(early.find("| pod-delete | 70% | none | none | passed |\n"), std::string::npos)
      << early;
  EXPECT_NE(early.find("Baseline: no baseline yet: 2 of 3 passing runs\n"), std::string::npos)
      << early;
  // Without --max-drop the column must be gone altogether, not just filled with none.
  EXPECT_EQ(SummaryReport(Alone(FailingEveryCheck())).find("baseline"), std::string::npos);
}

// The names are x0 to x1199: the rows x0 to x999 use up the cap of 1000, which leaves 200 steps
// for the note.
TEST(SummaryReportTest, AtMostAThousandRows) {
  const std::string text = SummaryReport(
      Alone(ManySteps(1200, [](size_t i) { return "x" + std::to_string(i); })), "the JSON report");
  // The table's header begins with "| s" and its rule with "| -", so this prefix counts step rows
  // alone.
  EXPECT_EQ(CountLines(text, "| x"), kMaxSummaryRows);
  // The empty line before the note matters: Markdown would take a line directly below the last row
  // as one more row of the table.
  EXPECT_NE(text.find("| x999 | 10% | 50% | **failed** |\n\n"
                      "200 more steps are left out; the JSON report has them all.\n\n"),
            std::string::npos);
  EXPECT_EQ(text.find("| x1000 |"), std::string::npos);
  EXPECT_LE(text.size(), kMaxSummaryBytes);
  EXPECT_EQ(CountLines(text, "- probe x"), 1200u);  // the reasons are all there: they fit
}

// Reaches the byte cap before the row cap: no case has more than 600 steps, so a table cut short
// here was cut for its size.
TEST(SummaryReportTest, AtMost256KiBWithLongNames) {
  struct Case {
    // The first case has 600 * 1500 = 900,000 bytes of names against a cap of 262,144. In the
    // second, names cut to 2 KiB still come to 200 * 2048 = 409,600.
    std::string name;
    // A `name_bytes` of 0 chooses names of 1500 ampersands instead, each of which takes five bytes
    // once escaped.
    size_t steps, name_bytes;
  } cases[] = {
      {"long names", 600, 1500},
      {"names past the longest shown", 200, 5000},
      {"markup that escaping makes five times longer", 400, 0},
  };
  for (const Case& c : cases) {
    // The step's number comes first, so that names stay distinct even when their long tails are
    // cut.
    RunRecord r = ManySteps(c.steps, [&](size_t i) {
      return c.name_bytes ? std::to_string(i) + "-" + std::string(c.name_bytes, 'n')
                          : std::to_string(i) + "-" + std::string(1500, '&');
    });
    r.outcome.run->phase = std::string(100000, 'p');  // outside text in the heading too
    const std::string text = SummaryReport(Alone(r), "the JUnit report");
    EXPECT_LE(text.size(), kMaxSummaryBytes) << c.name;
    EXPECT_TRUE(text::IsValidUtf8(text)) << c.name;
    const size_t rows = CountLines(text, "| ") - 2;  // less the header and its rule
    const size_t reasons = CountLines(text, "- probe ");
    // Some rows must be shown and some left out: an empty table would keep the cap too, but tell
    // the reader nothing.
    EXPECT_GT(rows, 0u) << c.name;
    EXPECT_LT(rows, c.steps) << c.name;
    // The number in the note is checked against the rows really printed, so the two cannot drift
    // apart.
    EXPECT_NE(text.find("\n\n" + std::to_string(c.steps - rows) +
                        " more steps are left out; the JUnit report has them all.\n"),
              std::string::npos)
        << c.name;
    // Rows and reasons are cut separately, each with a note of its own. The list of reasons may
    // fit whole, and then no note is asked for.
    if (reasons < c.steps) {
      EXPECT_NE(text.find(std::to_string(c.steps - reasons) +
                          " more reasons are left out; the JUnit report has them all.\n"),
                std::string::npos)
          << c.name;
    }
  }
}

// 1001 steps are one past the cap, the one case where the note needs the singular. It also covers
// the default for `whole_list`.
TEST(SummaryReportTest, OneStepLeftOutIsSaidSo) {
  const std::string text =
      SummaryReport(Alone(ManySteps(1001, [](size_t i) { return "s" + std::to_string(i); })));
  EXPECT_NE(text.find("\n\n1 more step is left out; the log has them all.\n"), std::string::npos);
}

// Pins the full layout for every kind of verdict. Only the passing runs are folded; the failed,
// errored and skipped ones stay open. Two runs share the name demo-complete: the first keeps it
// bare, and the second becomes #2 in its heading, while the run table shows the plain workflow
// name for both.
TEST(SuiteSummaryTest, TableOfRunsThenEachSection) {
  EXPECT_EQ(SummaryReport(MixedSuite(), "the JSON report"),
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
  // Kinds of verdict with no runs are left out of the heading rather than told as 0.
  EXPECT_TRUE(SummaryReport(Suite({Passing("a", "1"), Passing("b", "2")}))
                  .starts_with("### qel-gate: PASSED, 2 runs: 2 passed\n\n"));
  // With errors and no failed run the suite is ERROR, while the mixed suite above, with one of
  // each, is FAILED. Two errors also take the plural.
  EXPECT_TRUE(SummaryReport(Suite({Errored("a", "x"), Errored("b", "y"), Passing("c", "3")}))
                  .starts_with("### qel-gate: ERROR, 3 runs: 1 passed, 2 errors\n\n"));
}

// Whether `line` holds the Markdown table row of `cells` cells: a leading and a trailing '|'
// and one between each two cells, every other '|' escaped.
bool RowOf(const std::string& line, size_t cells) {
  size_t bars = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backslash takes the next character with it, so an escaped bar is not counted, while a bar
    // after an escaped backslash is, as Markdown would read it.
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      ++bars;
    }
  }
  // Five cells, for example, need six bars: four between the cells and one at each end.
  return line.starts_with("| ") && line.ends_with(" |") && bars == cells + 1;
}

// Puts each hostile value in every place that outside text can reach (workflow, run id, phase,
// error) and then checks the summary's structure line by line.
TEST(SuiteSummaryTest, HostileValuesCannotBreakTheTableOrTheFold) {
  for (const std::string& hostile : kHostileValues) {
    RunRecord passing = Passing(hostile, hostile);
    passing.outcome.run->phase = hostile;
    // The hostile phase has to be the expected one, or the run would fail on its phase and there
    // would be no fold to test.
    passing.bounds.expect_phases = {hostile};
    // The verdict that came with the record was reached before the phase and bounds changed, so it
    // is made anew.
    passing.outcome.verdict = Judge(*passing.outcome.run, passing.bounds);
    ASSERT_TRUE(passing.outcome.verdict->passed) << hostile;
    RunRecord failing = Failing(hostile, hostile);
    failing.outcome.run->phase = hostile;
    const std::string text =
        SummaryReport(Suite({passing, failing, Errored(hostile, hostile), Skipped(hostile, "n")}));
    EXPECT_TRUE(text::IsValidUtf8(text)) << hostile;
    // A lone carriage return also ends a line in Markdown, so one that got through could start a
    // line of outside text.
    EXPECT_EQ(text.find('\r'), std::string::npos) << hostile;
    std::vector<std::string> lines = Lines(text);
    // The heading, an empty line, the table's header and rule, a row per run.
    ASSERT_GT(lines.size(), 8u);
    for (size_t i = 2; i < 8; ++i) EXPECT_TRUE(RowOf(lines[i], 5)) << hostile << ": " << lines[i];
    // An empty line right here shows that no value added a row or split one in two.
    EXPECT_EQ(lines[8], "") << hostile;
    // Only our own lines are HTML or headings: one fold, for the passing run.
    size_t headings = 0;
    for (const std::string& line : lines) {
      // A value that managed to start a line with # would raise this count above the five expected
      // below.
      if (line.starts_with("#")) ++headings;
      if (line.starts_with("<") || line.starts_with("</")) {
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
    // `open` is 20 bytes past the match: 18 for the two tags and 2 for the newlines. The name has
    // no number after it, although other runs share it, because this run is the first.
    EXPECT_EQ(text.substr(open, text.find('\n', open) - open),
              "#### " + MarkdownText(hostile) + ": PASSED, phase " + MarkdownText(hostile) +
                  ", run " + MarkdownText(hostile))
        << hostile;
  }
}

// A suite of `runs` runs of `steps` chaos steps each, every one below the bound, with names of
// `name_bytes` bytes (0: short ones).
SuiteReport ManyRuns(size_t runs, size_t steps, size_t name_bytes = 0) {
  std::vector<RunRecord> reports;
  for (size_t r = 0; r < runs; ++r) {
    RunState run{.phase = "Completed_With_Probe_Failure"};
    for (size_t s = 0; s < steps; ++s) {
      // Names have the form run-step, such as 1-7, so that a row can be traced to its run by its
      // prefix.
      std::string name = std::to_string(r) + "-" + std::to_string(s);
      // A probe success of 10 against the bound of 50 set below makes every step fail, so each one
      // brings a reason as well as a row.
      run.steps.push_back({.name = name + std::string(name_bytes, 'n'), .probe = 10});
    }
    std::string workflow = "w" + std::to_string(r) + std::string(name_bytes, 'w');
    reports.push_back(Judged(workflow, "n" + std::to_string(r), std::move(run), {.min_probe = 50}));
  }
  return Suite(std::move(reports));
}

// Knows a step row by its last three cells, which ManyRuns makes the same for each step, so names
// of any length, cut or not, are counted.
size_t StepRows(const std::string& text) {
  size_t n = 0;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("| ") && line.ends_with(" | 10% | 50% | **failed** |")) ++n;
  }
  return n;
}

// The table's header also begins with "| w" but does not end in a verdict, and step names begin
// with a digit, so neither is counted.
size_t RunRows(const std::string& text) {
  size_t n = 0;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("| w") && line.ends_with(" | **failed** |")) ++n;
  }
  return n;
}

// Each case strains another limit. Three runs of 5 steps need 3 + 15 = 18 rows and lose nothing,
// while 1200 runs are more than the 1000 rows by themselves. With 130 workflow names cut to 2 KiB
// the run table would take about 266,000 bytes, twice its half of the cap, so runs are left out
// for size.
TEST(SuiteSummaryTest, TheCapsHoldForTheWholeSummary) {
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
    // Run rows and step rows draw on one allowance, so it is their sum that is held to the cap.
    EXPECT_LE(step_rows + run_rows, kMaxSummaryRows) << c.name;
    EXPECT_GT(run_rows, 0u) << c.name;
    EXPECT_GT(Occurrences(text, "\n#### w"), 0u) << c.name;  // the table leaves room for sections
    // "1 more step is left out" or "N more steps are left out", in a section.
    EXPECT_EQ(text.find(" more step") != std::string::npos, c.steps_left_out) << c.name;
    EXPECT_EQ(
        text.find(" more runs are left out; the JSON report has them all.\n") != std::string::npos,
        c.runs_left_out)
        << c.name;
    // When nothing is left out, every step must have its row. ManyRuns gives all runs the same
    // number of steps, so the first run's count stands for each.
    if (!c.steps_left_out) {
      EXPECT_EQ(step_rows, c.suite.runs.size() * c.suite.runs[0].outcome.run->steps.size());
    }
  }
}

// Of 1000 rows the run table takes 3 and the short runs 20, which leaves 977 for the long one and
// 4023 steps for its note. A plain split in three would give it only 332.
TEST(SuiteSummaryTest, WhatShortSectionsLeaveGoesToLongOnes) {
  // A long run between two short ones: the short ones are whole, the long one has the rest.
  SuiteReport suite = ManyRuns(3, 10);
  SuiteReport long_run = ManyRuns(2, 5000);
  // The second run of the long suite is taken because its names, w1 and 1-N, fit the place it
  // fills; the first one's would clash with run 0.
  suite.runs[1] = long_run.runs[1];
  const std::string text = SummaryReport(suite, "the log");
  size_t first = 0, second = 0, third = 0;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("| 0-")) ++first;
    if (line.starts_with("| 1-")) ++second;
    if (line.starts_with("| 2-")) ++third;
  }
  EXPECT_EQ(first, 10u);
  EXPECT_EQ(third, 10u);
  // The sum must reach the cap exactly: a lower one would mean that rows the short runs did not
  // need were lost.
  EXPECT_EQ(first + second + third + 3, kMaxSummaryRows);  // the run rows count too
  EXPECT_NE(text.find("\n\n" + std::to_string(5000 - second) +
                      " more steps are left out; the log has them all.\n"),
            std::string::npos);
  // The sections stay in the runs' order.
  EXPECT_LT(text.find("#### w0:"), text.find("#### w1:"));
  // Room is shared out to runs 0 and 2 before the longer run 1, so this would catch sections
  // written in that order instead.
  EXPECT_LT(text.find("#### w1:"), text.find("#### w2:"));
}

}  // namespace
}  // namespace qel::gate
