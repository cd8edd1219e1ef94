// The JSON report; of one run:
//   {"notifyID", "workflowID", "phase", "resiliencyScore", "passed",
//    "steps": [{"name", "probeSuccessPercentage", "passed"}], "reasons": [...],
//    "timeline": [{"phase", "seconds"}], "startedAt", "waitedSeconds", "error"}
// Texts are strings, or null when unknown; the score and the percentages are numbers or null;
// "passed" is a boolean (null for a step that was not judged because the run did not end);
// "reasons" holds one line per failed check; "error" is set only when qel-gate could not judge
// the run (status 2), and null otherwise. "timeline" holds each phase the wait saw, once, with the
// seconds from the run's own start (its launch, or its first poll when followed) to when it was
// first seen; "startedAt" is that start (UTC, ISO 8601) and "waitedSeconds" the time from it to
// the moment the run was seen ended: both null for a run never sent.
//
// With --max-drop, each run also has "baseline": {"runs", "needed", "resiliencyScore"} (the score
// left out while there are fewer runs than needed; null when the run was compared with none),
// "resiliencyScoreDrop" (points below the baseline, or null), "baselineNote" (why the run was not
// compared, or null) and "warnings" (one line per drop told as a warning, --regression warn);
// each step has "baseline" and "drop", null when it has none.
//
// A suite of several runs:
//   {"passed", "status": "passed|failed|error", "startedAt", "waitedSeconds", "runs": [...]}
// each element the object above for that run, with its "status" ("passed", "failed", "error" or
// "skipped": not waited for) after "passed"; "startedAt" and "waitedSeconds" are the suite's.
#ifndef QEL_GATE_REPORT_JSON_H_
#define QEL_GATE_REPORT_JSON_H_

#include <string>

#include "gate/run.h"

namespace qel::gate {

// The report, indented by two blanks, ending with a line feed.
std::string JsonReport(const SuiteReport& suite);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_JSON_H_
