// The sandbox's request handling: everything between a received request and its answer, with no
// sockets involved.
//
// A request is checked in this order, and the first failure decides the answer:
//   1. the path must be the endpoint path, else 404; the method must be POST, else 405;
//   2. the header x-api-key must occur once and equal the configured key, and the query key
//      accountIdentifier must occur once and, percent-decoded, equal the configured account;
//      else 401;
//   3. the Content-Type header must name application/json, the body must be a GraphQL request
//      (see graphql.h) selecting RunChaosExperiment or ListWorkflowRun, and its variables must
//      have exactly the members that operation takes, with identifiers{orgIdentifier,
//      accountIdentifier, projectIdentifier} equal to the configured ones.
// Failures of step 3, and an unknown workflow, are answered as GraphQL errors with HTTP status
// 200. Every refusal's body is {"errors":[{"message":"..."}]}; no message ever shows the API key.
//
// RunChaosExperiment(workflowID, identifiers) starts a run of the catalogue's workflow and answers
//   {"data":{"runChaosExperiment":{"notifyID":"<new id>"}}}
// ListWorkflowRun(identifiers, request{notifyIDs:[ID, ...]}) answers with the run named by the
// first notify id, as workflow-run.h describes it:
//   {"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":1,"workflowRuns":[{...}]}}}
// or, for an id that names no run, totalNoOfWorkflowRuns 0 and an empty workflowRuns list.
//
// Thread-safe: the HTTP layer may call Handle from several threads at once.
#ifndef QEL_SANDBOX_SERVICE_H_
#define QEL_SANDBOX_SERVICE_H_

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/catalog.h"
#include "sandbox/credentials.h"
#include "sandbox/request.h"
#include "sandbox/workflow-run.h"

namespace qel::sandbox {

// A new random (version 4) UUID in its usual lower-case text form.
std::string RandomUuid();

class Service {
 public:
  using Clock = std::function<TimePoint()>;
  using IdSource = std::function<std::string()>;

  struct Settings {
    Credentials credentials{};
    Catalog catalog = BuiltinCatalog();
    // When set, every run lasts this long, whatever its workflow says.
    std::optional<std::chrono::seconds> run_seconds{};
  };

  // `clock` tells the time for launching and listing runs; `new_id` makes notify and workflow run
  // ids.
  explicit Service(Settings settings, Clock clock = std::chrono::system_clock::now,
                   IdSource new_id = RandomUuid);

  Answer Handle(const HttpRequest& request);

  // The id of the workflow that the run with notify id `notify_id` runs, when there is one.
  std::optional<std::string> WorkflowOf(std::string_view notify_id);

 private:
  Answer HandleChecked(const HttpRequest& request);
  Answer RunChaosExperiment(const nlohmann::json& variables);
  Answer ListWorkflowRun(const nlohmann::json& variables);

  const Settings settings_;
  const Clock clock_;
  const IdSource new_id_;
  std::mutex mu_;
  std::map<std::string, WorkflowRun, std::less<>> runs_;  // by notify id; guarded by mu_
};

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_SERVICE_H_
