/*
 * Builds the launch script by putting escaped values into a fixed curl command.
 * EscapeRequestValues does the checking and escaping, and the template adds only the quotes around
 * each slot, so a raw value from the record must not be put in directly.
 */
#include "pkg/requests/run-chaos-experiment.h"

#include "pkg/common/request-values.h"

namespace qel::requests {
namespace {

// Values in the order server, account (query), API key, workflow, organisation, account, project.
constexpr std::string_view kTemplate =
    "\n"
    "\tcurl -s --location '%v?accountIdentifier=%v' \\\n"
    "    --header 'x-api-key: %v' \\\n"
    "    --header 'Content-Type: application/json' \\\n"
    "    --data '{\"query\":\"mutation RunChaosExperiment(\\n  $workflowID: String!,\\n  "
    "$identifiers: IdentifiersRequest!\\n) {\\n  runChaosExperiment(\\n    workflowID: "
    "$workflowID,\\n    identifiers: $identifiers\\n  ) {\\n    notifyID\\n  }\\n}\","
    "\"variables\":{\"workflowID\":\"%v\",\"identifiers\":{\"orgIdentifier\":\"%v\","
    "\"accountIdentifier\":\"%v\",\"projectIdentifier\":\"%v\"}}}' --compressed";

}  // namespace

Expected<std::string> RunChaosExperimentScript(const APIDetails& details) {
  Expected<RequestValues> v = EscapeRequestValues(details, Request::kRunChaosExperiment);
  if (!v) return Fail(v.error());
  // Seven values for seven slots, matched by position. The account fills two of them, in its query
  // form for the URL and its other form for the body.
  return FormatValues(kTemplate, {v->Server, v->AccountQuery, v->ApiKey, v->WorkflowID,
                                  v->OrganizationID, v->AccoundID, v->ProjectID});
}

}  // namespace qel::requests
