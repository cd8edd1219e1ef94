#include "pkg/requests/list-workflow-run.h"

#include <nlohmann/json.hpp>

#include "pkg/common/request-values.h"
#include "pkg/requests/endpoint.h"

namespace qel::requests {
namespace {

const std::string& EncodedDocument() {
  static const std::string encoded = EncodeDocument(kListWorkflowRunDocument);
  return encoded;
}

}  // namespace

Expected<std::string> ListWorkflowRunScript(const APIDetails& details, std::string_view indent) {
  Expected<RequestValues> v = EscapeRequestValues(details, Request::kListWorkflowRun);
  if (!v) return Fail(v.error());
  const std::string format = FormatValues(
      "\n"
      "%vcurl -s --location '%v?accountIdentifier=%v' \\\n"
      "%v--header 'x-api-key: %v' \\\n"
      "%v--header 'Content-Type: application/json' \\\n"
      "%v--data '{\"query\":\"%v\",\"variables\":{\"identifiers\":{\"orgIdentifier\":\"%v\","
      "\"accountIdentifier\":\"%v\",\"projectIdentifier\":\"%v\"},\"request\":{\"notifyIDs\":"
      "[\"%v\"]}}}' --compressed",
      {indent, v->Server, v->AccountQuery, indent, v->ApiKey, indent, indent, EncodedDocument(),
       v->OrganizationID, v->AccoundID, v->ProjectID, v->NotifyID});
  return format;
}

Expected<std::string> ListWorkflowRunBody(const APIDetails& details) {
  if (Error err = CheckRequestValues(details, Request::kListWorkflowRun)) return Fail(err);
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

}  // namespace qel::requests
