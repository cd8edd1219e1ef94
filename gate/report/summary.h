// The Markdown summary, one section that can be appended to others (as to a CI job's summary):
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
// Every text from outside is escaped so that it shows as written and cannot break the table, and
// shown up to 2 KiB. The section holds at most kMaxSummaryRows step rows and kMaxSummaryBytes
// bytes: past either, the table (and past 64 KiB, the list of reasons) ends early, followed by an
// empty line and "N more steps are left out; WHOLE_LIST has them all.".
#ifndef QEL_GATE_REPORT_SUMMARY_H_
#define QEL_GATE_REPORT_SUMMARY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gate/report/report.h"

namespace qel::gate {

inline constexpr std::size_t kMaxSummaryRows = 1000;
inline constexpr std::size_t kMaxSummaryBytes = 256 * 1024;

// `whole_list` names what holds every step and reason: "the JSON report", "the JUnit report" or
// "the log" (see WholeListIn in reports.h).
std::string SummaryReport(const Report& report, std::string_view whole_list = "the log");

// `text` on one line (OneLine), with Markdown's special characters escaped.
std::string MarkdownText(std::string_view text);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_SUMMARY_H_
