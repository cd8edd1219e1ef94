/*
 * Builds run records and suites, names the runs, and derives a suite's status. NewRun and
 * ErrorSuite both name their record through RunName, so a run is called the same however it came
 * about. Those names may repeat within a suite; RunNames passes them through UniqueNames when they
 * must differ.
 */
#include "gate/run.h"

#include <map>
#include <set>

namespace qel::gate {

std::string RunName(std::string_view workflow_id, std::string_view notify_id, bool followed) {
  const std::string_view name = followed ? notify_id : workflow_id;
  return name.empty() ? std::string("qel-gate") : std::string(name);
}

RunRecord NewRun(APIDetails request, bool followed, Bounds bounds) {
  RunRecord run{.request = std::move(request), .followed = followed, .bounds = std::move(bounds)};
  run.outcome.notify_id = followed ? run.request.NotifyID : "";
  run.name = RunName(run.request.WorkflowID, run.outcome.notify_id, followed);
  return run;
}

SuiteReport ErrorSuite(std::string workflow_id, std::string notify_id, bool followed,
                       std::string error, std::chrono::system_clock::time_point now) {
  // The status is not set here: Outcome starts as kError, which is what this suite reports.
  RunRecord run{.followed = followed};
  run.request.WorkflowID = std::move(workflow_id);
  // The name must be made before the next line moves notify_id away; workflow_id has already been
  // moved, so it is read from the request.
  run.name = RunName(run.request.WorkflowID, notify_id, followed);
  run.outcome.notify_id = std::move(notify_id);
  run.outcome.error = std::move(error);
  run.outcome.started = now;
  SuiteReport suite{.started = now};
  suite.runs.push_back(std::move(run));
  return suite;
}

Status SuiteStatus(const SuiteReport& suite) {
  if (suite.write_failed) return Status::kError;
  return SuiteStatus(StatusesOf(suite));
}

std::vector<Status> StatusesOf(const SuiteReport& suite) {
  std::vector<Status> statuses;
  statuses.reserve(suite.runs.size());
  for (const RunRecord& r : suite.runs) statuses.push_back(r.outcome.status);
  return statuses;
}

std::vector<std::string> UniqueNames(const std::vector<std::string>& names) {
  const std::set<std::string> given(names.begin(), names.end());
  std::set<std::string> taken;
  std::map<std::string, int> next_suffix;  // below it, every suffix of that name is in use
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    std::string unique = name;
    if (taken.contains(unique)) {
      int& n = next_suffix.try_emplace(name, 2).first->second;
      do {
        // Checking `given` as well leaves later real names free: for "a", "a", "a #2" the second
        // "a" skips "a #2" and becomes "a #3".
        unique = name + " #" + std::to_string(n++);
      } while (taken.contains(unique) || given.contains(unique));
    }
    taken.insert(unique);
    out.push_back(std::move(unique));
  }
  return out;
}

std::vector<std::string> RunNames(const SuiteReport& suite) {
  std::vector<std::string> names;
  names.reserve(suite.runs.size());
  for (const RunRecord& r : suite.runs) names.push_back(r.name);
  return UniqueNames(names);
}

}  // namespace qel::gate
