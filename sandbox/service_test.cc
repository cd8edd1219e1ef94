/*
 * Drives Service through Handle and WorkflowOf-free round trips: each test builds a request, sends
 * it and compares status and body, mostly word for word. ServiceTest gives the service a clock
 * that stands still until a test moves it and an id source that counts up, so phases and ids are
 * predictable. Post, Launch and List build requests that pass with the default credentials, and a
 * test spoils one part to reach one check. Two derived fixtures change the settings, which has to
 * happen at construction.
 */
#include "sandbox/service.h"

#include <gtest/gtest.h>

#include <regex>

#include "testing/graphql.h"

namespace qel::sandbox {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using testutil::LaunchBody;
using testutil::ListWorkflowRunBody;

// Carries the account query key that the access check demands, so a test that leaves the target
// alone gets past it.
const std::string kTarget = std::string(kEndpointPath) + "?accountIdentifier=sandbox-account";

// The defaults satisfy every check made before the body is read. Passing `headers` replaces the
// whole set, so a test that overrides it must supply the key and the content type itself.
HttpRequest Post(std::string body, std::string target = kTarget,
                 Pairs headers = {{"x-api-key", "sandbox-key"},
                                  {"Content-Type", "application/json"}}) {
  return {.method = "POST",
          .target = std::move(target),
          .headers = std::move(headers),
          .body = std::move(body)};
}

std::string Launch(std::string_view workflow) {
  // These identifiers match the default Credentials. A fixture with other credentials has to call
  // LaunchBody directly, as CustomCredentialsTest does.
  return LaunchBody(workflow, "default", "sandbox-account", "sandbox-project");
}

std::string List(std::string_view notify_id) {
  return ListWorkflowRunBody("default", "sandbox-account", "sandbox-project", notify_id);
}

std::string Message(const Answer& a) {
  // The false argument makes a parse failure return a discarded value instead of throwing. Such a
  // body is not an object, so it gives "" just as a successful answer does.
  json body = json::parse(a.body, nullptr, false);
  if (!body.is_object() || !body.contains("errors")) return "";
  return body["errors"][0]["message"];
}

// A service on a hand-moved clock, with ids "id-1", "id-2", ...
class ServiceTest : public testing::Test {
 protected:
  // The lambdas capture `this` and read the members at each call, so a test moves the service's
  // time by changing now_. A launch takes two ids: the first uses "id-1" and "id-2", and the next
  // one's notify id is "id-3".
  explicit ServiceTest(Service::Settings settings = {})
      : service_(
            std::move(settings), [this] { return now_; },
            [this] { return "id-" + std::to_string(++ids_); }) {}

  // Launches `workflow` and returns its notify id.
  std::string Start(std::string_view workflow) {
    Answer a = service_.Handle(Post(Launch(workflow)));
    EXPECT_EQ(a.status, 200) << a.body;
    // After a refused launch the notifyID looked up here is null, and converting null to a string
    // throws, so the test stops instead of going on with a bad id.
    return json::parse(a.body)["data"]["runChaosExperiment"]["notifyID"];
  }

  std::string PhaseOf(std::string_view notify_id) {
    // Meant for ids that name a run. For an empty list the conversion of the phase to a string
    // throws.
    json body = json::parse(service_.Handle(Post(List(notify_id))).body);
    return body["data"]["listWorkflowRun"]["workflowRuns"][0]["phase"];
  }

  // Declared before service_, as is ids_, so that both are initialised before the service that
  // uses them and destroyed after it.
  TimePoint now_ = TimePoint(seconds(1700000000));
  int ids_ = 0;
  Service service_;
};

TEST_F(ServiceTest, LaunchAnswersExactlyTheNewNotifyId) {
  Answer a = service_.Handle(Post(Launch("demo-complete")));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, "application/json");
  // Comparing the whole body also proves that the workflow run id is not given away at launch.
  EXPECT_EQ(a.body, R"({"data":{"runChaosExperiment":{"notifyID":"id-1"}}})");
}

TEST_F(ServiceTest, ListAnswersTheRunWithEverySelectedField) {
  std::string id = Start("demo-complete");
  Answer a = service_.Handle(Post(List(id)));
  EXPECT_EQ(a.status, 200);
  // ordered_json keeps the members in the order they were sent, where plain json would sort them.
  nlohmann::ordered_json body = nlohmann::ordered_json::parse(a.body);
  // A single top-level member means that no errors member stands beside data. The assertion ends
  // the test early, as the checks below need that shape.
  ASSERT_EQ(body.size(), 1u);
  Error e = testutil::MatchesSelection(testutil::ListWorkflowRunDocument(), body["data"]);
  EXPECT_FALSE(e) << e.text();
  EXPECT_EQ(body["data"]["listWorkflowRun"]["totalNoOfWorkflowRuns"], 1);
  // The notify id took "id-1", so the run's own id is the second one drawn.
  EXPECT_EQ(body["data"]["listWorkflowRun"]["workflowRuns"][0]["workflowRunID"], "id-2");
}

TEST_F(ServiceTest, UnknownNotifyIdListsNothing) {
  // With "id-1" stored, the empty answers come from the lookup and not from an empty map, and
  // "ID-1" shows that ids are matched with exact case.
  Start("demo-complete");
  for (std::string id : {"abc", "", "ID-1"}) {
    Answer a = service_.Handle(Post(List(id)));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body,
              R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})");
  }
}

TEST_F(ServiceTest, PhaseMovesOnAsTheClockDoes) {
  std::string complete = Start("demo-complete");
  std::string stopped = Start("demo-stopped");
  std::string failing = Start("demo-probe-failure");
  std::string endless = Start("demo-never-ends");
  for (const std::string& id : {complete, stopped, failing, endless})
    EXPECT_EQ(PhaseOf(id), "Running");
  // Tests both sides of the boundary: at 2999 ms the run is still going, and at exactly 3000 ms it
  // has ended, so an elapsed time equal to the duration counts as finished.
  now_ += std::chrono::milliseconds(2999);
  EXPECT_EQ(PhaseOf(complete), "Running");
  now_ += std::chrono::milliseconds(1);
  EXPECT_EQ(PhaseOf(complete), "Completed");
  EXPECT_EQ(PhaseOf(stopped), "Stopped");
  EXPECT_EQ(PhaseOf(failing), "Completed_With_Probe_Failure");
  EXPECT_EQ(PhaseOf(endless), "Running");
  // A run started later has its own clock.
  std::string late = Start("demo-complete");
  EXPECT_EQ(PhaseOf(late), "Running");
}

TEST_F(ServiceTest, UnknownWorkflowIsAGraphQLError) {
  // Near misses of a real name: one letter too many and the wrong case. Only an exact id finds a
  // workflow.
  for (std::string id : {"demo-completed", "", "DEMO-COMPLETE"}) {
    Answer a = service_.Handle(Post(Launch(id)));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"errors":[{"message":"workflow \")" + id + R"(\" not found"}]})");
  }
  // Holds only while the catalogue lookup comes before the calls to the id source.
  EXPECT_EQ(ids_, 0);  // no run was made
}

TEST_F(ServiceTest, RefusesWrongPathsAndMethods) {
  // The cases also pin the order of the checks. The first has a wrong account yet gets 404, and
  // the GET request has no key yet gets 405, so path and method are judged before access. A
  // trailing slash makes a different path, and the message leaves out the query.
  struct Case {
    HttpRequest request;
    int status;
    std::string message;
  } cases[] = {
      {Post(Launch("demo-complete"), "/gateway/chaos/manager/api/query/?accountIdentifier=x"), 404,
       R"(no endpoint at "/gateway/chaos/manager/api/query/")"},
      {Post(Launch("demo-complete"), "/"), 404, R"(no endpoint at "/")"},
      {{.method = "GET", .target = kTarget, .headers = {}, .body = ""},
       405,
       R"(method "GET" is not allowed; use POST)"},
  };
  for (const Case& c : cases) {
    Answer a = service_.Handle(c.request);
    EXPECT_EQ(a.status, c.status) << c.request.target;
    EXPECT_EQ(Message(a), c.message);
  }
}

TEST_F(ServiceTest, RefusesAccessWithoutTheKeyAndAccount) {
  const std::string path(kEndpointPath);
  const Pairs json_type = {{"Content-Type", "application/json"}};
  // Adds one x-api-key header per entry, so an empty list means no key and two entries a repeated
  // one.
  auto with_key = [&](std::vector<std::string> keys) {
    Pairs h = json_type;
    for (std::string& k : keys) h.emplace_back("x-api-key", k);
    return h;
  };
  // "sandbox-kez" has the right length and differs in its last byte, which exercises the
  // comparison loop, while "sandbox-key " already fails on length. In the query, %73 and %2D
  // decode to "s" and "-", but "+" stays a plus sign and is not read as a space.
  struct Case {
    std::string target;
    Pairs headers;
    std::string message;  // empty: let in
  } cases[] = {
      {kTarget, with_key({}), "unauthorized: the x-api-key header is missing"},
      {kTarget, with_key({"sandbox-key", "sandbox-key"}),
       "unauthorized: the x-api-key header is repeated"},
      {kTarget, with_key({"sandbox-kez"}), "unauthorized: the API key is not valid"},
      {kTarget, with_key({"sandbox-key "}), "unauthorized: the API key is not valid"},
      {kTarget, with_key({""}), "unauthorized: the API key is not valid"},
      {kTarget, {{"X-API-KEY", "sandbox-key"}, {"content-type", "application/json"}}, ""},
      {path, with_key({"sandbox-key"}), "unauthorized: the accountIdentifier query key is missing"},
      {path + "?accountidentifier=sandbox-account", with_key({"sandbox-key"}),
       "unauthorized: the accountIdentifier query key is missing"},
      {kTarget + "&accountIdentifier=sandbox-account", with_key({"sandbox-key"}),
       "unauthorized: the accountIdentifier query key is repeated"},
      {path + "?accountIdentifier=other", with_key({"sandbox-key"}),
       R"(unauthorized: unknown account "other")"},
      {path + "?accountIdentifier=sandbox+account", with_key({"sandbox-key"}),
       R"(unauthorized: unknown account "sandbox+account")"},
      {path + "?accountIdentifier=%73andbox%2Daccount", with_key({"sandbox-key"}), ""},
      {path + "?x=1&accountIdentifier=sandbox-account&y", with_key({"sandbox-key"}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Answer a = service_.Handle(Post(Launch("demo-complete"), c.target, c.headers));
    if (c.message.empty()) {
      EXPECT_EQ(a.status, 200);
      // The status alone does not prove success, since GraphQL errors also come with 200.
      EXPECT_EQ(Message(a), "") << a.body;
    } else {
      EXPECT_EQ(a.status, 401);
      EXPECT_EQ(Message(a), c.message);
      // No refusal may repeat the configured key, not even when the caller sent it twice or with a
      // space after it.
      EXPECT_EQ(a.body.find("sandbox-key"), std::string::npos);
    }
  }
}

// The identifiers member with these values (null: left out).
std::string Identifiers(const char* org, const char* account, const char* project) {
  // The arguments are JSON texts, not plain strings: R"("default")" gives a string and "1" a
  // number, which lets a case supply a member of the wrong type.
  json ids = json::object();
  if (org) ids["orgIdentifier"] = json::parse(org);
  if (account) ids["accountIdentifier"] = json::parse(account);
  if (project) ids["projectIdentifier"] = json::parse(project);
  // Returns a bare member without enclosing braces, so that a case can join it to others with
  // commas.
  return "\"identifiers\":" + ids.dump();
}

TEST_F(ServiceTest, RefusesBodiesAndVariablesOfTheWrongShape) {
  const std::string ids =
      Identifiers(R"("default")", R"("sandbox-account")", R"("sandbox-project")");
  // Both prefixes stop right after "variables":, and each case adds the value and the closing
  // braces. The delimiter j is needed because the text contains )" and would otherwise end early.
  // The \n stays a backslash and an n, which JSON reads as a newline.
  const std::string launch = R"j({"query":"mutation RunChaosExperiment(\n)","variables":)j";
  const std::string list = R"j({"query":"query ListWorkflowRun(\n)","variables":)j";
  // Begins with a comma, so it must follow another member. Its first closing brace ends the
  // variables, the second the body.
  const std::string workflow = R"(,"workflowID":"demo-complete"}})";
  // The cases go from the outside in: the body, the operation, the members of variables, the
  // identifiers, then the request. Each is meant to have one fault, so the expected message shows
  // which check caught it.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"", "request body is empty"},
      {"workflowID=demo-complete", "request body is not valid JSON"},
      {R"({"query":"query Other {}","variables":{}})",
       "unsupported operation: the query must begin with \"mutation RunChaosExperiment\" or "
       "\"query ListWorkflowRun\""},
      {launch + "{" + ids + "}}", "variables lacks the member \"workflowID\""},
      {launch + R"({"workflowID":"demo-complete"}})", "variables lacks the member \"identifiers\""},
      {launch + R"({"workflowID":"demo-complete","extra":1,)" + ids + "}}",
       "variables has the unexpected member \"extra\""},
      {launch + R"({"workflowID":7,)" + ids + "}}", "variables.workflowID must be a string"},
      {launch + R"({"identifiers":[])" + workflow, "variables.identifiers must be an object"},
      {launch + "{" + Identifiers(R"("default")", R"("sandbox-account")", nullptr) + workflow,
       "variables.identifiers lacks the member \"projectIdentifier\""},
      {launch + "{" + Identifiers(R"("default")", R"("sandbox-account")", "1") + workflow,
       "variables.identifiers.projectIdentifier must be a string"},
      {launch + "{" + Identifiers(R"("default")", R"("other")", R"("sandbox-project")") + workflow,
       "variables.identifiers.accountIdentifier \"other\" is not the account \"sandbox-account\""},
      {launch + "{" + Identifiers(R"("Default")", R"("sandbox-account")", R"("sandbox-project")") +
           workflow,
       "variables.identifiers.orgIdentifier \"Default\" is not the organisation \"default\""},
      {launch + "{" + Identifiers(R"("default")", R"("sandbox-account")", R"(" sandbox-project")") +
           workflow,
       "variables.identifiers.projectIdentifier \" sandbox-project\" is not the project "
       "\"sandbox-project\""},
      {list + "{" + ids + "}}", "variables lacks the member \"request\""},
      {list + "{" + ids + R"(,"request":{}}})", "variables.request lacks the member \"notifyIDs\""},
      {list + "{" + ids + R"(,"request":{"notifyIDs":[]}}})",
       "variables.request.notifyIDs must be a non-empty list"},
      {list + "{" + ids + R"(,"request":{"notifyIDs":"id-1"}}})",
       "variables.request.notifyIDs must be a non-empty list"},
      {list + "{" + ids + R"(,"request":{"notifyIDs":[1]}}})",
       "variables.request.notifyIDs must hold strings"},
      {list + "{" + ids + R"(,"request":{"notifyIDs":["a"],"limit":1}}})",
       "variables.request has the unexpected member \"limit\""},
  };
  for (const Case& c : cases) {
    Answer a = service_.Handle(Post(c.body));
    // Even an empty or unparsable body gets 200, because by then path, method and access have been
    // accepted.
    EXPECT_EQ(a.status, 200) << c.body;
    EXPECT_EQ(Message(a), c.message) << c.body;
  }
}

TEST_F(ServiceTest, RefusesBodiesNotSentAsJson) {
  // "application/jsonx" begins with the accepted type, so a mere prefix comparison would let it
  // in.
  for (std::string type :
       {"text/plain", "application/jsonx", "application/x-www-form-urlencoded"}) {
    Answer a = service_.Handle(Post(Launch("demo-complete"), kTarget,
                                    {{"x-api-key", "sandbox-key"}, {"Content-Type", type}}));
    EXPECT_EQ(Message(a), "the Content-Type header must be application/json, given once") << type;
  }
  // Letter case and parameters after the semicolon do not count.
  Answer charset = service_.Handle(
      Post(Launch("demo-complete"), kTarget,
           {{"x-api-key", "sandbox-key"}, {"Content-Type", "Application/JSON; charset=utf-8"}}));
  EXPECT_EQ(Message(charset), "");
}

TEST_F(ServiceTest, NotifyIdsAreUniqueAcrossLaunches) {
  std::string first = Start("demo-complete");
  std::string second = Start("demo-complete");
  // Both launches name the same workflow at the same clock time, so only a fresh id for each keeps
  // the second from replacing the first in the map.
  EXPECT_NE(first, second);
}

// Lets a derived fixture pass changed settings to the base constructor, since the service keeps
// its settings const.
Service::Settings WithRunSeconds(seconds s) {
  Service::Settings settings;
  settings.run_seconds = s;
  return settings;
}

Service::Settings WithCredentials(Credentials c) {
  Service::Settings settings;
  settings.credentials = std::move(c);
  return settings;
}

class RunSecondsTest : public ServiceTest {
 protected:
  // With a duration of zero a run has ended at the very moment it starts, so these tests need not
  // move the clock.
  RunSecondsTest() : ServiceTest(WithRunSeconds(seconds(0))) {}
};

TEST_F(RunSecondsTest, OverridesEveryWorkflowsDuration) {
  EXPECT_EQ(PhaseOf(Start("demo-complete")), "Completed");
  EXPECT_EQ(PhaseOf(Start("demo-stopped")), "Stopped");
  // The override sets how long a run lasts but does not make this workflow finish.
  EXPECT_EQ(PhaseOf(Start("demo-never-ends")), "Running");
}

class CustomCredentialsTest : public ServiceTest {
 protected:
  // The byte 0xFF never occurs in valid UTF-8, and the space in the account must be
  // percent-encoded in a target, so both values would expose a comparison made on altered text.
  CustomCredentialsTest()
      : ServiceTest(WithCredentials(
            {.api_key = "k\xFF", .account_id = "a b", .org_id = "o", .project_id = "p"})) {}
};

TEST_F(CustomCredentialsTest, ComparesConfiguredValuesExactly) {
  std::string body = LaunchBody("demo-complete", "o", "a b", "p");
  std::string target = std::string(kEndpointPath) + "?accountIdentifier=a%20b";
  Answer ok = service_.Handle(
      Post(body, target, {{"x-api-key", "k\xFF"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(ok.body, R"({"data":{"runChaosExperiment":{"notifyID":"id-1"}}})");
  // 0xFE is just as invalid in UTF-8 and differs from 0xFF in one bit. If invalid bytes were
  // replaced before comparing, the two keys would look alike and this request would be let in.
  Answer wrong_key = service_.Handle(
      Post(body, target, {{"x-api-key", "k\xFE"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(wrong_key.status, 401);
}

TEST(RandomUuidTest, IsVersion4Text) {
  // The third group must start with 4 and the fourth with 8, 9, a or b, the digits that the
  // version and variant bits allow. regex_match tests the whole text, so extra characters fail
  // too.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string a = RandomUuid(), b = RandomUuid();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qel::sandbox
