#include "gate/report/json.h"

#include <time.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>

#include "gate/format.h"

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

// A duration in seconds, to the millisecond.
ordered_json Seconds(std::chrono::nanoseconds d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return NumberOrNull(static_cast<double>(ms < 0 ? 0 : ms) / 1000);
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
  ordered_json timeline = ordered_json::array();
  for (const PhaseSeen& p : o.timeline) {
    timeline.push_back({{"phase", p.phase}, {"seconds", Seconds(p.at)}});
  }
  doc["timeline"] = std::move(timeline);
  doc["startedAt"] = o.own_start ? ordered_json(FormatUtc(*o.own_start)) : ordered_json();
  doc["waitedSeconds"] = o.own_start ? Seconds(o.own_wait) : ordered_json();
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
                 {"startedAt", FormatUtc(suite.started)},
                 {"waitedSeconds", Seconds(suite.elapsed)},
                 {"runs", std::move(runs)}});
}

}  // namespace qel::gate
