// Reading a GraphQL-over-HTTP request body.
//
// A body is accepted only when it is one JSON object with exactly the members "query" (a string)
// and "variables" (an object), each once. Every other shape is refused with a message that says
// what was wrong, so a client that builds its body by hand learns exactly where it went astray.
#ifndef QEL_SANDBOX_GRAPHQL_H_
#define QEL_SANDBOX_GRAPHQL_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel::sandbox {

struct GraphQLRequest {
  std::string query{};
  nlohmann::json variables{};  // always an object
};

// Parses `body`. Refuses text that is not JSON (invalid UTF-8 included), JSON whose objects repeat
// a member name at any depth, a value that is not an object, and an object whose members are not
// exactly "query" and "variables" of the right kinds.
Expected<GraphQLRequest> ParseGraphQLBody(std::string_view body);

enum class Operation { kRunChaosExperiment, kListWorkflowRun };

// The operation that `document` selects: it must begin with "mutation RunChaosExperiment" or
// "query ListWorkflowRun", with nothing before it, followed by the end, white space, "(" or "{".
Expected<Operation> OperationOf(std::string_view document);

// An answer body carrying one GraphQL error: {"errors":[{"message":MESSAGE}]}.
std::string ErrorBody(std::string_view message);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_GRAPHQL_H_
