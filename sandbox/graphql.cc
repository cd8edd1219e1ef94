/*
 * Reads a request body strictly, picks the operation from the start of its query, and writes error
 * bodies. ParseGraphQLBody parses once, with a callback that notes repeated names, then checks the
 * result from the general to the particular, so the message names the first rule broken.
 * OperationOf does not parse GraphQL; it compares prefixes.
 */
#include "sandbox/graphql.h"

#include <set>
#include <vector>

#include "pkg/text/utf8.h"

namespace qel::sandbox {

using text::IsValidUtf8;
using text::ToValidUtf8;

namespace {

using nlohmann::json;

// Parses `text`, noting the first member name that repeats within one object.
json ParseNotingDuplicates(std::string_view text, std::string& duplicate) {
  // A stack with one set of names for each object still open, so equal names in sibling or nested
  // objects do not clash.
  std::vector<std::set<std::string>> open_objects;
  auto callback = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        // The parser keeps just one value for a repeated name, so a repeat has to be caught here,
        // while the names go by. Only the first is kept for the message.
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  return json::parse(text, callback, /*allow_exceptions=*/false);
}

}  // namespace

Expected<GraphQLRequest> ParseGraphQLBody(std::string_view body) {
  if (body.empty()) return Fail(Error("request body is empty"));
  std::string duplicate;
  json doc = ParseNotingDuplicates(body, duplicate);
  // This comes before the duplicate check, so a body that repeats a name and then breaks off is
  // reported as invalid JSON.
  if (doc.is_discarded()) {
    return Fail(Error(IsValidUtf8(body) ? "request body is not valid JSON"
                                        : "request body is not valid UTF-8"));
  }
  if (!duplicate.empty()) {
    return Fail(Error("request body repeats the member \"" + ToValidUtf8(duplicate) + "\""));
  }
  if (!doc.is_object()) return Fail(Error("request body must be a JSON object"));
  for (const auto& [key, value] : doc.items()) {
    if (key != "query" && key != "variables") {
      return Fail(Error("request body has the unexpected member \"" + key + "\""));
    }
  }
  auto query = doc.find("query");
  if (query == doc.end() || !query->is_string()) {
    return Fail(Error("request body member \"query\" must be a string"));
  }
  auto variables = doc.find("variables");
  if (variables == doc.end() || !variables->is_object()) {
    return Fail(Error("request body member \"variables\" must be an object"));
  }
  return GraphQLRequest{query->get<std::string>(), std::move(*variables)};
}

Expected<Operation> OperationOf(std::string_view document) {
  struct Known {
    std::string_view prefix;
    Operation op;
  };
  static constexpr Known kKnown[] = {
      {"mutation RunChaosExperiment", Operation::kRunChaosExperiment},
      {"query ListWorkflowRun", Operation::kListWorkflowRun},
  };
  for (const Known& k : kKnown) {
    if (!document.starts_with(k.prefix)) continue;
    std::string_view rest = document.substr(k.prefix.size());
    // The character after the name must end it: "query ListWorkflowRuns(" leaves "s(" and is
    // refused.
    if (rest.empty() ||
        std::string_view(" \t\r\n({").find(rest.front()) != std::string_view::npos) {
      return k.op;
    }
  }
  return Fail(
      Error("unsupported operation: the query must begin with \"mutation RunChaosExperiment\" or "
            "\"query ListWorkflowRun\""));
}

std::string ErrorBody(std::string_view message) {
  // dump() throws on invalid UTF-8 by default, so the message is repaired first.
  nlohmann::ordered_json body = {{"errors", {{{"message", ToValidUtf8(message)}}}}};
  return body.dump();
}

}  // namespace qel::sandbox
