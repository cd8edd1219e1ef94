// A fleet of qel-gate processes started together against one qel-sandbox that limits the rate of
// requests, as the pipelines of one push meet a hosted service: the built program, real curl,
// and the sandbox on 127.0.0.1. Slow by nature (about a minute, at ten requests a second for all),
// so it runs alone. Each gate has kGateTimeout, a few times what the fleet needs, so that a
// fault that keeps the gates waiting fails the test within minutes (CTest's TIMEOUT for it,
// gate/CMakeLists.txt, is above this one).
#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "testing/fleet-catalog.h"
#include "testing/sandbox-test.h"
#include "testing/subprocess.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

using nlohmann::json;

const std::string kGate = std::string(QEL_BUILD_DIR) + "/bin/qel-gate";
constexpr int kFleet = 100;
// Requests a second for all clients together: well below what a hundred gates ask for at first.
constexpr int kRateLimit = 10;
// The most any gate of the fleet may take.
constexpr int kGateTimeout = 180;

class GateFleetTest : public testutil::SandboxTest {};

TEST_F(GateFleetTest, EveryGateEndsRightAndHonoursEveryRetryAfter) {
  const testutil::FleetCatalog catalog = testutil::MakeFleetCatalog(kFleet);
  // The catalogue lives apart: the sandbox, and so its folder, does not exist yet.
  Expected<testutil::TempDir> catalog_dir = testutil::TempDir::Create();
  ASSERT_TRUE(catalog_dir) << catalog_dir.error().text();
  const std::string catalog_path = catalog_dir->Join("fleet.json");
  std::ofstream(catalog_path) << catalog.json;
  ASSERT_NO_FATAL_FAILURE(
      StartSandbox({"--catalog", catalog_path, "--rate-limit", std::to_string(kRateLimit)}));

  // One thread a gate, all let go together.
  std::vector<testutil::RunOutput> results(kFleet);
  std::vector<std::string> errors(kFleet);
  std::barrier start(kFleet);
  std::vector<std::thread> threads;
  for (int i = 0; i < kFleet; ++i) {
    threads.emplace_back([&, i] {
      const std::vector<std::string> argv = {kGate,
                                             "--server",
                                             sandbox_->url(),
                                             "--account-id",
                                             "sandbox-account",
                                             "--project-id",
                                             "sandbox-project",
                                             "--workflow-id",
                                             catalog.workflows[i].id,
                                             "--min-probe",
                                             "90",
                                             "--delay",
                                             "1",
                                             "--timeout",
                                             std::to_string(kGateTimeout)};
      start.arrive_and_wait();
      // None of the CI settings of the machine's own.
      auto r = testutil::RunProgram(argv, {.env = {{"QEL_API_KEY", "sandbox-key"},
                                                   {"GITHUB_STEP_SUMMARY", ""},
                                                   {"GITHUB_ACTIONS", ""},
                                                   {"GITLAB_CI", ""},
                                                   {"GITHUB_OUTPUT", ""}}});
      if (r) {
        results[i] = std::move(*r);
      } else {
        errors[i] = r.error().text();
      }
    });
  }
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kFleet; ++i) {
    const testutil::FleetWorkflow& w = catalog.workflows[i];
    EXPECT_EQ(errors[i], "") << w.id;
    EXPECT_EQ(results[i].exit_code, w.strong ? 0 : 1) << w.id << "\n" << results[i].err;
  }

  // From the log, each client's requests in the order received; a client is its workflow.
  std::map<std::string, std::vector<json>> by_client;
  int refused = 0;
  for (const json& line : sandbox_->log_lines()) {
    ASSERT_TRUE(line["workflow_id"].is_string()) << line.dump();
    by_client[line["workflow_id"].get<std::string>()].push_back(line);
    if (line["status"] == 429) ++refused;
  }
  EXPECT_EQ(by_client.size(), static_cast<size_t>(kFleet));
  EXPECT_GT(refused, 0) << "the rate limit refused nothing, so nothing was tested";
  for (const auto& [client, lines] : by_client) {
    std::set<std::string> runs;
    for (size_t i = 0; i < lines.size(); ++i) {
      const json& line = lines[i];
      if (line["operation"] == "RunChaosExperiment" && line["status"] == 200) {
        runs.insert(line["notify_id"].get<std::string>());
      }
      if (line["retry_after"].is_number() && i + 1 < lines.size()) {
        // No request sooner than the Retry-After it was given.
        EXPECT_GE(lines[i + 1]["time_ms"].get<int64_t>() - line["time_ms"].get<int64_t>(),
                  line["retry_after"].get<int64_t>() * 1000)
            << client << ":\n"
            << line.dump() << "\n"
            << lines[i + 1].dump();
      }
    }
    EXPECT_EQ(runs.size(), 1u) << client;  // exactly one run each
    for (const json& line : lines) {
      if (line["operation"] == "ListWorkflowRun") {
        EXPECT_TRUE(runs.contains(line["notify_id"].get<std::string>())) << line.dump();
      }
    }
  }
}

}  // namespace
}  // namespace qel::gate
