// One run of a workflow and how it looks at a given moment.
//
// A run is "Running" until its duration has passed (0: ended by the first look), then in its
// workflow's final phase; a final phase of "Running" means it never ends. Its steps take equal
// shares of the duration, one after another.
//
// Its view holds every field that the ListWorkflowRun document selects, in that order.
// executionData is JSON text whose "nodes" hold the root node, then one node per step; a finished
// chaos step carries chaosData.probeSuccessPercentage exactly as the catalogue gives it, so jq
// prints a number bare (100) and a string quoted ("100").
#ifndef QEL_SANDBOX_WORKFLOW_RUN_H_
#define QEL_SANDBOX_WORKFLOW_RUN_H_

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "sandbox/catalog.h"
#include "sandbox/credentials.h"

namespace qel::sandbox {

using TimePoint = std::chrono::system_clock::time_point;

struct WorkflowRun {
  std::string notify_id{};
  std::string workflow_run_id{};
  Workflow workflow{};  // as the catalogue held it at launch
  std::chrono::milliseconds duration{0};
  TimePoint started_at{};
};

// The run's phase at `now`: "Running" until its duration has passed, its final phase afterwards.
std::string PhaseAt(const WorkflowRun& run, TimePoint now);

// The run as a ListWorkflowRun answer lists it at `now` (field order as above).
nlohmann::ordered_json RunView(const WorkflowRun& run, const Credentials& credentials,
                               TimePoint now);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_WORKFLOW_RUN_H_
