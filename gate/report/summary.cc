#include "gate/report/summary.h"

#include "gate/format.h"

namespace qel::gate {
namespace {

std::string Percent(const std::optional<double>& value) {
  return value ? FormatNumber(*value) + "%" : std::string("none");
}

std::string ResultText(const Check& check) {
  switch (check.result) {
    case Check::Result::kPassed:
      return "passed";
    case Check::Result::kFailed:
      return "**failed**";
    case Check::Result::kSkipped:
      return "not judged";
  }
  return "";
}

}  // namespace

std::string MarkdownText(std::string_view text) {
  std::string out;
  for (char c : OneLine(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\\':
      case '`':
      case '*':
      case '_':
      case '[':
      case ']':
      case '|':
      case '~':
      case '#':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string SummaryReport(const Report& report) {
  const Outcome& o = report.outcome;
  std::string verdict = o.status == Outcome::Status::kPassed   ? "PASSED"
                        : o.status == Outcome::Status::kFailed ? "FAILED"
                                                               : "ERROR";
  std::string out = "### qel-gate: " + verdict;
  if (o.run) out += ", phase " + MarkdownText(o.run->phase);
  if (!o.notify_id.empty()) out += ", run " + MarkdownText(o.notify_id);
  out += "\n\n";
  if (!o.verdict) {
    out += "qel-gate could not judge the run: " + MarkdownText(o.error) + "\n\n";
    return out;
  }
  const bool timed_out =
      !o.verdict->checks.empty() && o.verdict->checks.front().failure_type == "timeout";
  out += "The run";
  if (!report.workflow_id.empty()) out += " of workflow " + MarkdownText(report.workflow_id);
  out += std::string(timed_out ? " was still going when the timeout ended" : " ended") +
         "; qel-gate waited " + FormatElapsed(o.elapsed) + ".\n\n";
  bool table = false;
  for (const Check& c : o.verdict->checks) {
    if (c.kind != Check::Kind::kProbe) continue;
    if (!table) out += "| step | probe success | bound | result |\n| --- | --- | --- | --- |\n";
    table = true;
    out += "| " + MarkdownText(c.step) + " | " + Percent(c.value) + " | " +
           (c.bound ? Percent(c.bound) : "none") + " | " + ResultText(c) + " |\n";
  }
  for (const Check& c : o.verdict->checks) {
    if (c.kind != Check::Kind::kScore) continue;
    out += std::string(table ? "\n" : "") + "Resiliency score: " + Percent(c.value) + " (bound " +
           Percent(c.bound) + "): " + ResultText(c) + "\n";
    table = true;
  }
  if (table) out += "\n";
  for (const std::string& reason : o.verdict->reasons) out += "- " + MarkdownText(reason) + "\n";
  if (!o.verdict->reasons.empty()) out += "\n";
  return out;
}

}  // namespace qel::gate
