// Writing every report a run of qel-gate asked for.
#ifndef QEL_GATE_REPORT_REPORTS_H_
#define QEL_GATE_REPORT_REPORTS_H_

#include <string>

#include "gate/report/report.h"
#include "pkg/errors/error.h"

namespace qel::gate {

// The report files of one run; an empty path asks for no such file.
struct ReportPaths {
  std::string junit{};         // JUnit XML: replaced
  std::string json{};          // JSON: replaced
  std::string summary{};       // Markdown summary: replaced
  std::string step_summary{};  // the CI's step summary file: the Markdown summary appended
  std::string dotenv{};        // dotenv report: replaced
};

// Writes the JUnit, JSON, summary and dotenv files that `paths` name (each replaced at once), and
// appends the summary to paths.step_summary. Tries them all; returns the first failure, as
// "cannot write the report: write PATH: DESCRIPTION".
Error WriteReports(const ReportPaths& paths, const Report& report);
// The same for a suite: its reports (one run: exactly that run's).
Error WriteReports(const ReportPaths& paths, const SuiteReport& suite);

// What holds every step and every reason of a run when a shorter list must leave some out: "the
// JSON report" when there is one, else "the JUnit report", else "the log".
std::string WholeListIn(const ReportPaths& paths);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORTS_H_
