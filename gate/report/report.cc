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

Outcome::Status SuiteStatus(const SuiteReport& suite) {
  auto any = [&suite](Outcome::Status s) {
    for (const Report& r : suite.runs) {
      if (r.outcome.status == s) return true;
    }
    return false;
  };
  if (any(Outcome::Status::kFailed)) return Outcome::Status::kFailed;
  if (any(Outcome::Status::kError) || suite.runs.empty()) return Outcome::Status::kError;
  return Outcome::Status::kPassed;
}

std::string_view StatusWord(Outcome::Status status) {
  switch (status) {
    case Outcome::Status::kPassed:
      return "passed";
    case Outcome::Status::kFailed:
      return "failed";
    case Outcome::Status::kError:
      return "error";
    case Outcome::Status::kSkipped:
      return "skipped";
  }
  return "error";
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
  text::OneLineRule rule =
      GateLine(max_bytes > kEllipsis.size() ? max_bytes - kEllipsis.size() : 0);
  rule.cut_mark = kEllipsis;
  return text::OneLine(text, rule);
}

}  // namespace qel::gate
