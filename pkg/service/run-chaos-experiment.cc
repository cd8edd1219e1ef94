#include "pkg/requests/run-chaos-experiment.h"

#include <nlohmann/json.hpp>

#include "pkg/common/request-values.h"
#include "pkg/requests/endpoint.h"

namespace qel::requests {
namespace {

// Values in the order server, account (query), API key, document, workflow, organisation,
// account, project.
constexpr std::string_view kTemplate =
    "\n"
    "\tcurl -s --location '%v?accountIdentifier=%v' \\\n"
    "    --header 'x-api-key: %v' \\\n"
    "    --header 'Content-Type: application/json' \\\n"
    "    --data '{\"query\":\"%v\","
    "\"variables\":{\"workflowID\":\"%v\",\"identifiers\":{\"orgIdentifier\":\"%v\","
    "\"accountIdentifier\":\"%v\",\"projectIdentifier\":\"%v\"}}}' --compressed";

}  // namespace

Expected<std::string> RunChaosExperimentScript(const APIDetails& details) {
  Expected<RequestValues> v = EscapeRequestValues(details, Request::kRunChaosExperiment);
  if (!v) return Fail(v.error());
  static const std::string document = EncodeDocument(kRunChaosExperimentDocument);
  return FormatValues(kTemplate, {v->Server, v->AccountQuery, v->ApiKey, document, v->WorkflowID,
                                  v->OrganizationID, v->AccoundID, v->ProjectID});
}

Expected<std::string> RunChaosExperimentBody(const APIDetails& details) {
  if (Error err = CheckRequestValues(details, Request::kRunChaosExperiment)) return Fail(err);
  nlohmann::ordered_json body = {
      {"query", kRunChaosExperimentDocument},
      {"variables",
       {{"workflowID", details.WorkflowID},
        {"identifiers",
         {{"orgIdentifier", details.OrganizationID},
          {"accountIdentifier", details.AccoundID},
          {"projectIdentifier", details.ProjectID}}}}},
  };
  return body.dump();
}

}  // namespace qel::requests
