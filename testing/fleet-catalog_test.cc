/*
 * Checks the generated catalogue twice: through the sandbox's own parser, then by running it. The
 * first test looks up each listed workflow in the parsed result and compares its phase, duration
 * and probes. The second writes the text to a file, starts a sandbox on it, and launches and lists
 * two runs with curl and jq.
 */
#include "testing/fleet-catalog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "sandbox/catalog.h"
#include "testing/files.h"
#include "testing/graphql.h"
#include "testing/sandbox.h"
#include "testing/subprocess.h"

namespace qel::testutil {
namespace {

using nlohmann::json;

// The probe values of `workflow`'s chaos steps, in order.
std::vector<double> Probes(const sandbox::Workflow& workflow) {
  std::vector<double> probes;
  for (const sandbox::Step& s : workflow.steps) {
    // The filter must come before the two dereferences, since install-chaos-faults has no
    // percentage in the catalogue.
    if (s.is_chaos()) probes.push_back(*sandbox::PercentageValue(*s.probe_success_percentage));
  }
  return probes;
}

TEST(FleetCatalogTest, AHundredShortWorkflowsHalfStrongHalfWeak) {
  // 2 and 35 differ from the defaults of 1 and 40, so an argument that was ignored would show.
  FleetCatalog fleet = MakeFleetCatalog(100, 2, 35);
  Expected<sandbox::Catalog> parsed = sandbox::ParseCatalog(fleet.json);
  ASSERT_TRUE(parsed) << parsed.error().text();
  ASSERT_EQ(parsed->size(), 100u);
  ASSERT_EQ(fleet.workflows.size(), 100u);
  int strong = 0;
  std::set<std::string> ids;
  for (const FleetWorkflow& w : fleet.workflows) {
    SCOPED_TRACE(w.id);
    ids.insert(w.id);
    auto it = parsed->find(w.id);
    // Stops here when the id is missing, because the checks below dereference the iterator.
    ASSERT_NE(it, parsed->end());
    EXPECT_EQ(it->second.final_phase, "Completed");
    EXPECT_EQ(it->second.duration, std::chrono::seconds(2));
    const std::vector<double> want =
        w.strong ? std::vector<double>{100, 100} : std::vector<double>{100, 35};
    EXPECT_EQ(Probes(it->second), want);
    strong += w.strong ? 1 : 0;
  }
  EXPECT_EQ(strong, 50);
  // A set drops duplicates, so 100 entries mean that no id was repeated.
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_EQ(fleet.workflows.front().id, "fleet-000");
  EXPECT_EQ(fleet.workflows.back().id, "fleet-099");
}

// The file works as the sandbox's --catalog: a strong and a weak workflow run and report their
// probes to the request scripts' jq.
TEST(FleetCatalogTest, TheSandboxRunsItsWorkflows) {
  FleetCatalog fleet = MakeFleetCatalog(100);
  Expected<TempDir> dir = TempDir::Create();
  ASSERT_TRUE(dir);
  const std::string path = dir->Join("fleet.json");
  ASSERT_TRUE(WriteFile(path, fleet.json));
  // Each run is listed once, with no polling, and must already be Completed, so runs may take no
  // time.
  Expected<Sandbox> s = Sandbox::Start({"--catalog", path, "--run-seconds", "0"});
  ASSERT_TRUE(s) << s.error().text();
  const std::string curl = "curl -s '" + s->url() +
                           "?accountIdentifier=sandbox-account' -H 'x-api-key: sandbox-key' "
                           "-H 'Content-Type: application/json' --data ";
  // Index 0 is even, so strong; 99 is odd, so its second probe has the default weak value, 40.
  for (const char* id : {"fleet-000", "fleet-099"}) {
    SCOPED_TRACE(id);
    Expected<RunOutput> launch =
        RunBash(curl + "'" + LaunchBody(id, "default", "sandbox-account", "sandbox-project") + "'");
    ASSERT_TRUE(launch) << launch.error().text();
    // With exceptions off, bad JSON gives a value that is not an object, and the next check prints
    // the raw answer.
    json started = json::parse(launch->out, nullptr, false);
    ASSERT_TRUE(started.is_object()) << launch->out;
    std::string notify = started["data"]["runChaosExperiment"]["notifyID"];
    // The notify id narrows the list to the run just launched. executionData is JSON held in a
    // string, hence fromjson, and nodes without chaosData are dropped before their percentages are
    // printed one to a line.
    Expected<RunOutput> list = RunBash(
        curl + "'" + ListWorkflowRunBody("default", "sandbox-account", "sandbox-project", notify) +
        "' | jq -r '.data.listWorkflowRun.workflowRuns[0] | .phase, (.executionData | fromjson "
        "| .nodes | map(select(has(\"chaosData\"))) | .[].chaosData.probeSuccessPercentage)'");
    ASSERT_TRUE(list) << list.error().text();
    EXPECT_EQ(list->out,
              std::string(id) == "fleet-000" ? "Completed\n100\n100\n" : "Completed\n100\n40\n");
  }
}

}  // namespace
}  // namespace qel::testutil
