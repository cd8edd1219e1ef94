/*
 * Turns a Report or a SuiteReport into the strings, lists and statuses that the report writers put
 * in their formats. Nothing here keeps state or writes files: each function reads its argument and
 * returns a new value. The suite functions build on those for one run, ValuesOf reusing its
 * single-run overload and RunNames reusing SuiteName. A failed write outranks the runs' verdicts,
 * because SuiteStatus checks write_failed before it reduces the list from StatusesOf to one
 * status.
 */
#include "gate/report/report.h"

#include "gate/format.h"
#include "gate/report/junit.h"
#include "pkg/text/one-line.h"

namespace qel::gate {

std::string SuiteName(const Report& report) {
  const std::string& name = report.following ? report.outcome.notify_id : report.workflow_id;
  return name.empty() ? std::string("qel-gate") : name;
}

RunValues ValuesOf(const Report& report) {
  const Outcome& o = report.outcome;
  RunValues v{.notify_id = o.notify_id, .workflow_id = report.workflow_id};
  if (o.run) {
    v.phase = o.run->phase;
    if (o.run->resiliency_score) v.resiliency_score = FormatNumber(*o.run->resiliency_score);
  }
  v.passed = o.status == Outcome::Status::kPassed ? "true" : "false";
  v.status = std::string(StatusWord(o.status));
  return v;
}

RunValues ValuesOf(const SuiteReport& suite) {
  if (suite.runs.size() == 1 && !suite.write_failed) return ValuesOf(suite.runs.front());
  RunValues v;
  // After a write failure a lone run keeps its ids, phase and score; passed and status are then
  // overwritten from the suite.
  if (suite.runs.size() == 1) v = ValuesOf(suite.runs.front());
  const Outcome::Status status = SuiteStatus(suite);
  v.passed = status == Outcome::Status::kPassed ? "true" : "false";
  v.status = std::string(StatusWord(status));
  return v;
}

SuiteReport OneRun(Report report) {
  // The times are read here, before `report` is moved into the vector.
  SuiteReport suite{.started = report.outcome.started, .elapsed = report.outcome.elapsed};
  suite.runs.push_back(std::move(report));
  return suite;
}

RunLists ListsOf(const SuiteReport& suite) {
  RunLists lists;
  for (const Report& r : suite.runs) {
    const std::string& id = r.following ? r.outcome.notify_id : r.workflow_id;
    lists.runs.push_back(id);
    if (r.outcome.status == Outcome::Status::kFailed ||
        r.outcome.status == Outcome::Status::kError) {
      lists.failed_runs.push_back(id);
    }
    // An unknown id adds no item, so notify_ids can be shorter than runs and the two cannot be
    // matched by index.
    if (!r.outcome.notify_id.empty()) lists.notify_ids.push_back(r.outcome.notify_id);
  }
  return lists;
}

std::string RunList(const std::vector<std::string>& items, std::size_t max_bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  for (const std::string& item : items) {
    if (item.empty()) continue;
    std::string word;
    for (char c : OneLine(item)) {
      if (c == ' ') {
        word += kReplacement;
      } else {
        word += c;
      }
    }
    // Sizes are in bytes, with the joining space and three bytes for each replaced blank. With
    // max_bytes 5, "a b" becomes a word of 5 and fits; "c" would bring the list to 7, so it ends
    // there.
    const std::size_t size = out.size() + (out.empty() ? 0 : 1) + word.size();
    if (size > max_bytes) break;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

Outcome::Status SuiteStatus(const SuiteReport& suite) {
  if (suite.write_failed) return Outcome::Status::kError;
  return SuiteStatus(StatusesOf(suite));
}

std::vector<Outcome::Status> StatusesOf(const SuiteReport& suite) {
  std::vector<Outcome::Status> statuses;
  statuses.reserve(suite.runs.size());
  for (const Report& r : suite.runs) statuses.push_back(r.outcome.status);
  return statuses;
}

std::vector<std::string> RunNames(const SuiteReport& suite) {
  std::vector<std::string> names;
  names.reserve(suite.runs.size());
  for (const Report& r : suite.runs) names.push_back(SuiteName(r));
  return UniqueCaseNames(names);
}

std::string CutText(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return OneLine(text);
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  // Three bytes are held back for the mark: with max_bytes 5, "longer" keeps "lo" before it.
  text::OneLineRule rule =
      GateLine(max_bytes > kEllipsis.size() ? max_bytes - kEllipsis.size() : 0);
  rule.cut_mark = kEllipsis;
  return text::OneLine(text, rule);
}

}  // namespace qel::gate
