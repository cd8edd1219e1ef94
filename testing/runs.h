// Starting runs on a test sandbox, for tests of the operations that watch a run.
#ifndef QEL_TESTING_RUNS_H_
#define QEL_TESTING_RUNS_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"
#include "testing/graphql.h"
#include "testing/subprocess.h"
#include "testing/sandbox.h"

namespace qel::testutil {

// A record that the sandbox accepts with its default credentials.
inline APIDetails SandboxRecord(const Sandbox& sandbox) {
  return {.AccoundID = "sandbox-account", .OrganizationID = "default", .ApiKey = "sandbox-key",
          .ProjectID = "sandbox-project", .WorkflowID = "demo-complete", .Server = sandbox.url()};
}

// Starts a run of `workflow_id` with a hand-written request and returns its notify id.
inline Expected<std::string> StartRun(const Sandbox& sandbox, std::string_view workflow_id,
                                      std::string_view api_key = "sandbox-key") {
  std::string body = LaunchBody(workflow_id, "default", "sandbox-account", "sandbox-project");
  Expected<RunOutput> r = RunBash(
      "curl -s '" + sandbox.url() + "?accountIdentifier=sandbox-account' -H 'x-api-key: " +
          std::string(api_key) + "' -H 'Content-Type: application/json' --data-binary @-",
      {.input = body});
  if (!r) return Fail(r.error());
  auto answer = nlohmann::json::parse(r->out, nullptr, false);
  if (!answer.is_object() || !answer.contains("data")) return Fail(Error("no run: " + r->out));
  return answer["data"]["runChaosExperiment"]["notifyID"].get<std::string>();
}

}  // namespace qel::testutil

#endif  // QEL_TESTING_RUNS_H_
