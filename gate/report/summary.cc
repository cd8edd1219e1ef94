#include "gate/report/summary.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "gate/format.h"

namespace qel::gate {
namespace {

// Whatever the run holds, the section stays far under the 1 MiB a CI may allow a step's summary
// (which other writers of the same step share).
constexpr std::size_t kMaxReasonBytes = 64 * 1024;
constexpr std::size_t kMaxSummaryText = 2 * 1024;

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

// The note that follows a list when `left` of its items are left out: an empty line, then "N more
// steps are left out; WHERE has them all.".
std::string Note(std::size_t left, std::string_view one, std::string_view many,
                 std::string_view whole_list) {
  std::string text = "\n";
  text += std::to_string(left);
  text += " more ";
  text += left == 1 ? one : many;
  text += left == 1 ? " is left out; " : " are left out; ";
  text += whole_list;
  text += " has them all.\n";
  return text;
}

// `lines` joined, as many as fit in `max_lines` and in `max_bytes` with the note that follows
// them when some are left out (Note); `shown`, when given, is set to how many are there.
std::string Capped(const std::vector<std::string>& lines, std::size_t max_lines,
                   std::size_t max_bytes, std::string_view one, std::string_view many,
                   std::string_view whole_list, std::size_t* shown = nullptr) {
  std::string out;
  std::size_t n = 0;
  for (; n < lines.size() && n < max_lines; ++n) {
    const std::size_t left_after = lines.size() - n - 1;
    const std::size_t room = left_after == 0 ? 0 : Note(left_after, one, many, whole_list).size();
    if (out.size() + lines[n].size() + room > max_bytes) break;
    out += lines[n];
  }
  if (n < lines.size()) out += Note(lines.size() - n, one, many, whole_list);
  if (shown != nullptr) *shown = n;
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

namespace {

// What follows a section's name in its heading: ": VERDICT, phase PHASE, run NOTIFY".
std::string TitleTail(const Outcome& o) {
  std::string out = ": " + VerdictWord(o.status);
  if (o.run) out += ", phase " + Shown(o.run->phase);
  if (!o.notify_id.empty()) out += ", run " + Shown(o.notify_id);
  return out;
}

// A run's verdict in the suite's table.
std::string RunVerdict(Status status) {
  switch (status) {
    case Status::kPassed:
      return "passed";
    case Status::kFailed:
      return "**failed**";
    case Status::kSkipped:
      return "not waited for";
    case Status::kError:
      break;
  }
  return "**error**";
}

struct Section {
  std::string text;
  std::size_t rows = 0;  // step rows shown
};

// The section of one run: `head` (its heading and the empty line after it), then what became of
// the run. The step table holds at most `max_rows` rows, and the section about `max_bytes`
// bytes: past either, the table, and past a quarter of `max_bytes` (at most kMaxReasonBytes) the
// list of reasons, ends early with its note. A head longer than `max_bytes` is not cut.
Section RunSection(const RunRecord& report, std::string head, std::string_view whole_list,
                   std::size_t max_rows, std::size_t max_bytes) {
  const Outcome& o = report.outcome;
  Section section{.text = std::move(head)};
  std::string& out = section.text;
  if (o.status == Status::kSkipped) {
    out += MarkdownText(kSkippedReason) + ".\n\n";
    return section;
  }
  if (!o.verdict) {
    out += "qel-gate could not judge the run: " + Shown(o.error) + "\n\n";
    return section;
  }
  const bool timed_out =
      !o.verdict->checks.empty() && o.verdict->checks.front().failure == Check::Failure::kTimeout;
  out += "The run";
  if (!report.workflow_id().empty()) out += " of workflow " + Shown(report.workflow_id());
  out += std::string(timed_out ? " was still going when the timeout ended" : " ended") +
         "; qel-gate waited " + FormatElapsed(o.elapsed) + ".\n\n";

  // Each block ends with a line feed and is followed by an empty line.
  std::string score;
  for (const Check& c : o.verdict->checks) {
    if (c.kind != Check::Kind::kScore) continue;
    score += "Resiliency score: " + FormatPercent(c.value) + " (bound " + FormatPercent(c.bound) +
             "): " + ResultText(c) + "\n";
  }
  std::vector<std::string> reason_lines;
  for (const std::string& r : o.verdict->reasons) reason_lines.push_back("- " + Shown(r) + "\n");
  std::string reasons =
      Capped(reason_lines, reason_lines.size(), std::min(kMaxReasonBytes, max_bytes / 4), "reason",
             "reasons", whole_list);

  // With --max-drop: each step's baseline, and a line for the run's comparison and its warnings.
  const bool compared = report.bounds.max_drop.has_value();
  auto baseline_of = [&](const std::string& step) -> std::string {
    for (const Check& c : o.verdict->checks) {
      if (c.kind != Check::Kind::kRegression || c.step != step || c.name == "regression") continue;
      if (!c.baseline) return "none";
      return FormatPercent(c.baseline) + " (median of " + std::to_string(c.baseline_runs) + ")";
    }
    return "none";
  };
  for (const Check& c : o.verdict->checks) {
    if (c.kind == Check::Kind::kRegression && c.name == "regression") {
      score += "Baseline: " + Shown(c.reason) + "\n";
    }
  }
  for (const std::string& w : o.verdict->warnings) {
    reason_lines.push_back("- warning: " + Shown(w) + "\n");
  }
  if (!o.verdict->warnings.empty()) {
    reasons = Capped(reason_lines, reason_lines.size(), std::min(kMaxReasonBytes, max_bytes / 4),
                     "reason", "reasons", whole_list);
  }

  std::vector<std::string> rows;
  for (const Check& c : o.verdict->checks) {
    if (c.kind != Check::Kind::kProbe) continue;
    rows.push_back("| " + Shown(c.step) + " | " + FormatPercent(c.value) + " | " +
                   (c.bound ? FormatPercent(c.bound) : "none") + " | " +
                   (compared ? baseline_of(c.step) + " | " : "") + ResultText(c) + " |\n");
  }
  std::string table;
  if (!rows.empty()) {
    const std::string header =
        compared ? "| step | probe success | bound | baseline | result |\n"
                   "| --- | --- | --- | --- | --- |\n"
                 : "| step | probe success | bound | result |\n| --- | --- | --- | --- |\n";
    const std::size_t used = out.size() + score.size() + reasons.size() + header.size() + 8;
    table = header + Capped(rows, max_rows, max_bytes - std::min(used, max_bytes), "step", "steps",
                            whole_list, &section.rows);
  }

  for (const std::string* block : {&table, &score, &reasons}) {
    if (!block->empty()) out += *block + "\n";
  }
  return section;
}

}  // namespace

namespace {

// The suite's heading: "### qel-gate: FAILED, 3 runs: 1 passed, 1 failed, 1 error", and an empty
// line.
std::string SuiteHeading(const SuiteReport& suite) {
  return "### qel-gate: " + VerdictWord(SuiteStatus(suite)) + ", " + RunCounts(StatusesOf(suite)) +
         "\n\n";
}

// The table of runs, one row each, in at most `max_bytes` bytes and kMaxSummaryRows rows, and an
// empty line; `shown` is set to the number of rows there.
std::string RunTable(const SuiteReport& suite, std::size_t max_bytes, std::string_view whole_list,
                     std::size_t& shown) {
  std::vector<std::string> rows;
  for (const RunRecord& r : suite.runs) {
    const Outcome& o = r.outcome;
    std::string score;
    if (o.run && o.run->resiliency_score) score = FormatPercent(*o.run->resiliency_score);
    rows.push_back("| " + Shown(r.workflow_id()) + " | " + Shown(o.notify_id) + " | " +
                   (o.run ? Shown(o.run->phase) : "") + " | " + score + " | " +
                   RunVerdict(o.status) + " |\n");
  }
  constexpr std::string_view kHeader =
      "| workflow | run | phase | resiliency score | verdict |\n| --- | --- | --- | --- | --- |\n";
  const std::size_t used = kHeader.size() + 1;
  return std::string(kHeader) +
         Capped(rows, kMaxSummaryRows, max_bytes - std::min(used, max_bytes), "run", "runs",
                whole_list, &shown) +
         "\n";
}

}  // namespace

std::string SummaryReport(const SuiteReport& suite, std::string_view whole_list) {
  if (suite.alone()) {
    const RunRecord& run = suite.runs.front();
    return RunSection(run, "### qel-gate" + TitleTail(run.outcome) + "\n\n", whole_list,
                      kMaxSummaryRows, kMaxSummaryBytes)
        .text;
  }
  const std::size_t n = suite.runs.size();
  std::string out = SuiteHeading(suite);
  std::size_t rows_shown = 0;
  out += RunTable(suite, kMaxSummaryBytes / 2 - std::min(out.size(), kMaxSummaryBytes / 2),
                  whole_list, rows_shown);

  // Then each run's section, passing runs' folded. The rows and bytes left are shared out from the
  // run with the fewest steps and reasons up, each getting an even share of what is left, so that
  // what a short section leaves goes to the longer ones; a section that does not fit in all that
  // is left is left out. They are shown in the runs' order.
  const std::vector<std::string> names = RunNames(suite);
  std::vector<std::size_t> order(n);
  std::vector<std::size_t> demand(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = i;
    const Outcome& o = suite.runs[i].outcome;
    demand[i] = o.verdict ? o.verdict->checks.size() + o.verdict->reasons.size() : 0;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&demand](std::size_t a, std::size_t b) { return demand[a] < demand[b]; });
  const std::size_t reserve = Note(n, "run", "runs", whole_list).size();
  std::size_t bytes_left = kMaxSummaryBytes - std::min(out.size() + reserve, kMaxSummaryBytes);
  std::size_t rows_left = kMaxSummaryRows - rows_shown;
  std::vector<std::optional<std::string>> sections(n);
  std::size_t left_out = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = order[k];
    const std::size_t share = bytes_left / (n - k);
    const std::size_t row_share = rows_left / (n - k);
    const RunRecord& r = suite.runs[i];
    const std::string heading = "#### " + Shown(names[i]) + TitleTail(r.outcome) + "\n\n";
    Section section;
    if (r.outcome.status == Status::kPassed) {
      constexpr std::string_view kClose = "</details>\n\n";
      section = RunSection(r, "<details><summary>\n\n" + heading + "</summary>\n\n", whole_list,
                           row_share, share - std::min(kClose.size(), share));
      section.text += kClose;
    } else {
      section = RunSection(r, heading, whole_list, row_share, share);
    }
    if (section.text.size() > bytes_left) {
      ++left_out;
      continue;
    }
    bytes_left -= section.text.size();
    rows_left -= section.rows;
    sections[i] = std::move(section.text);
  }
  for (const std::optional<std::string>& section : sections) {
    if (section) out += *section;
  }
  if (left_out > 0) out += Note(left_out, "run", "runs", whole_list).substr(1) + "\n";
  return out;
}

}  // namespace qel::gate
