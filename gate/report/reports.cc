#include "gate/report/reports.h"

#include "gate/report/dotenv.h"
#include "gate/report/json.h"
#include "gate/report/junit.h"
#include "gate/report/summary.h"
#include "pkg/files/files.h"

namespace qel::gate {

Error WriteReports(const ReportPaths& paths, const Report& report) {
  return WriteReports(paths, OneRun(report));
}

Error WriteReports(const ReportPaths& paths, const SuiteReport& suite) {
  Error first;
  auto note = [&first](Error e) {
    if (e && !first) first = Error("cannot write the report: " + e.text());
  };
  const std::string summary = SummaryReport(suite, WholeListIn(paths));
  if (!paths.junit.empty()) note(files::ReplaceFileAtomically(paths.junit, JunitReport(suite)));
  if (!paths.json.empty()) note(files::ReplaceFileAtomically(paths.json, JsonReport(suite)));
  if (!paths.summary.empty()) note(files::ReplaceFileAtomically(paths.summary, summary));
  if (!paths.step_summary.empty()) note(files::AppendToFile(paths.step_summary, summary));
  if (!paths.dotenv.empty()) note(files::ReplaceFileAtomically(paths.dotenv, DotenvReport(suite)));
  return first;
}

std::string WholeListIn(const ReportPaths& paths) {
  if (!paths.json.empty()) return "the JSON report";
  if (!paths.junit.empty()) return "the JUnit report";
  return "the log";
}

}  // namespace qel::gate
