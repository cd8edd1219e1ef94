// What both requests share: where they go and how a GraphQL document travels in a JSON body.
#ifndef QEL_PKG_REQUESTS_ENDPOINT_H_
#define QEL_PKG_REQUESTS_ENDPOINT_H_

#include <string>
#include <string_view>

#include "pkg/types/api-details.h"

namespace qel::requests {

// The URL a request is sent to: the server URL (its [ ] { } escaped as EscapeUrlGlob does), then
// "?accountIdentifier=" and the percent-encoded account. The values are not checked here.
std::string EndpointUrl(const APIDetails& details);

// `document` as the contents of a JSON string: each line break written as backslash and n. The
// documents hold no quote, backslash or other control character of their own.
std::string EncodeDocument(std::string_view document);

}  // namespace qel::requests

#endif  // QEL_PKG_REQUESTS_ENDPOINT_H_
