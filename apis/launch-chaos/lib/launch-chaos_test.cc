/*
 * Checks the text of the launch script and the rule that tells a started run from any other
 * answer, without running a script or sending a request.
 */
#include "apis/launch-chaos/lib/launch-chaos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/files.h"

namespace qel::launch {
namespace {

// A golden file that can't be read comes back as an empty string, so comparing it with a real
// script fails.
std::string Golden(const std::string& name) {
  return testutil::ReadGolden("apis/launch-chaos/lib/testdata/" + name).value_or("");
}

TEST(LaunchScriptTest, MatchesTheTemplateToTheByte) {
  // NotifyID, Delay and Timeout hold values that a launch has no use for. The line feed and the
  // non-numbers must neither stop the script from being built nor show up in it.
  APIDetails d{.AccoundID = "zQW5dMDLE1RBPI1uiQgdGX", .OrganizationID = "default",
               .NotifyID = "ignored\n", .ApiKey = "qWpLsKmRvBxTzJa",
               .ProjectID = "ChaosTestinProd2", .WorkflowID = "b5436801-aecd-3263-662b-0d897b97652a",
               .Delay = "x", .Timeout = "y",
               .Server = "http://127.0.0.1:9/gateway/chaos/manager/api/query"};
  Expected<std::string> script = LaunchScript(d);
  ASSERT_TRUE(script) << script.error().text();
  EXPECT_EQ(*script, Golden("launch.sh.golden"));
}

TEST(CheckLaunchAnswerTest, OnlyANotifyIdMeansARunStarted) {
  struct Case {
    std::string answer, want;
  } cases[] = {
      {R"({"data":{"runChaosExperiment":{"notifyID":"7f3a"}}})", ""},
      {R"({"data":{"runChaosExperiment":{"notifyID":""}}})",
       "the service's answer carries no notify id"},
      {R"({"data":{"runChaosExperiment":{"notifyID":12}}})",
       "the service's answer carries no notify id"},
      {R"({"data":null,"errors":[{"message":"workflow\nnot found"}]})",
       "the service started no run: workflow not found"},
      {R"({"message":"invalid api key"})", "the service started no run: invalid api key"},
      {"<html><body>502</body></html>", "the service's answer carries no notify id"},
      {"", "the service's answer carries no notify id"},
      {R"({"data":{"runChaosExperiment":{"notifyID":"7f3a"}})",  // cut short
       "the service's answer carries no notify id"},
      {"[1,2]", "the service's answer carries no notify id"},
  };
  // An empty want means success, since an Error that holds no failure has empty text.
  for (const Case& c : cases) EXPECT_EQ(CheckLaunchAnswer(c.answer).text(), c.want) << c.answer;
}

}  // namespace
}  // namespace qel::launch
