// The HTML report: one self-contained HTML5 file that opens from disk, from a CI's artifact
// viewer or from a server whose Content-Security-Policy is "sandbox; default-src 'none';
// img-src 'self'; style-src 'self';". Nothing in it runs or is fetched: no script, no font, style
// sheet or image from elsewhere, no style attribute. Charts are inline SVG whose colours are
// presentation attributes (html-palette.h); the <style> element adds layout alone (a phone's
// width, print), and the page reads the same without it. Every figure a chart shows is in a
// table too.
//
//   <h1>qel-gate: ✓ PASSED | ✗ FAILED | ⚠ ERROR: could not judge</h1>
//   the facts: runs (RunCounts), start (UTC, ISO 8601), the wait, the bounds (those of the first
//   run: one gate judges every run by the same), the version
//   the table of runs: workflow, run (notify id), phase, resiliency score, verdict, time to the
//   end (the run's own wait; "not waited for" for a run skipped)
//   with more than one run, the timeline: one bar per run from its own start (from the gate's
//   start) to the moment it was seen ended, each named and with its verdict; a run not waited
//   for hatched; and a table of the same
//   each run's section (id run-N, N from 1): its facts, reasons, the error text when it could
//   not be judged or kSkippedReason when it was not waited for; its chaos steps as bars of their
//   probe success percentage with --min-probe as a dashed line, the steps that give both their
//   start and end on one time axis, and one table of them all; the phases seen, each with when it
//   was first seen
//
// Every outside text goes through HtmlText (html-text.h), shown up to kMaxHtmlTextBytes (a
// chart's name up to kChartLabelBytes); ids are the writer's own. The output depends on the
// record alone: no clock is read.
//
// Caps, so that a run of thousands of steps still gives a file a browser opens at once (a few
// MiB at most): the step rows of every run's table together at most kMaxHtmlStepRows, and the
// reasons at most kMaxHtmlReasons, shared out like the summary's (from the run with the fewest
// up, each an even share of what is left); a chart at most kMaxHtmlChartBars bars, and no more
// than its run's table has rows (the timeline at most kMaxHtmlChartBars runs; its table has them
// all); at most kMaxHtmlPhases phases a run. Past a cap, a line says how
// many are left out and which report holds them all: "1,800 more steps are left out; the JSON
// report has them all."
#ifndef QEL_GATE_REPORT_HTML_H_
#define QEL_GATE_REPORT_HTML_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gate/run.h"

namespace qel::gate {

inline constexpr std::size_t kMaxHtmlStepRows = 1000;
inline constexpr std::size_t kMaxHtmlReasons = 1000;
inline constexpr std::size_t kMaxHtmlChartBars = 200;
inline constexpr std::size_t kMaxHtmlPhases = 100;
inline constexpr std::size_t kMaxHtmlTextBytes = 2048;

// `whole_list` names what holds every step and reason: "the JSON report", "the JUnit report" or
// "the log" (see WholeListIn in reports.h).
std::string HtmlReport(const SuiteReport& suite, std::string_view whole_list = "the log");

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_HTML_H_
