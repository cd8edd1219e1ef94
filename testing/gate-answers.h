// The service's answers, as qel-gate's fake transport plays them back.
//
//   transport.Play({Launched("n-1"), NotListed(), Listed("Running"), Listed("Completed")});
#ifndef QEL_TESTING_GATE_ANSWERS_H_
#define QEL_TESTING_GATE_ANSWERS_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "gate/transport.h"

namespace qel::testutil {

// An answer of HTTP `status` with `body`.
inline gate::PostResult Answer(int status, std::string body) {
  return gate::Reply{.status = status, .body = std::move(body)};
}

// An answer with a Retry-After header.
inline gate::PostResult Busy(int status, std::string retry_after, std::string body = "") {
  return gate::Reply{
      .status = status, .body = std::move(body), .retry_after = std::move(retry_after)};
}

// No answer at all: a transient fault, curl that cannot run, or a stop signal.
inline gate::PostResult NoAnswer(gate::NoReply::Kind kind, std::string text, int signal = 0) {
  return std::unexpected(gate::NoReply{kind, std::move(text), signal});
}

// A RunChaosExperiment answer: the launch started run `notify`.
inline gate::PostResult Launched(const std::string& notify) {
  using nlohmann::ordered_json;
  return Answer(200,
                ordered_json{{"data", {{"runChaosExperiment", {{"notifyID", notify}}}}}}.dump());
}

// A ListWorkflowRun answer for a run in `phase`, of resiliency score 90, whose chaos steps
// step-0, step-1 ... have `probes`.
inline gate::PostResult Listed(const std::string& phase,
                               const std::vector<double>& probes = {100}) {
  using nlohmann::ordered_json;
  ordered_json nodes = ordered_json::object();
  for (std::size_t i = 0; i < probes.size(); ++i) {
    nodes["n" + std::to_string(i)] = {{"name", "step-" + std::to_string(i)},
                                      {"chaosData", {{"probeSuccessPercentage", probes[i]}}}};
  }
  ordered_json run = {{"phase", phase},
                      {"resiliencyScore", 90},
                      {"executionData", ordered_json{{"nodes", nodes}}.dump()}};
  return Answer(200,
                ordered_json{{"data", {{"listWorkflowRun", {{"workflowRuns", {run}}}}}}}.dump());
}

// A ListWorkflowRun answer that lists no run yet.
inline gate::PostResult NotListed() {
  return Answer(200,
                R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})");
}

}  // namespace qel::testutil

#endif  // QEL_TESTING_GATE_ANSWERS_H_
