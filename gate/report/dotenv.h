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
//
// A suite of several runs has the four variables that name one run empty, QEL_PASSED and
// QEL_STATUS the suite's, and then three lists (RunList: items joined by a space, no blank
// inside one):
//
//   QEL_RUNS=...          each run's workflow id (its notify id when followed), in order
//   QEL_FAILED_RUNS=...   the same, of the runs that failed or could not be judged
//   QEL_NOTIFY_IDS=...    the notify id of each run that has one
//
// GitLab takes a dotenv file under 5 KB with at most 20 variables (fewer than 10 on its oldest
// versions, more on newer ones), and reads each value as it stands: no quotes or escapes, no
// value over several lines, blanks around it trimmed. So each item is held to the one rule for
// values, and the three lists to kDotenvListsBytes bytes together: when they do not all fit
// whole, the room is shared out from the shortest list up, and a list longer than its share ends
// at the last item that fits whole, never inside one (the JSON report has them all). So fifty
// runs' workflow ids and notify ids fit whole, and the nine variables keep the file under 4 KB.
#ifndef QEL_GATE_REPORT_DOTENV_H_
#define QEL_GATE_REPORT_DOTENV_H_

#include <cstddef>
#include <string>

#include "gate/run.h"

namespace qel::gate {

inline constexpr std::size_t kDotenvValueBytes = 512;
inline constexpr std::size_t kDotenvListsBytes = 3840;

std::string DotenvReport(const SuiteReport& suite);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_DOTENV_H_
