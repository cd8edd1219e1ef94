// GraphQL helpers for tests: the request bodies the tool's request scripts send, byte for byte
// (values inserted verbatim, as the scripts do), and a check that an answer has the shape its
// document selects.
#ifndef QEL_TESTING_GRAPHQL_H_
#define QEL_TESTING_GRAPHQL_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel::testutil {

// The ListWorkflowRun GraphQL document, with real line breaks.
std::string ListWorkflowRunDocument();

// The RunChaosExperiment GraphQL document, with real line breaks.
std::string RunChaosExperimentDocument();

// {"query":"<RunChaosExperiment document, line breaks as \n>","variables":{"workflowID":W,
// "identifiers":{"orgIdentifier":O,"accountIdentifier":A,"projectIdentifier":P}}}
std::string LaunchBody(std::string_view workflow_id, std::string_view org_id,
                       std::string_view account_id, std::string_view project_id);

// {"query":"<ListWorkflowRun document, line breaks as \n>","variables":{"identifiers":
// {"orgIdentifier":O,"accountIdentifier":A,"projectIdentifier":P},"request":{"notifyIDs":[N]}}}
std::string ListWorkflowRunBody(std::string_view org_id, std::string_view account_id,
                                std::string_view project_id, std::string_view notify_id);

// Checks that `data` (an answer's "data" member) has exactly the fields that the selection set of
// `document` names, in the order named, at every level: an object for a field with a selection
// set of its own (or a list of such objects, or null), anything else for a leaf. The error names
// the first field that differs, by its path.
Error MatchesSelection(std::string_view document, const nlohmann::ordered_json& data);

}  // namespace qel::testutil

#endif  // QEL_TESTING_GRAPHQL_H_
