// The reports a gate writes, as one table: each row a kind of report, with the flag that names
// its file, how that path is checked before anything is sent, how the file is written and the
// step output that names it. Adding a report is one writer and one row.
#ifndef QEL_GATE_REPORT_REPORTS_H_
#define QEL_GATE_REPORT_REPORTS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gate/run.h"
#include "pkg/errors/error.h"

namespace qel::gate {

struct ReportKind {
  std::string_view flag{};   // the flag that names its file ("junit"); empty: a file the CI names
  std::string_view usage{};  // the flag's usage
  // Without a flag: the environment variable that names the file, read unless the flag
  // `unless_flag` names a file of its own.
  std::string_view variable{};
  std::string_view unless_flag{};
  bool append = false;             // appended to (a file of the CI runner's); else replaced at once
  std::string_view step_output{};  // the step output that names its file ("junit-report"), or empty
  // What a shorter list names as holding every step and reason, when the file is written
  // ("the JSON report"), and its rank among those (1 first); 0: none.
  int holds_all_rank = 0;
  std::string_view holds_all{};
  // The report's text; `whole_list` is what WholeListIn names.
  std::string (*make)(const SuiteReport& suite, std::string_view whole_list) = nullptr;

  // Whether its path is checked before anything is sent: every file a flag names is.
  bool checked() const { return !flag.empty(); }
};

// The kinds, in the order their paths are checked and their files written.
std::span<const ReportKind> ReportKinds();

// The report files of one gate, one per row of ReportKinds(); an empty path asks for none.
struct ReportPaths {
  std::vector<std::string> paths = std::vector<std::string>(ReportKinds().size());

  // The path of the kind whose flag is `flag` ("junit"); empty when none.
  const std::string& Of(std::string_view flag) const;
  // Sets it; false, and nothing set, when no kind has that flag.
  bool Set(std::string_view flag, std::string path);
  // The same paths but for those a flag named: the files of the CI's own alone.
  ReportPaths Unchecked() const;
};

// Checks, before anything is sent, that every file a flag names can be written (writable.h);
// the first fault, in the order of the rows.
Error CheckReportPaths(const ReportPaths& paths);

// Writes every report `paths` name, each replaced at once or appended as its row says. Tries
// them all; returns the first failure, as "cannot write the report: write PATH: DESCRIPTION".
Error WriteReports(const ReportPaths& paths, const SuiteReport& suite);

// What holds every step and every reason of a run when a shorter list must leave some out: "the
// JSON report" when there is one, else "the JUnit report", else "the log".
std::string WholeListIn(const ReportPaths& paths);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORTS_H_
