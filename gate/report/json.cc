/*
 * Writes the result of a gate run as JSON text. JsonReport picks the shape: a run alone becomes
 * the top object, while several go into an array under the suite's own status and times, both
 * built by RunObject. RunObject walks the checks of the verdict, and the small helpers turn what
 * is unknown into null. The document type keeps members in the order they are added, so the order
 * of the statements is the order in the text.
 */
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
  // Below 1e15 a whole double is exact and fits an int64, so the cast loses nothing. NaN fails the
  // first test and infinity the second; both stay doubles, which the library dumps as null.
  if (std::trunc(*value) == *value && std::fabs(*value) < 1e15) {
    return static_cast<std::int64_t>(*value);
  }
  return *value;
}

// A duration in seconds, to the millisecond.
ordered_json Seconds(std::chrono::nanoseconds d) {
  // The cast drops what is below a millisecond, and a negative duration counts as 0: 10500 ms
  // gives 10.5, 9000 ms gives 9.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return NumberOrNull(static_cast<double>(ms < 0 ? 0 : ms) / 1000);
}

// A skipped check was not judged, so it gives null, which a reader can tell from false.
ordered_json PassedOf(const Check& check) {
  if (check.result == Check::Result::kSkipped) return ordered_json();
  return check.result == Check::Result::kPassed;
}

// Whether a run's object carries its own "status" (a run of a suite of several).
enum class WithStatus { kNo, kYes };

// The regression check of `step` ("" for the score), or none.
const Check* RegressionOf(const Verdict& verdict, const std::string& step, bool score) {
  for (const Check& c : verdict.checks) {
    // The check named just "regression" tells why nothing was compared, so it is no match. `score`
    // does the choosing: a step with an empty name finds nothing and is not given the score's
    // check.
    if (c.kind == Check::Kind::kRegression && c.name != "regression" &&
        (score ? c.step.empty() : c.step == step && !c.step.empty())) {
      return &c;
    }
  }
  return nullptr;
}

// The run's baseline: {"runs", "needed", "resiliencyScore"}, the score left out while there are
// fewer runs than needed; null when the run was compared with none (--baseline-reset, or a
// workflow not known).
ordered_json BaselineObject(const RunRecord& report) {
  if (!report.baseline) return ordered_json();
  const Baseline& b = *report.baseline;
  ordered_json doc = {{"runs", b.runs}, {"needed", b.needed}};
  // With enough runs but no score among them the member is there and null; with too few runs it is
  // absent.
  if (b.ready()) {
    doc["resiliencyScore"] =
        b.resiliency_score ? NumberOrNull(b.resiliency_score->median) : ordered_json();
  }
  return doc;
}

// The object of one run.
ordered_json RunObject(const RunRecord& report, WithStatus status) {
  const Outcome& o = report.outcome;
  // The bound alone decides whether the comparison members appear, so they are present, as null,
  // even when no baseline was found.
  const bool compared = report.bounds.max_drop.has_value();
  ordered_json steps = ordered_json::array();
  ordered_json reasons = ordered_json::array();
  ordered_json warnings = ordered_json::array();
  if (o.verdict) {
    for (const Check& c : o.verdict->checks) {
      if (c.kind != Check::Kind::kProbe) continue;
      ordered_json step = {{"name", c.step},
                           {"probeSuccessPercentage", NumberOrNull(c.value)},
                           {"passed", PassedOf(c)}};
      if (compared) {
        const Check* r = RegressionOf(*o.verdict, c.step, false);
        step["baseline"] = r ? NumberOrNull(r->baseline) : ordered_json();
        step["drop"] = r ? NumberOrNull(r->drop) : ordered_json();
      }
      steps.push_back(std::move(step));
    }
    for (const std::string& r : o.verdict->reasons) reasons.push_back(r);
    for (const std::string& w : o.verdict->warnings) warnings.push_back(w);
  }
  ordered_json doc = {
      {"notifyID", TextOrNull(o.notify_id)},
      {"workflowID", TextOrNull(report.workflow_id())},
      {"phase", o.run ? ordered_json(o.run->phase) : ordered_json()},
      {"resiliencyScore", o.run ? NumberOrNull(o.run->resiliency_score) : ordered_json()},
      {"passed", o.status == Status::kPassed},
  };
  // Added here, before the members below, so that it stands right after "passed".
  if (status == WithStatus::kYes) doc["status"] = StatusWord(o.status);
  if (compared) {
    doc["baseline"] = BaselineObject(report);
    const Check* score = o.verdict ? RegressionOf(*o.verdict, "", true) : nullptr;
    doc["resiliencyScoreDrop"] = score ? NumberOrNull(score->drop) : ordered_json();
    // Why the run was not compared, when it was not: the skipped "regression" check.
    ordered_json skipped;
    if (o.verdict) {
      for (const Check& c : o.verdict->checks) {
        if (c.kind == Check::Kind::kRegression && c.name == "regression") skipped = c.reason;
      }
    }
    doc["baselineNote"] = std::move(skipped);
  }
  doc["steps"] = std::move(steps);
  doc["reasons"] = std::move(reasons);
  if (compared) doc["warnings"] = std::move(warnings);
  ordered_json timeline = ordered_json::array();
  for (const PhaseSeen& p : o.timeline) {
    timeline.push_back({{"phase", p.phase}, {"seconds", Seconds(p.at)}});
  }
  doc["timeline"] = std::move(timeline);
  doc["startedAt"] = o.own_start ? ordered_json(FormatUtc(*o.own_start)) : ordered_json();
  // The wait counts only with a start; without this test a run never sent would show a number.
  doc["waitedSeconds"] = o.own_start ? Seconds(o.own_wait) : ordered_json();
  doc["error"] = o.status == Status::kError ? ordered_json(o.error) : ordered_json();
  return doc;
}

std::string Dumped(const ordered_json& doc) {
  // Text beyond ASCII is written as UTF-8, not escaped. `replace` puts U+FFFD for invalid bytes,
  // where the default handler would throw and lose the report.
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
