// What qel-gate accepts of the service's answers: the notify id of a launch, and the run that
// ListWorkflowRun lists. The answers are read by pkg/service; this is the gate's rule and texts.
#ifndef QEL_GATE_ANSWER_H_
#define QEL_GATE_ANSWER_H_

#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/service/run-list.h"

namespace qel::gate {

// A chaos step of a run, and the first run of a ListWorkflowRun answer, as pkg/service reads them.
using Step = service::Step;
using RunState = service::ListedRun;

// The notify id a RunChaosExperiment answer names (data.runChaosExperiment.notifyID, a non-empty
// string), or an error saying why there is none: "the answer is not JSON", "the service said:
// MESSAGE" (its first GraphQL error), "the answer names no run".
Expected<std::string> ReadLaunchAnswer(std::string_view body);

// The run a ListWorkflowRun answer lists first, or nothing when it lists none yet
// (data.listWorkflowRun.workflowRuns is an empty array). An answer that is not JSON, or has no
// such array, is an error: "the answer is not JSON", "the service said: MESSAGE", "the answer
// holds no run list". executionData may be JSON text (as the service sends it) or an object;
// text that is not JSON, or nodes that are not an object, give a run without steps.
Expected<std::optional<RunState>> ReadListAnswer(std::string_view body);

}  // namespace qel::gate

#endif  // QEL_GATE_ANSWER_H_
