/*
 * Builds the JSON body that starts a workflow run and, from that same body, a curl script that
 * sends it. Values are checked once, in the body function, and the script function passes its
 * error on.
 */
#include "pkg/service/run-chaos-experiment.h"

#include <nlohmann/json.hpp>

#include "pkg/request-values/request-values.h"
#include "pkg/service/endpoint.h"

namespace qel::service {

Expected<std::string> RunChaosExperimentBody(const APIDetails& details) {
  // The check comes before dump(), which throws on strings that are not valid UTF-8.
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

Expected<std::string> RunChaosExperimentScript(const APIDetails& details) {
  Expected<std::string> body = RunChaosExperimentBody(details);
  if (!body) return body;
  return CurlCall(details, "\t", "    ", *body);
}

}  // namespace qel::service
