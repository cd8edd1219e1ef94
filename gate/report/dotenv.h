// The dotenv report, for a CI that passes variables from one job to the next with it (GitLab's
// artifacts:reports:dotenv):
//
//   QEL_NOTIFY_ID=...
//   QEL_WORKFLOW_ID=...
//   QEL_PHASE=...
//   QEL_RESILIENCY_SCORE=...
//   QEL_PASSED=true|false
//   QEL_STATUS=passed|failed|error
//
// One KEY=VALUE line each, in this order, LF-ended; no quotes, no blank or comment lines; a value
// qel-gate does not know is empty. The one rule for values: valid UTF-8 on one line (OneLine),
// then cut to at most kDotenvValueBytes bytes (CutText), so that the file stays under 4 KB, well
// within the 5 KB such readers accept. The JSON report keeps every value whole.
#ifndef QEL_GATE_REPORT_DOTENV_H_
#define QEL_GATE_REPORT_DOTENV_H_

#include <cstddef>
#include <string>

#include "gate/report/report.h"

namespace qel::gate {

inline constexpr std::size_t kDotenvValueBytes = 512;

std::string DotenvReport(const Report& report);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_DOTENV_H_
