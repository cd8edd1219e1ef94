// What one request of an operation must look like, at curl and at the sandbox.
//
// A request script hands curl exactly
//   -s  --location  URL  --header  "x-api-key: KEY"  --header  "Content-Type: application/json"
//   --data  BODY  --compressed
// where URL is the server with curl's glob characters [ ] { } percent-encoded, then
// "?accountIdentifier=" and the account percent-encoded (all but letters, digits and -_.~:@/),
// and BODY is JSON whose query is the operation's GraphQL document and whose variables hold
// exactly the record's values. The checks return an empty text when all is well, else what is
// wrong. The servers of this suite carry no IPv6 host literal, whose brackets would stay raw.
#ifndef QEL_TESTS_RELIABILITY_REQUEST_CHECK_H_
#define QEL_TESTS_RELIABILITY_REQUEST_CHECK_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/api-details.h"
#include "tests/reliability/qel-cli.h"

namespace qel::reliability {

// The URL curl must be given for `d`.
std::string ExpectedUrl(const APIDetails& d);

// The JSON body `op` must send for `d`.
nlohmann::ordered_json ExpectedBody(Op op, const APIDetails& d);

// Checks the arguments one curl call got.
std::string CheckCurlCall(const std::vector<std::string>& args, Op op, const APIDetails& d);

// Checks one line of the sandbox's request log. With `target`, the request target must be
// exactly those bytes; without, the path must be the endpoint's and the query must hold the
// account and nothing else. The API key is compared without the blanks around it, which HTTP does
// not count as part of a header value, and not at all when it holds "%": the sandbox's HTTP
// library percent-decodes header values before they reach the log.
std::string CheckLoggedRequest(const nlohmann::json& line, Op op, const APIDetails& d,
                               const std::optional<std::string>& target = std::nullopt);

// Whether the kernel lets curl be started with these arguments: none may be longer than
// MAX_ARG_STRLEN (128 KB).
bool CurlCanStart(Op op, const APIDetails& d);

// Whether the sandbox's HTTP layer takes the request in at all: it answers a request line or a
// header longer than 8 KB with an error of its own, before anything is logged.
bool SandboxTakesIn(const APIDetails& d);

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_REQUEST_CHECK_H_
