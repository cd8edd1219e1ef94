// Where both requests go, and the curl call of a request script that sends one.
#ifndef QEL_PKG_SERVICE_ENDPOINT_H_
#define QEL_PKG_SERVICE_ENDPOINT_H_

#include <string>
#include <string_view>

#include "pkg/types/api-details.h"

namespace qel::service {

// The URL a request is sent to: the server URL (its [ ] { } escaped as EscapeUrlGlob does), then
// "?accountIdentifier=" and the percent-encoded account. The values are not checked here.
std::string EndpointUrl(const APIDetails& details);

// The curl call of a request script that posts `body` with the key of `details`: an empty line,
// then four lines up to "--compressed", the first preceded by `first_indent`, the others by
// `indent`. Every value stands inside a single-quoted shell word. The values must have passed
// CheckRequestValues.
std::string CurlCall(const APIDetails& details, std::string_view first_indent,
                     std::string_view indent, std::string_view body);

}  // namespace qel::service

#endif  // QEL_PKG_SERVICE_ENDPOINT_H_
