#include "pkg/service/endpoint.h"

#include "pkg/common/request-values.h"

namespace qel::service {

std::string EndpointUrl(const APIDetails& details) {
  return EscapeUrlGlob(details.Server) +
         "?accountIdentifier=" + PercentEncodeQuery(details.AccoundID);
}

std::string CurlCall(const APIDetails& details, std::string_view first_indent,
                     std::string_view indent, std::string_view body) {
  std::string call = "\n";
  call.append(first_indent);
  call += "curl -s --location '" + ShellSingleQuoted(EndpointUrl(details)) + "' \\\n";
  call.append(indent);
  call += "--header 'x-api-key: " + ShellSingleQuoted(details.ApiKey) + "' \\\n";
  call.append(indent);
  call += "--header 'Content-Type: application/json' \\\n";
  call.append(indent);
  call += "--data '" + ShellSingleQuoted(body) + "' --compressed";
  return call;
}

}  // namespace qel::service
