// The RunChaosExperiment request: starts one run of a workflow.
#ifndef QEL_PKG_REQUESTS_RUN_CHAOS_EXPERIMENT_H_
#define QEL_PKG_REQUESTS_RUN_CHAOS_EXPERIMENT_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::requests {

// The GraphQL document.
inline constexpr std::string_view kRunChaosExperimentDocument = R"(mutation RunChaosExperiment(
  $workflowID: String!,
  $identifiers: IdentifiersRequest!
) {
  runChaosExperiment(
    workflowID: $workflowID,
    identifiers: $identifiers
  ) {
    notifyID
  }
})";

// A RunChaosExperiment request script: an empty line, then the curl call over four lines up to
// "--compressed", with the endpoint, key and JSON body for `details`. Fails when a value can't
// be carried.
Expected<std::string> RunChaosExperimentScript(const APIDetails& details);

// The JSON body of the request for `details`, the same bytes the script sends. Fails when a value
// can't be carried.
Expected<std::string> RunChaosExperimentBody(const APIDetails& details);

}  // namespace qel::requests

#endif  // QEL_PKG_REQUESTS_RUN_CHAOS_EXPERIMENT_H_
