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
};

// Writes the JUnit, JSON and summary files that `paths` name (each replaced at once), and
// appends the summary to paths.step_summary. Tries them all; returns the first failure, as
// "cannot write the report: write PATH: DESCRIPTION".
Error WriteReports(const ReportPaths& paths, const Report& report);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORTS_H_
