/*
 * Works out what a run looks like at a given moment from its start, its duration and its
 * workflow's steps. Nothing is stored or advanced between looks. The elapsed time decides whether
 * the run has ended and how many steps are done; RunView turns that count into a phase for each
 * step, adds the chaos steps up in a Tally, and writes the nodes as JSON text beside the totals
 * and the score.
 */
#include "sandbox/workflow-run.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qel::sandbox {
namespace {

using nlohmann::ordered_json;
using std::chrono::milliseconds;

constexpr std::string_view kNamespace = "qel-sandbox";
constexpr std::string_view kInfraId = "5f3b9c2e-7a41-4d8e-b0c6-2e9a1d7f4c03";
constexpr std::string_view kUserId = "sandbox-user-id";
constexpr std::string_view kUserName = "sandbox-user";

// A `now` before the start counts as 0, since a negative time would turn into a huge step count
// when StepsDone casts it to size_t.
milliseconds Elapsed(const WorkflowRun& run, TimePoint now) {
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(now - run.started_at));
}

// The comparison includes the last instant: a run of 3000 ms has ended at 3000 but not at 2999,
// and one of 0 ms at its very start.
bool Ended(const WorkflowRun& run, TimePoint now) {
  return run.workflow.final_phase != kRunningPhase && Elapsed(run, now) >= run.duration;
}

// How many steps have finished at `now`.
size_t StepsDone(const WorkflowRun& run, TimePoint now) {
  size_t n = run.workflow.steps.size();
  if (Ended(run, now)) return n;
  if (n == 0) return 0;
  // Multiplying before dividing keeps the fraction: 1500 ms of 3000 with 4 steps gives 1500 * 4 /
  // 3000 = 2. A zero duration gets this far only when the run never ends, and must not reach the
  // division.
  size_t done = run.duration.count() == 0
                    ? n
                    : static_cast<size_t>(Elapsed(run, now).count() * static_cast<long long>(n) /
                                          run.duration.count());
  // Until the run ends its last step stays unfinished. With 3 steps, 86400000 ms of 3000 gives
  // 86400, cut to 2, so a run that never ends stays in its third step.
  return std::min(done, n - 1);
}

// When step `k` of `n` starts (k == n: when the run ends).
TimePoint StepStart(const WorkflowRun& run, size_t k) {
  size_t n = std::max<size_t>(run.workflow.steps.size(), 1);
  // Rounds down from the whole product, so the shares add up to the duration: 1000 ms in 3 steps
  // gives 0, 333, 666 and 1000.
  return run.started_at +
         milliseconds(run.duration.count() * static_cast<long long>(k) / static_cast<long long>(n));
}

std::string UnixMillis(TimePoint t) {
  return std::to_string(std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count());
}

std::string UnixSeconds(TimePoint t) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

std::string Manifest(const Workflow& w) {
  ordered_json steps = ordered_json::array();
  for (const Step& s : w.steps) steps.push_back(s.name);
  ordered_json manifest = {
      {"apiVersion", "v1alpha1"},
      {"kind", "Workflow"},
      {"metadata", {{"name", w.name}, {"namespace", kNamespace}}},
      {"definition", {{"entrypoint", w.id}, {"steps", steps}}},
  };
  return manifest.dump();
}

// What the run's chaos steps add up to at `now`.
struct Tally {
  int passed = 0, failed = 0, awaited = 0, stopped = 0, total = 0;
  // `weights` takes in each chaos step but `weighted` just those with a verdict, so an awaited
  // step counts as 0: two of weight 10, one finished at 100, score 1000 / 20 = 50.
  double weighted = 0, weights = 0;
};

}  // namespace

std::string PhaseAt(const WorkflowRun& run, TimePoint now) {
  return Ended(run, now) ? run.workflow.final_phase : std::string(kRunningPhase);
}

ordered_json RunView(const WorkflowRun& run, const Credentials& credentials, TimePoint now) {
  const Workflow& w = run.workflow;
  const bool ended = Ended(run, now);
  const size_t done = StepsDone(run, now);
  const std::string phase = PhaseAt(run, now);
  // Stands still once the run has ended, so later looks give the same updatedAt and finishedAt.
  const TimePoint updated = ended ? run.started_at + run.duration : std::max(now, run.started_at);

  // A stopped run stops in its last chaos step.
  size_t stopped_step = w.steps.size();
  // In any other run stopped_step stays at the step count, which no index reaches, so the tests
  // against it below are false. The loop has no break because the last chaos step must win.
  if (ended && w.final_phase == "Stopped") {
    for (size_t k = 0; k < w.steps.size(); ++k) {
      if (w.steps[k].is_chaos()) stopped_step = k;
    }
  }

  const std::string root = w.id + "-" + run.workflow_run_id.substr(0, 8);
  // Keeps insertion order, so the root has to go in before the steps.
  ordered_json nodes = ordered_json::object();
  ordered_json children = ordered_json::array();
  for (size_t k = 0; k < w.steps.size(); ++k)
    children.push_back(root + "-" + std::to_string(k + 1));
  nodes[root] = {
      {"name", w.name},
      {"phase", phase},
      {"type", "Steps"},
      {"startedAt", UnixSeconds(run.started_at)},
      {"finishedAt", ended ? UnixSeconds(updated) : ""},
      {"children", children},
  };

  Tally tally;
  ordered_json weightages = ordered_json::array();
  for (size_t k = 0; k < w.steps.size(); ++k) {
    const Step& step = w.steps[k];
    const bool finished = k < done;
    // Once the run has ended `done` equals the step count, so no step is left Running or Pending.
    std::string node_phase = finished ? "Succeeded" : k == done ? "Running" : "Pending";
    if (finished && k == stopped_step) node_phase = "Stopped";
    const bool omitted = finished && k > stopped_step;  // never ran: the run stopped before it
    if (omitted) node_phase = "Omitted";
    ordered_json node = {
        {"name", step.name},
        {"phase", node_phase},
        {"type", step.is_chaos() ? "ChaosEngine" : "Steps"},
        {"startedAt", k <= done && !omitted ? UnixSeconds(StepStart(run, k)) : ""},
        {"finishedAt", finished && !omitted ? UnixSeconds(StepStart(run, k + 1)) : ""},
        {"children",
         k + 1 < w.steps.size() ? ordered_json::array({children[k + 1]}) : ordered_json::array()},
    };
    if (step.is_chaos()) {
      weightages.push_back({{"experimentName", step.name}, {"weightage", step.weightage}});
      ++tally.total;
      tally.weights += step.weightage;
      // An omitted step is also `finished`, so it is sorted out before the last branch; it gets no
      // chaosData, but its weight still counts in the score.
      if (omitted) {
        ++tally.stopped;
      } else if (!finished) {
        ++tally.awaited;
      } else {
        double percentage = PercentageValue(*step.probe_success_percentage).value_or(0);
        // Being stopped goes before the percentage, and a pass needs the full 100: 50 is a Fail.
        std::string verdict = k == stopped_step ? "Stopped" : percentage >= 100 ? "Pass" : "Fail";
        (verdict == "Pass" ? tally.passed : verdict == "Fail" ? tally.failed : tally.stopped)++;
        tally.weighted += step.weightage * percentage;
        node["chaosData"] = {
            {"engineName", step.name + "-" + run.workflow_run_id.substr(0, 8)},
            {"experimentName", step.name},
            {"experimentStatus", verdict == "Stopped" ? "Stopped" : "Completed"},
            {"experimentVerdict", verdict},
            {"probeSuccessPercentage", *step.probe_success_percentage},
            {"lastUpdatedAt", UnixSeconds(StepStart(run, k + 1))},
            {"namespace", kNamespace},
        };
      }
    }
    nodes[children[k].get<std::string>()] = std::move(node);
  }

  ordered_json execution = {
      {"workflowType", "chaos"},
      {"workflowID", w.id},
      {"workflowRunID", run.workflow_run_id},
      {"name", w.name},
      {"namespace", kNamespace},
      {"phase", phase},
      {"startedAt", UnixSeconds(run.started_at)},
      {"finishedAt", ended ? UnixSeconds(updated) : ""},
      {"nodes", std::move(nodes)},
  };
  // Rounds to two decimals: 96.875 becomes 9687.5, then 9688, then 96.88. Without any weight the
  // score is 0, not 0 / 0.
  double score = tally.weights > 0 ? std::round(tally.weighted / tally.weights * 100) / 100 : 0;

  return {
      {"identifiers",
       {{"orgIdentifier", credentials.org_id},
        {"projectIdentifier", credentials.project_id},
        {"accountIdentifier", credentials.account_id}}},
      {"workflowRunID", run.workflow_run_id},
      {"workflowID", w.id},
      {"weightages", std::move(weightages)},
      {"updatedAt", UnixMillis(updated)},
      {"createdAt", UnixMillis(run.started_at)},
      {"infra",
       {{"infraID", kInfraId},
        {"infraNamespace", kNamespace},
        {"infraType", "Kubernetes"},
        {"isActive", true},
        {"isInfraConfirmed", true}}},
      {"workflowName", w.name},
      {"workflowManifest", Manifest(w)},
      {"phase", phase},
      {"resiliencyScore", score},
      {"experimentsPassed", tally.passed},
      {"experimentsFailed", tally.failed},
      {"experimentsAwaited", tally.awaited},
      {"experimentsStopped", tally.stopped},
      {"experimentsNa", 0},
      {"totalExperiments", tally.total},
      {"executionData", execution.dump()},
      {"isRemoved", false},
      {"updatedBy", {{"userID", kUserId}, {"username", kUserName}}},
      {"createdBy", {{"username", kUserName}, {"userID", kUserId}}},
  };
}

}  // namespace qel::sandbox
