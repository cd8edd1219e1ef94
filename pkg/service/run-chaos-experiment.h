// The RunChaosExperiment request: starts one run of a workflow.
#ifndef QEL_PKG_SERVICE_RUN_CHAOS_EXPERIMENT_H_
#define QEL_PKG_SERVICE_RUN_CHAOS_EXPERIMENT_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::service {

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

// The JSON body of the request for `details`: the document, then the variables, with no blanks
// between the parts. Fails when a value can't be carried (CheckRequestValues).
Expected<std::string> RunChaosExperimentBody(const APIDetails& details);

// A RunChaosExperiment request script: the curl call (see CurlCall in endpoint.h) that sends the
// body above, its first line indented by a tab and the others by four blanks. Fails when a value
// can't be carried.
Expected<std::string> RunChaosExperimentScript(const APIDetails& details);

}  // namespace qel::service

#endif  // QEL_PKG_SERVICE_RUN_CHAOS_EXPERIMENT_H_
