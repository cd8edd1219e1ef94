/*
 * Turns one finished suite into the report files asked for, driven by a constant table with one
 * row per kind of report. A path is tied to its row by index alone: slot i of ReportPaths::paths
 * belongs to kKinds[i], so the functions here walk both in step, and moving a row also changes the
 * order of checks and writes. Paths are set first and checked with CheckReportPaths; WriteReports
 * then asks WholeListIn which chosen file is complete and hands that phrase to each row's writer.
 */
#include "gate/report/reports.h"

#include <array>

#include "gate/report/dotenv.h"
#include "gate/report/html.h"
#include "gate/report/json.h"
#include "gate/report/junit.h"
#include "gate/report/summary.h"
#include "gate/writable.h"
#include "pkg/files/files.h"

namespace qel::gate {
namespace {

// A row that gives no holds_all_rank keeps the default 0, and WholeListIn passes over it. The
// lambdas drop the phrase for writers that take the suite alone; having no captures, they convert
// to the one function pointer type that `make` has.
const std::array kKinds = {
    ReportKind{.flag = "junit",
               .usage = "Write a JUnit XML report to this `file`",
               .step_output = "junit-report",
               .holds_all_rank = 2,
               .holds_all = "the JUnit report",
               .make = [](const SuiteReport& s, std::string_view) { return JunitReport(s); }},
    ReportKind{.flag = "json",
               .usage = "Write a JSON report to this `file`",
               .step_output = "json-report",
               .holds_all_rank = 1,
               .holds_all = "the JSON report",
               .make = [](const SuiteReport& s, std::string_view) { return JsonReport(s); }},
    ReportKind{.flag = "summary",
               .usage = "Write a Markdown summary to this `file` (else append it to "
                        "$GITHUB_STEP_SUMMARY)",
               .step_output = "summary-report",
               .make = SummaryReport},
    ReportKind{.flag = "",
               .usage = "",
               .variable = "GITHUB_STEP_SUMMARY",
               .unless_flag = "summary",
               .append = true,
               .make = SummaryReport},
    ReportKind{.flag = "dotenv",
               .usage = "Write a dotenv report (QEL_NOTIFY_ID=... lines) to this `file`",
               .make = [](const SuiteReport& s, std::string_view) { return DotenvReport(s); }},
    ReportKind{.flag = "html",
               .usage = "Write a self-contained HTML report to this `file`",
               .step_output = "html-report",
               .make = HtmlReport},
};

// Of returns a reference, so a miss needs an empty string that outlives the call.
const std::string kNone;

}  // namespace

std::span<const ReportKind> ReportKinds() { return kKinds; }

const std::string& ReportPaths::Of(std::string_view flag) const {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    // One row has an empty flag, so an empty argument would match it; the second test makes "" a
    // miss.
    if (kKinds[i].flag == flag && !flag.empty()) return paths[i];
  }
  return kNone;
}

bool ReportPaths::Set(std::string_view flag, std::string path) {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i].flag == flag && !flag.empty()) {
      paths[i] = std::move(path);
      return true;
    }
  }
  return false;
}

ReportPaths ReportPaths::Unchecked() const {
  ReportPaths out;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    // The slots not copied stay empty but keep their place, so index and row still match in the
    // result.
    if (!kKinds[i].checked()) out.paths[i] = paths[i];
  }
  return out;
}

Error CheckReportPaths(const ReportPaths& paths) {
  std::vector<ReportTarget> targets;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    // A flag that was not given still adds a target, with an empty path: {"--json", ""}.
    if (kKinds[i].checked())
      targets.push_back({"--" + std::string(kKinds[i].flag), paths.paths[i]});
  }
  return CheckReportTargets(targets);
}

Error WriteReports(const ReportPaths& paths, const SuiteReport& suite) {
  // Worked out once from the paths alone, so both summary rows get the same phrase, even if the
  // file it names then fails to be written.
  const std::string whole_list = WholeListIn(paths);
  Error first;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    const std::string& path = paths.paths[i];
    if (path.empty()) continue;
    const std::string text = kKinds[i].make(suite, whole_list);
    Error e = kKinds[i].append ? files::AppendToFile(path, text)
                               : files::ReplaceFileAtomically(path, text);
    // A later failure is dropped, but the loop goes on to the remaining rows.
    if (e && !first) first = Error("cannot write the report: " + e.text());
  }
  return first;
}

std::string WholeListIn(const ReportPaths& paths) {
  const ReportKind* best = nullptr;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    const ReportKind& k = kKinds[i];
    if (k.holds_all_rank == 0 || paths.paths[i].empty()) continue;
    // The lowest rank wins: with both set, json (1) replaces junit (2) although its row comes
    // later.
    if (best == nullptr || k.holds_all_rank < best->holds_all_rank) best = &k;
  }
  return best != nullptr ? std::string(best->holds_all) : std::string("the log");
}

}  // namespace qel::gate
