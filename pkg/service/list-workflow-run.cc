/*
 * Builds the JSON body that asks for a run by its notify id, and wraps that body in a curl script.
 * The script is made from the body function's result, so both carry the same bytes and refuse the
 * same values.
 */
#include "pkg/service/list-workflow-run.h"

#include <nlohmann/json.hpp>

#include "pkg/request-values/request-values.h"
#include "pkg/service/endpoint.h"

namespace qel::service {

Expected<std::string> ListWorkflowRunBody(const APIDetails& details) {
  if (Error err = CheckRequestValues(details, Request::kListWorkflowRun)) return Fail(err);
  // ordered_json keeps members in the order written; notifyIDs is a list even for one id.
  nlohmann::ordered_json body = {
      {"query", kListWorkflowRunDocument},
      {"variables",
       {{"identifiers",
         {{"orgIdentifier", details.OrganizationID},
          {"accountIdentifier", details.AccoundID},
          {"projectIdentifier", details.ProjectID}}},
        {"request", {{"notifyIDs", nlohmann::ordered_json::array({details.NotifyID})}}}}},
  };
  return body.dump();
}

Expected<std::string> ListWorkflowRunScript(const APIDetails& details, std::string_view indent) {
  Expected<std::string> body = ListWorkflowRunBody(details);
  if (!body) return body;
  return CurlCall(details, indent, indent, *body);
}

}  // namespace qel::service
