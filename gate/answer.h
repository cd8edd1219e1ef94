// Reading the service's answers: the notify id of a launch, and the run that ListWorkflowRun lists.
#ifndef QEL_GATE_ANSWER_H_
#define QEL_GATE_ANSWER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::gate {

// A chaos step of a run: a node of executionData.nodes whose chaosData is there and not null.
struct Step {
  std::string name{};               // the node's name
  std::optional<double> probe{};    // chaosData.probeSuccessPercentage: a number or a string
                                    // holding one; none when missing, null or not a number
  std::optional<double> seconds{};  // finishedAt - startedAt when both are given
};

// The first run of a ListWorkflowRun answer.
struct RunState {
  std::string phase{};                       // empty when missing or not a string
  std::optional<double> resiliency_score{};  // a number or a string holding one
  std::vector<Step> steps{};                 // in the order of the answer
  std::optional<double> seconds{};           // executionData's finishedAt - startedAt, when given
};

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
