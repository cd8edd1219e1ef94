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

// The object of one run; with `status`, its "status" follows "passed".
ordered_json RunObject(const Report& report, bool status) {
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
      {"workflowID", TextOrNull(report.workflow_id)},
      {"phase", o.run ? ordered_json(o.run->phase) : ordered_json()},
      {"resiliencyScore", o.run ? NumberOrNull(o.run->resiliency_score) : ordered_json()},
      {"passed", o.status == Outcome::Status::kPassed},
  };
  if (status) doc["status"] = StatusWord(o.status);
  doc["steps"] = std::move(steps);
  doc["reasons"] = std::move(reasons);
  doc["error"] = o.status == Outcome::Status::kError ? ordered_json(o.error) : ordered_json();
  return doc;
}

std::string Dumped(const ordered_json& doc) {
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string JsonReport(const Report& report) { return Dumped(RunObject(report, false)); }

std::string JsonReport(const SuiteReport& suite) {
  if (suite.runs.size() == 1) return JsonReport(suite.runs.front());
  const Outcome::Status status = SuiteStatus(suite);
  ordered_json runs = ordered_json::array();
  for (const Report& r : suite.runs) runs.push_back(RunObject(r, true));
  return Dumped({{"passed", status == Outcome::Status::kPassed},
                 {"status", StatusWord(status)},
                 {"runs", std::move(runs)}});
}

}  // namespace qel::gate
