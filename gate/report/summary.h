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
// Every text from outside is escaped so that it shows as written and cannot break the table.
#ifndef QEL_GATE_REPORT_SUMMARY_H_
#define QEL_GATE_REPORT_SUMMARY_H_

#include <string>
#include <string_view>

#include "gate/report/report.h"

namespace qel::gate {

std::string SummaryReport(const Report& report);

// `text` on one line (OneLine), with Markdown's special characters escaped.
std::string MarkdownText(std::string_view text);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_SUMMARY_H_
