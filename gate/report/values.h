// What a later CI step or job reads about a gate: one table of fields, named once. The step
// outputs (GitHub Actions) use the names ("notify-id"); the dotenv report and Azure Pipelines'
// variables use VariableName of them ("QEL_NOTIFY_ID").
#ifndef QEL_GATE_REPORT_VALUES_H_
#define QEL_GATE_REPORT_VALUES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gate/report/reports.h"
#include "gate/run.h"

namespace qel::gate {

// A field and its value, as the service or the user gave it (each writer makes it fit its own
// format); empty when unknown.
struct Field {
  std::string_view name;
  std::string value;
};

// The values that name the gate's run, in order: notify-id, workflow-id, phase,
// resiliency-score (as FormatNumber writes it), passed ("true" or "false"), status
// ("passed", "failed" or "error") and regressions (how many values of the suite's runs dropped
// past --max-drop, failed or warned; empty without --max-drop). Of a suite of one run, that
// run's (passed "false" and status "error" when write_failed); of a suite of several, the four
// that name one run empty, passed, status and regressions the suite's.
std::vector<Field> RunFields(const SuiteReport& suite);

// The lists of a suite of several runs, one item per run, in order: runs (each run's workflow
// id, or notify id when followed), failed-runs (the same, of the runs failed or in error) and
// notify-ids (each run's notify id, where known). None for a suite of one run.
struct ListField {
  std::string_view name;
  std::vector<std::string> items;
};
std::vector<ListField> ListFields(const SuiteReport& suite);

// Every step output, in order: RunFields, then each report's step output (the path its flag
// named, or empty), then the lists joined by RunList.
std::vector<Field> StepOutputs(const SuiteReport& suite, const ReportPaths& paths);

// The names alone: of RunFields, of ListFields, and of the step outputs of one run.
std::vector<std::string_view> RunFieldNames();
std::vector<std::string_view> ListFieldNames();
std::vector<std::string_view> StepOutputNames();

// A field's name as a variable: "notify-id" -> "QEL_NOTIFY_ID".
std::string VariableName(std::string_view name);

// The one rule for a list of values from outside in a later step's variable: the items, empty
// ones left out, each on one line (OneLine) with every blank (space; a tab is already a control
// character) shown as U+FFFD, so that no item can split the list or end its line; joined by one
// space. A list longer than `max_bytes` ends at the last item that fits whole.
std::string RunList(const std::vector<std::string>& items,
                    std::size_t max_bytes = std::string_view::npos);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_VALUES_H_
