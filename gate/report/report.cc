#include "gate/report/report.h"

#include "gate/format.h"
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
  v.status = o.status == Outcome::Status::kPassed   ? "passed"
             : o.status == Outcome::Status::kFailed ? "failed"
                                                    : "error";
  return v;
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
