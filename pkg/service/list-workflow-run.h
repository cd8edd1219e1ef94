// The ListWorkflowRun request: one run of a workflow, by its notify id.
#ifndef QEL_PKG_SERVICE_LIST_WORKFLOW_RUN_H_
#define QEL_PKG_SERVICE_LIST_WORKFLOW_RUN_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::service {

// The GraphQL document, as the service's schema reads it.
inline constexpr std::string_view kListWorkflowRunDocument = R"(query ListWorkflowRun(
  $identifiers: IdentifiersRequest!,
  $request: ListWorkflowRunRequest!
) {
  listWorkflowRun(
    identifiers: $identifiers,
    request: $request
  ) {
    totalNoOfWorkflowRuns
    workflowRuns {
      identifiers {
          orgIdentifier
          projectIdentifier
          accountIdentifier
      }
      workflowRunID
      workflowID
      weightages {
        experimentName
        weightage
      }
      updatedAt
      createdAt
      infra {
        infraID
        infraNamespace
        infraType
        isActive
        isInfraConfirmed
      }
      workflowName
      workflowManifest
      phase
      resiliencyScore
      experimentsPassed
      experimentsFailed
      experimentsAwaited
      experimentsStopped
      experimentsNa
      totalExperiments
      executionData
      isRemoved
      updatedBy {
        userID
        username
      }
      createdBy {
        username
        userID
      }
    }
  }
})";

// The JSON body of the request for `details`: the document, then the variables, with no blanks
// between the parts. Fails when a value can't be carried (CheckRequestValues).
Expected<std::string> ListWorkflowRunBody(const APIDetails& details);

// A ListWorkflowRun request script without a pipeline: the curl call (see CurlCall in
// endpoint.h) that sends the body above, each of its four lines preceded by `indent`. Fails when
// a value can't be carried.
Expected<std::string> ListWorkflowRunScript(const APIDetails& details, std::string_view indent);

}  // namespace qel::service

#endif  // QEL_PKG_SERVICE_LIST_WORKFLOW_RUN_H_
