/*
 * Builds GraphQL request bodies as plain text and checks a JSON answer against the selection set
 * of a document. The check has two steps: SelectionOf turns the text into a tree of Field, then
 * Match walks tree and answer side by side and stops at the first difference. Both body builders
 * pass their document through Encoded before they add the variables. The functions share no state,
 * so calls can come in any order.
 */
#include "testing/graphql.h"

#include <cctype>
#include <memory>
#include <vector>

namespace qel::testutil {
namespace {

// `document` with each line break written as backslash and n, as it stands in a JSON string.
std::string Encoded(std::string_view document) {
  // Only line breaks are rewritten. A quote or a backslash would pass through unchanged, so the
  // document must hold neither.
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

// One field of a selection set and the fields selected below it.
struct Field {
  std::string name;
  // Empty for a leaf, which is how Match tells a leaf from a field with a selection set.
  std::vector<Field> children;
};

// The selection set of an operation: names and braces after the operation's heading, with every
// argument list "( ... )" left out.
Expected<std::vector<Field>> SelectionOf(std::string_view document) {
  std::vector<std::string> tokens;
  // A depth and not a flag, so that nested parentheses do not end an argument list early.
  int parens = 0;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) tokens.push_back(std::move(word));
    // A moved-from string has no specified value, so it is emptied explicitly.
    word.clear();
  };
  for (char c : document) {
    if (c == '(') ++parens;
    if (parens > 0) {
      // Ends the name in front of the list: `a(x: {y: 1}) { b }` gives the tokens a, {, b, } and
      // the braces of the argument never count as a selection set.
      flush();
      if (c == ')') --parens;
      continue;
    }
    if (c == '{' || c == '}') {
      flush();
      tokens.emplace_back(1, c);
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      flush();
    } else {
      word += c;
    }
  }
  flush();

  size_t i = 0;
  while (i < tokens.size() && tokens[i] != "{") ++i;  // skip "query Name"
  // One entry for each open brace: the list to go back to when it closes. In `query Q { a { b } c
  // }` the stack holds null, then null and root while b joins the children of a, then null again
  // when c joins root.
  std::vector<std::vector<Field>*> open;
  std::vector<Field> root;
  std::vector<Field>* current = &root;
  for (; i < tokens.size(); ++i) {
    if (tokens[i] == "{") {
      if (open.empty()) {
        open.push_back(nullptr);  // the operation's own braces
      } else {
        if (current->empty()) return Fail(Error("selection set without a field"));
        open.push_back(current);
        // The pointer stays valid because the outer list does not grow until this selection set is
        // closed.
        current = &current->back().children;
      }
    } else if (tokens[i] == "}") {
      if (open.empty()) return Fail(Error("unbalanced braces"));
      if (open.back() != nullptr) current = open.back();
      open.pop_back();
    } else {
      current->push_back({tokens[i], {}});
    }
  }
  if (!open.empty()) return Fail(Error("unbalanced braces"));
  return root;
}

// Compares by position: member i must bear the name of field i. This relies on ordered_json, which
// keeps members in the order of the text where plain json would sort them.
Error Match(const std::vector<Field>& fields, const nlohmann::ordered_json& value,
            const std::string& path) {
  // Null is accepted at any level, `data` itself included, and nothing below it is checked.
  if (value.is_null()) return Error();
  if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) {
      // All elements are held against the same fields, and the index goes into the path, as in
      // `workflowRuns[0]`. An empty list passes.
      if (Error e = Match(fields, value[i], path + "[" + std::to_string(i) + "]")) return e;
    }
    return Error();
  }
  if (!value.is_object()) return Error(path + " is not an object");
  size_t i = 0;
  for (const auto& [key, member] : value.items()) {
    if (i >= fields.size()) return Error(path + " has the unselected field " + key);
    if (fields[i].name != key) {
      return Error(path + " has " + key + " where " + fields[i].name + " is selected");
    }
    std::string here = path.empty() ? key : path + "." + key;
    if (!fields[i].children.empty()) {
      if (Error e = Match(fields[i].children, member, here)) return e;
    } else if (member.is_object() || member.is_array()) {
      return Error(here + " is selected as a leaf but holds " + member.type_name());
    }
    ++i;
  }
  // The members ran out first: with a and b selected, {"a":1} leaves i at 1 and the error names b.
  if (i < fields.size()) {
    return Error((path.empty() ? "data" : path) + " lacks the selected field " + fields[i].name);
  }
  return Error();
}

}  // namespace

Error MatchesSelection(std::string_view document, const nlohmann::ordered_json& data) {
  Expected<std::vector<Field>> fields = SelectionOf(document);
  // A document that cannot be parsed is reported through the same Error as a mismatch.
  if (!fields) return fields.error();
  return Match(*fields, data, "");
}

// Written out here on purpose, apart from pkg/service: the tests must not take their expectation
// from the code they check.
std::string ListWorkflowRunDocument() {
  return R"(query ListWorkflowRun(
  $identifiers: IdentifiersRequest!,
  $request: ListWorkflowRunRequest!
) {
  listWorkflowRun(
    identifiers: $identifiers,
    request: $request
  ) {
    totalNoOfWorkflowRuns
    workflowRuns {
      identifiers {
          orgIdentifier
          projectIdentifier
          accountIdentifier
      }
      workflowRunID
      workflowID
      weightages {
        experimentName
        weightage
      }
      updatedAt
      createdAt
      infra {
        infraID
        infraNamespace
        infraType
        isActive
        isInfraConfirmed
      }
      workflowName
      workflowManifest
      phase
      resiliencyScore
      experimentsPassed
      experimentsFailed
      experimentsAwaited
      experimentsStopped
      experimentsNa
      totalExperiments
      executionData
      isRemoved
      updatedBy {
        userID
        username
      }
      createdBy {
        username
        userID
      }
    }
  }
})";
}

std::string RunChaosExperimentDocument() {
  return R"(mutation RunChaosExperiment(
  $workflowID: String!,
  $identifiers: IdentifiersRequest!
) {
  runChaosExperiment(
    workflowID: $workflowID,
    identifiers: $identifiers
  ) {
    notifyID
  }
})";
}

std::string LaunchBody(std::string_view workflow_id, std::string_view org_id,
                       std::string_view account_id, std::string_view project_id) {
  std::string body = R"({"query":")" + Encoded(RunChaosExperimentDocument());
  body += R"(","variables":{"workflowID":")";
  body += workflow_id;
  body += R"(","identifiers":{"orgIdentifier":")";
  body += org_id;
  body += R"(","accountIdentifier":")";
  body += account_id;
  body += R"(","projectIdentifier":")";
  body += project_id;
  body += R"("}}})";
  return body;
}

// All four parameters have one type, so a swap compiles. The run's id comes last here, while
// LaunchBody takes its id first.
std::string ListWorkflowRunBody(std::string_view org_id, std::string_view account_id,
                                std::string_view project_id, std::string_view notify_id) {
  std::string body = R"({"query":")" + Encoded(ListWorkflowRunDocument());
  body += R"(","variables":{"identifiers":{"orgIdentifier":")";
  body += org_id;
  body += R"(","accountIdentifier":")";
  body += account_id;
  body += R"(","projectIdentifier":")";
  body += project_id;
  body += R"("},"request":{"notifyIDs":[")";
  // The list holds exactly one string: an empty id gives [""] and not an empty list.
  body += notify_id;
  body += R"("]}}})";
  return body;
}

}  // namespace qel::testutil
