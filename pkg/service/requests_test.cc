// The JSON body builders and the endpoint URL against the request scripts: a request sent either
// way carries the same bytes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "pkg/service/endpoint.h"
#include "pkg/service/list-workflow-run.h"
#include "pkg/service/run-chaos-experiment.h"

namespace qel::service {
namespace {

// The text between `begin` and the following `end` in `script`.
std::string Between(const std::string& script, std::string_view begin, std::string_view end) {
  size_t from = script.find(begin);
  // An absent marker gives "", which then fails the comparison with a body or URL that is not
  // empty.
  if (from == std::string::npos) return "";
  from += begin.size();
  // If `end` is absent, find gives npos and the length stays huge, so substr returns the rest of
  // the script.
  return script.substr(from, script.find(end, from) - from);
}

// A single-quoted shell word as the shell reads it: '\'' stands for one quote.
std::string Unquote(std::string word) {
  // The search goes on at + 1, past the quote just restored, so that quote can't be taken as the
  // start of another sequence. For example, k'\''ey becomes k'ey.
  for (size_t at = word.find("'\\''"); at != std::string::npos; at = word.find("'\\''", at + 1)) {
    word.replace(at, 4, "'");
  }
  return word;
}

// Values that need no escaping in JSON, the shell or the URL, so the tests can replace one of them
// and know that any effect comes from it.
APIDetails Plain() {
  return {.AccoundID = "acc",
          .OrganizationID = "default",
          .NotifyID = "n-1",
          .ApiKey = "key",
          .ProjectID = "proj",
          .WorkflowID = "wf",
          .Server = "http://127.0.0.1:1/q"};
}

// Values that each need care in some layer: quotes and backslashes in JSON, single quotes in the
// shell word, & and = in the query, and [ ] { } in curl's URL globbing. They hold no control
// character and are valid UTF-8, so the bodies are still built.
APIDetails Hostile() {
  return {.AccoundID = "a c&d=\"e\"",
          .OrganizationID = "it's",
          .NotifyID = "n\\\"}]}",
          .ApiKey = "k'ey",
          .ProjectID = "caf\xC3\xA9 \xE2\x9C\x93",
          .WorkflowID = "$(id)`x`\\",
          .Server = "http://[::1]:8080/a[1]{b}"};
}

TEST(RequestBodyTest, BodiesAreTheBytesTheScriptsSend) {
  for (const APIDetails& d : {Plain(), Hostile()}) {
    Expected<std::string> launch_script = RunChaosExperimentScript(d);
    Expected<std::string> launch_body = RunChaosExperimentBody(d);
    ASSERT_TRUE(launch_script && launch_body);
    // The end marker includes --compressed because the quoted body can hold quotes of its own, as
    // "it's" does; a lone quote would end the slice too early.
    EXPECT_EQ(Unquote(Between(*launch_script, "--data '", "' --compressed")), *launch_body);

    Expected<std::string> list_script = ListWorkflowRunScript(d, "\t");
    Expected<std::string> list_body = ListWorkflowRunBody(d);
    ASSERT_TRUE(list_script && list_body);
    EXPECT_EQ(Unquote(Between(*list_script, "--data '", "' --compressed")), *list_body);

    EXPECT_EQ(Unquote(Between(*list_script, "--location '", "' \\")), EndpointUrl(d));
    EXPECT_EQ(Unquote(Between(*launch_script, "--location '", "' \\")), EndpointUrl(d));
  }
}

TEST(RequestBodyTest, BodiesCarryTheValuesExactly) {
  const APIDetails d = Hostile();
  // Parsing undoes the JSON escaping, so the results compare with the raw values. nlohmann::json
  // ignores member order in comparisons; the exact bytes are the concern of the test above.
  auto launch = nlohmann::json::parse(*RunChaosExperimentBody(d));
  EXPECT_EQ(launch["query"], std::string(kRunChaosExperimentDocument));
  EXPECT_EQ(launch["variables"]["workflowID"], d.WorkflowID);
  EXPECT_EQ(launch["variables"]["identifiers"],
            nlohmann::json({{"orgIdentifier", d.OrganizationID},
                            {"accountIdentifier", d.AccoundID},
                            {"projectIdentifier", d.ProjectID}}));

  auto list = nlohmann::json::parse(*ListWorkflowRunBody(d));
  EXPECT_EQ(list["query"], std::string(kListWorkflowRunDocument));
  EXPECT_EQ(list["variables"]["request"], nlohmann::json({{"notifyIDs", {d.NotifyID}}}));
  EXPECT_EQ(list["variables"]["identifiers"]["projectIdentifier"], d.ProjectID);
}

// Searches the raw body text, since parsing would hide how a value was escaped. Just the quote and
// the backslash gain a backslash; slashes, "<", single quotes and UTF-8 bytes stay as they are.
// The same value goes into both ids, so each row checks both bodies.
TEST(RequestBodyTest, ValuesAreJsonStringsInTheBody) {
  struct Case {
    std::string value, json;
  } cases[] = {
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"x y&z=1#f?g", "x y&z=1#f?g"},
      {"~:@/-_.</", "~:@/-_.</"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
      {"'", "'"},
  };
  for (const Case& c : cases) {
    APIDetails d = Plain();
    d.WorkflowID = c.value;
    d.NotifyID = c.value;
    EXPECT_NE(RunChaosExperimentBody(d)->find(R"("workflowID":")" + c.json + R"(",)"),
              std::string::npos)
        << c.value;
    EXPECT_NE(ListWorkflowRunBody(d)->find(R"("notifyIDs":[")" + c.json + R"("])"),
              std::string::npos)
        << c.value;
  }
}

// An empty error means that the body is built. A bad workflow ID stops just the launch and a bad
// notify ID just the listing, because each request checks the ids it uses; the API key and the
// server URL are checked for both.
TEST(RequestBodyTest, ValuesNoRequestCanCarryAreRefused) {
  struct Case {
    APIDetails details;
    std::string launch_error, list_error;
  } cases[] = {
      {[] {
         APIDetails d = Plain();
         d.WorkflowID = "w\nx";
         return d;
       }(),
       "Workflow ID holds a control character (0x0A), which a request can't carry", ""},
      {[] {
         APIDetails d = Plain();
         d.NotifyID = "n\xFF";
         return d;
       }(),
       "", "Notify ID is not valid UTF-8, which a request can't carry"},
      {[] {
         APIDetails d = Plain();
         d.ApiKey = "k\r";
         return d;
       }(),
       "API key holds a control character (0x0D), which a request can't carry",
       "API key holds a control character (0x0D), which a request can't carry"},
      {[] {
         APIDetails d = Plain();
         d.Server = "-K/etc/passwd";
         return d;
       }(),
       "Server URL can't begin with \"-\": curl would take it for an option",
       "Server URL can't begin with \"-\": curl would take it for an option"},
  };
  for (const Case& c : cases) {
    Expected<std::string> launch = RunChaosExperimentBody(c.details);
    Expected<std::string> list = ListWorkflowRunBody(c.details);
    EXPECT_EQ(launch ? "" : launch.error().text(), c.launch_error);
    EXPECT_EQ(list ? "" : list.error().text(), c.list_error);
  }
}

}  // namespace
}  // namespace qel::service
