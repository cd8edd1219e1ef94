/*
 * Pins what the GraphQL reader accepts, what it refuses and in which words, and the exact text of
 * an error body. Most cases sit in tables, and each is parsed afresh, so they do not depend on
 * their order.
 */
#include "sandbox/graphql.h"

#include <gtest/gtest.h>

namespace qel::sandbox {
namespace {

// The \n inside the raw string is a JSON escape, so the parsed query must hold a real line break.
// The nested variables must come through unchanged.
TEST(ParseGraphQLBodyTest, AcceptsQueryAndVariables) {
  Expected<GraphQLRequest> r =
      ParseGraphQLBody(R"({"query":"query ListWorkflowRun(\n) {}","variables":{"a":[1,{"b":2}]}})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->query, "query ListWorkflowRun(\n) {}");
  EXPECT_EQ(r->variables, nlohmann::json::parse(R"({"a":[1,{"b":2}]})"));
}

// Each body breaks one rule, and the exact message shows which check caught it. The last case
// hides its repeat two levels down, inside "variables", so looking at the outer members alone
// would miss it.
TEST(ParseGraphQLBodyTest, RefusesEveryOtherShape) {
  struct Case {
    std::string body, error;
  } cases[] = {
      {"", "request body is empty"},
      {"{\"query\":", "request body is not valid JSON"},
      {"{\"query\":\"\xFF\",\"variables\":{}}", "request body is not valid UTF-8"},
      {R"({"query":"q","variables":{}} {})", "request body is not valid JSON"},
      {R"([{"query":"q","variables":{}}])", "request body must be a JSON object"},
      {R"("query")", "request body must be a JSON object"},
      {R"({"variables":{}})", "request body member \"query\" must be a string"},
      {R"({"query":1,"variables":{}})", "request body member \"query\" must be a string"},
      {R"({"query":"q"})", "request body member \"variables\" must be an object"},
      {R"({"query":"q","variables":null})", "request body member \"variables\" must be an object"},
      {R"({"query":"q","variables":{},"operationName":"x"})",
       "request body has the unexpected member \"operationName\""},
      {R"({"query":"q","variables":{},"query":"r"})", "request body repeats the member \"query\""},
      {R"({"query":"q","variables":{"i":{"a":1,"a":2}}})", "request body repeats the member \"a\""},
  };
  for (const Case& c : cases) {
    Expected<GraphQLRequest> r = ParseGraphQLBody(c.body);
    // An accepted body has no error to read, so the test stops before asking for one.
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().text(), c.error) << c.body;
  }
}

// "x" occurs in two sibling objects. The names of the first must be forgotten when it closes, or
// the second would count as a repeat.
TEST(ParseGraphQLBodyTest, SameNameInSeparateObjectsIsNoRepeat) {
  EXPECT_TRUE(ParseGraphQLBody(R"({"query":"q","variables":{"a":{"x":1},"b":{"x":2}}})"));
}

// No value means refusal. The refused documents vary one thing each, such as a leading space, a
// longer name, the wrong keyword or capitals.
TEST(OperationOfTest, SelectsByTheDocumentsBeginning) {
  struct Case {
    std::string document;
    std::optional<Operation> want;
  } cases[] = {
      {"mutation RunChaosExperiment(\n  $workflowID: String!", Operation::kRunChaosExperiment},
      {"mutation RunChaosExperiment {", Operation::kRunChaosExperiment},
      {"mutation RunChaosExperiment", Operation::kRunChaosExperiment},
      {"query ListWorkflowRun(\n", Operation::kListWorkflowRun},
      {"query ListWorkflowRun{", Operation::kListWorkflowRun},
      {" query ListWorkflowRun(", std::nullopt},
      {"query ListWorkflowRuns(", std::nullopt},
      {"query RunChaosExperiment(", std::nullopt},
      {"mutation ListWorkflowRun(", std::nullopt},
      {"QUERY ListWorkflowRun(", std::nullopt},
      {"{ listWorkflowRun }", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    Expected<Operation> op = OperationOf(c.document);
    if (c.want) {
      ASSERT_TRUE(op) << c.document;
      EXPECT_EQ(*op, *c.want) << c.document;
    } else {
      EXPECT_FALSE(op) << c.document;
    }
  }
}

// The second check feeds a lone byte FF, which is not UTF-8, and expects the three bytes of U+FFFD
// in its place.
TEST(ErrorBodyTest, IsOneGraphQLErrorWithValidText) {
  EXPECT_EQ(ErrorBody("bad \"x\""), R"({"errors":[{"message":"bad \"x\""}]})");
  EXPECT_EQ(ErrorBody("bad \xFF"), "{\"errors\":[{\"message\":\"bad \xEF\xBF\xBD\"}]}");
}

}  // namespace
}  // namespace qel::sandbox
