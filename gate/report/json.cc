#include "gate/report/json.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace qel::gate {
namespace {

using nlohmann::ordered_json;

ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? ordered_json() : ordered_json(text);
}

// A whole number is written without a fraction (100, not 100.0).
ordered_json NumberOrNull(const std::optional<double>& value) {
  if (!value) return ordered_json();
  if (std::trunc(*value) == *value && std::fabs(*value) < 1e15) {
    return static_cast<std::int64_t>(*value);
  }
  return *value;
}

ordered_json PassedOf(const Check& check) {
  if (check.result == Check::Result::kSkipped) return ordered_json();
  return check.result == Check::Result::kPassed;
}

// Whether a run's object carries its own "status" (a run of a suite of several).
enum class WithStatus { kNo, kYes };

// The object of one run.
ordered_json RunObject(const RunRecord& report, WithStatus status) {
  const Outcome& o = report.outcome;
  ordered_json steps = ordered_json::array();
  ordered_json reasons = ordered_json::array();
  if (o.verdict) {
    for (const Check& c : o.verdict->checks) {
      if (c.kind != Check::Kind::kProbe) continue;
      steps.push_back({{"name", c.step},
                       {"probeSuccessPercentage", NumberOrNull(c.value)},
                       {"passed", PassedOf(c)}});
    }
    for (const std::string& r : o.verdict->reasons) reasons.push_back(r);
  }
  ordered_json doc = {
      {"notifyID", TextOrNull(o.notify_id)},
      {"workflowID", TextOrNull(report.workflow_id())},
      {"phase", o.run ? ordered_json(o.run->phase) : ordered_json()},
      {"resiliencyScore", o.run ? NumberOrNull(o.run->resiliency_score) : ordered_json()},
      {"passed", o.status == Status::kPassed},
  };
  if (status == WithStatus::kYes) doc["status"] = StatusWord(o.status);
  doc["steps"] = std::move(steps);
  doc["reasons"] = std::move(reasons);
  doc["error"] = o.status == Status::kError ? ordered_json(o.error) : ordered_json();
  return doc;
}

std::string Dumped(const ordered_json& doc) {
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string JsonReport(const SuiteReport& suite) {
  if (suite.alone()) return Dumped(RunObject(suite.runs.front(), WithStatus::kNo));
  const Status status = SuiteStatus(suite);
  ordered_json runs = ordered_json::array();
  for (const RunRecord& r : suite.runs) runs.push_back(RunObject(r, WithStatus::kYes));
  return Dumped({{"passed", status == Status::kPassed},
                 {"status", StatusWord(status)},
                 {"runs", std::move(runs)}});
}

}  // namespace qel::gate
