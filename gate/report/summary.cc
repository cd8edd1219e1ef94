#include "gate/report/summary.h"

#include <algorithm>
#include <vector>

#include "gate/format.h"

namespace qel::gate {
namespace {

// Whatever the run holds, the section stays far under the 1 MiB a CI may allow a step's summary
// (which other writers of the same step share).
constexpr std::size_t kMaxReasonBytes = 64 * 1024;
constexpr std::size_t kMaxSummaryText = 2 * 1024;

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

// An outside text as the summary shows it: at most kMaxSummaryText bytes of it, escaped.
std::string Shown(std::string_view text) { return MarkdownText(CutText(text, kMaxSummaryText)); }

// `lines` joined, as many as fit in `max_lines` and in `max_bytes` with the note that follows
// them when some are left out (an empty line, then "N more steps are left out; WHERE has them
// all.").
std::string Capped(const std::vector<std::string>& lines, std::size_t max_lines,
                   std::size_t max_bytes, std::string_view one, std::string_view many,
                   std::string_view whole_list) {
  auto note = [&](std::size_t left) {
    std::string text = "\n";
    text += std::to_string(left);
    text += " more ";
    text += left == 1 ? one : many;
    text += left == 1 ? " is left out; " : " are left out; ";
    text += whole_list;
    text += " has them all.\n";
    return text;
  };
  std::string out;
  std::size_t n = 0;
  for (; n < lines.size() && n < max_lines; ++n) {
    const std::size_t left_after = lines.size() - n - 1;
    const std::size_t room = left_after == 0 ? 0 : note(left_after).size();
    if (out.size() + lines[n].size() + room > max_bytes) break;
    out += lines[n];
  }
  if (n < lines.size()) out += note(lines.size() - n);
  return out;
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

std::string SummaryReport(const Report& report, std::string_view whole_list) {
  const Outcome& o = report.outcome;
  std::string verdict = o.status == Outcome::Status::kPassed   ? "PASSED"
                        : o.status == Outcome::Status::kFailed ? "FAILED"
                                                               : "ERROR";
  std::string out = "### qel-gate: " + verdict;
  if (o.run) out += ", phase " + Shown(o.run->phase);
  if (!o.notify_id.empty()) out += ", run " + Shown(o.notify_id);
  out += "\n\n";
  if (!o.verdict) {
    out += "qel-gate could not judge the run: " + Shown(o.error) + "\n\n";
    return out;
  }
  const bool timed_out =
      !o.verdict->checks.empty() && o.verdict->checks.front().failure_type == "timeout";
  out += "The run";
  if (!report.workflow_id.empty()) out += " of workflow " + Shown(report.workflow_id);
  out += std::string(timed_out ? " was still going when the timeout ended" : " ended") +
         "; qel-gate waited " + FormatElapsed(o.elapsed) + ".\n\n";

  // Each block ends with a line feed and is followed by an empty line.
  std::string score;
  for (const Check& c : o.verdict->checks) {
    if (c.kind != Check::Kind::kScore) continue;
    score += "Resiliency score: " + Percent(c.value) + " (bound " + Percent(c.bound) +
             "): " + ResultText(c) + "\n";
  }
  std::vector<std::string> reason_lines;
  for (const std::string& r : o.verdict->reasons) reason_lines.push_back("- " + Shown(r) + "\n");
  std::string reasons =
      Capped(reason_lines, reason_lines.size(), kMaxReasonBytes, "reason", "reasons", whole_list);

  std::vector<std::string> rows;
  for (const Check& c : o.verdict->checks) {
    if (c.kind != Check::Kind::kProbe) continue;
    rows.push_back("| " + Shown(c.step) + " | " + Percent(c.value) + " | " +
                   (c.bound ? Percent(c.bound) : "none") + " | " + ResultText(c) + " |\n");
  }
  std::string table;
  if (!rows.empty()) {
    constexpr std::string_view kHeader =
        "| step | probe success | bound | result |\n| --- | --- | --- | --- |\n";
    const std::size_t used = out.size() + score.size() + reasons.size() + kHeader.size() + 8;
    table = std::string(kHeader) + Capped(rows, kMaxSummaryRows,
                                          kMaxSummaryBytes - std::min(used, kMaxSummaryBytes),
                                          "step", "steps", whole_list);
  }

  for (const std::string* block : {&table, &score, &reasons}) {
    if (!block->empty()) out += *block + "\n";
  }
  return out;
}

}  // namespace qel::gate
