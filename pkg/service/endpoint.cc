#include "pkg/requests/endpoint.h"

#include "pkg/common/request-values.h"

namespace qel::requests {

std::string EndpointUrl(const APIDetails& details) {
  return EscapeUrlGlob(details.Server) +
         "?accountIdentifier=" + PercentEncodeQuery(details.AccoundID);
}

std::string EncodeDocument(std::string_view document) {
  std::string out;
  for (char c : document) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qel::requests
