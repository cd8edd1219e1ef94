// Writing every report a run of qel-gate asked for.
#ifndef QEL_GATE_REPORT_REPORTS_H_
#define QEL_GATE_REPORT_REPORTS_H_

#include "gate/options.h"
#include "gate/report/report.h"
#include "pkg/errors/error.h"

namespace qel::gate {

// Writes the JUnit, JSON and summary files that `paths` name (each replaced at once), and
// appends the summary to paths.step_summary. Tries them all; returns the first failure, as
// "cannot write the report: write PATH: DESCRIPTION".
Error WriteReports(const ReportPaths& paths, const Report& report);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORTS_H_
