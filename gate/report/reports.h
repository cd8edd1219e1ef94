// Writing every report a run of qel-gate asked for.
#ifndef QEL_GATE_REPORT_REPORTS_H_
#define QEL_GATE_REPORT_REPORTS_H_

#include <string>

#include "gate/options.h"
#include "gate/report/report.h"
#include "pkg/errors/error.h"

namespace qel::gate {

// Writes the JUnit, JSON, summary and dotenv files that `paths` and `dotenv` name (each replaced
// at once), and appends the summary to paths.step_summary. Tries them all; returns the first
// failure, as "cannot write the report: write PATH: DESCRIPTION".
Error WriteReports(const ReportPaths& paths, const Report& report, const std::string& dotenv = "");

// What holds every step and every reason of a run when a shorter list must leave some out: "the
// JSON report" when there is one, else "the JUnit report", else "the log".
std::string WholeListIn(const ReportPaths& paths);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORTS_H_
