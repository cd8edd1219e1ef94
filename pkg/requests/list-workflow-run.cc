#include "pkg/requests/list-workflow-run.h"

#include "pkg/common/request-values.h"

namespace qel::requests {
namespace {

// The document as the contents of a JSON string: each line break written as backslash and n.
// It holds no quote or backslash of its own.
const std::string& EncodedDocument() {
  static const std::string encoded = [] {
    std::string out;
    for (char c : kListWorkflowRunDocument) {
      if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
    return out;
  }();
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

}  // namespace qel::requests
