/*
 * Builds the URL that requests go to and the text of a curl command that posts a body there.
 * CurlCall takes its URL from EndpointUrl, so a script addresses the same endpoint as a caller
 * using the URL directly.
 */
#include "pkg/service/endpoint.h"

#include "pkg/escape/shell.h"
#include "pkg/escape/url.h"

namespace qel::service {

std::string EndpointUrl(const APIDetails& details) {
  return escape::EscapeUrlGlob(details.Server) +
         "?accountIdentifier=" + escape::PercentEncodeQuery(details.AccoundID);
}

std::string CurlCall(const APIDetails& details, std::string_view first_indent,
                     std::string_view indent, std::string_view body) {
  std::string call = "\n";
  call.append(first_indent);
  call += "curl -s --location '" + escape::ShellSingleQuoted(EndpointUrl(details)) + "' \\\n";
  call.append(indent);
  // The outer quotes are in these literals, so a quote inside the value must be escaped: k'ey
  // becomes k'\''ey.
  call += "--header 'x-api-key: " + escape::ShellSingleQuoted(details.ApiKey) + "' \\\n";
  call.append(indent);
  call += "--header 'Content-Type: application/json' \\\n";
  call.append(indent);
  call += "--data '" + escape::ShellSingleQuoted(body) + "' --compressed";
  return call;
}

}  // namespace qel::service
