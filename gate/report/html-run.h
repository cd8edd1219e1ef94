// A run's section of the HTML report (see html.h): its facts, its reasons or why it was not
// judged, its chaos steps as charts and a table, and the phases seen.
#ifndef QEL_GATE_REPORT_HTML_RUN_H_
#define QEL_GATE_REPORT_HTML_RUN_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "gate/run.h"

namespace qel::gate {

struct RunSectionOf {
  const RunRecord& run;
  std::size_t number;       // from 1: its id is run-N
  std::string_view name;    // RunNames(suite)[N - 1]
  std::size_t max_rows;     // step rows in its table (its charts show no more)
  std::size_t max_reasons;  // reasons listed
  std::string_view whole_list;
};

std::string RunSection(const RunSectionOf& of);

// How many chaos steps and reasons a section would list without a cap.
std::size_t StepCount(const RunRecord& run);
std::size_t ReasonCount(const RunRecord& run);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_HTML_RUN_H_
