// What the reports are made from: the outcome of one qel-gate run.
#ifndef QEL_GATE_REPORT_REPORT_H_
#define QEL_GATE_REPORT_REPORT_H_

#include <string>

#include "gate/follow.h"
#include "gate/judge.h"

namespace qel::gate {

struct Report {
  Outcome outcome{};
  std::string workflow_id{};  // the workflow launched, or given; may be empty
  bool following = false;     // whether the run was given (--notify-id) rather than launched
  Bounds bounds{};
};

// The name the reports give the run: the notify id when following, else the workflow id; when
// that is empty (the settings could not be read), "qel-gate".
std::string SuiteName(const Report& report);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORT_H_
