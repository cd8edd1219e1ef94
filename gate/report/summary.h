// The Markdown summary; of one run, one section that can be appended to others (as to a CI job's
// summary):
//
//   ### qel-gate: PASSED | FAILED | ERROR, phase PHASE, run NOTIFY
//
//   The run of workflow WORKFLOW ended; qel-gate waited ELAPSED.        (or what went wrong)
//
//   | step | probe success | bound | result |
//   | --- | --- | --- | --- |
//   | pod-delete | 100% | 90% | passed |
//
//   - REASON                                                               (one per failed check)
//
// With --max-drop the table has a baseline column after the bound ("95% (median of 5)", or
// "none"), a line "Baseline: WHY" says why the run was not compared when it was not, and each drop
// told as a warning follows the reasons as "- warning: REASON".
// Every text from outside is escaped so that it shows as written and cannot break the table, and
// shown up to 2 KiB. The section holds at most kMaxSummaryRows step rows and kMaxSummaryBytes
// bytes: past either, the table (and past 64 KiB, the list of reasons) ends early, followed by an
// empty line and "N more steps are left out; WHOLE_LIST has them all.".
//
// A suite of several runs:
//
//   ### qel-gate: FAILED, 3 runs: 1 passed, 1 failed, 1 error          (and "N skipped")
//
//   | workflow | run | phase | resiliency score | verdict |
//   | --- | --- | --- | --- | --- |
//   | demo-complete | NOTIFY | Completed | 100% | passed |               (one row per run)
//
//   #### NAME: FAILED, phase PHASE, run NOTIFY                          a run's section, as above
//   ...
//   <details><summary>                                                  a passing run's, folded
//
//   #### NAME: PASSED, phase PHASE, run NOTIFY
//
//   </summary>
//
//   The run of workflow WORKFLOW ended; ...
//
//   </details>
// NAME is RunNames(suite)[i]; a run not waited for is SKIPPED, with kSkippedReason; the verdicts
// in the table are passed, **failed**, **error** and not waited for. The empty lines around the
// heading in <summary> make it Markdown, so that it is escaped like every other text (and no
// outside text starts a line there). The caps hold for
// the whole summary: the run rows and every section's step rows together at most kMaxSummaryRows,
// and all of it at most kMaxSummaryBytes, the run table at most half of it. The sections share
// what the table leaves, from the run with the fewest steps and reasons up, each getting an even
// share of what is left, so that one run's long table cannot crowd out the others and what a
// short one leaves goes to the longer ones; a section that does not fit in all that is left is
// left out, and the summary ends with "N more runs are left out; WHOLE_LIST has them all.".
#ifndef QEL_GATE_REPORT_SUMMARY_H_
#define QEL_GATE_REPORT_SUMMARY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gate/run.h"

namespace qel::gate {

inline constexpr std::size_t kMaxSummaryRows = 1000;
inline constexpr std::size_t kMaxSummaryBytes = 256 * 1024;

// `whole_list` names what holds every step and reason: "the JSON report", "the JUnit report" or
// "the log" (see WholeListIn in reports.h).
std::string SummaryReport(const SuiteReport& suite, std::string_view whole_list = "the log");

// `text` on one line (OneLine), with Markdown's special characters escaped.
std::string MarkdownText(std::string_view text);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_SUMMARY_H_
