// The history file: one JSON line for each run a gate judged, read before judging and appended
// to after. The file is never rewritten: a line that cannot be read is skipped with a warning and
// stays where it is, and appends go in whole, under a lock (files::AppendLinesLocked).
#ifndef QEL_GATE_HISTORY_H_
#define QEL_GATE_HISTORY_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::gate {

// A chaos step of a recorded run.
struct HistoryStep {
  std::string name{};
  std::optional<double> probe{};  // probeSuccessPercentage
  bool operator==(const HistoryStep&) const = default;
};

// One line: a run judged. A run's history is the lines with its server, account, project and
// workflow (SameWorkflow).
struct HistoryEntry {
  std::chrono::system_clock::time_point time{};  // "time", ISO 8601 in UTC, to the second
  std::string server{};                          // the endpoint's scheme, host and port (ServerOf)
  std::string account_id{};
  std::string project_id{};
  std::string workflow_id{};
  std::string notify_id{};
  std::string phase{};
  bool passed = false;
  bool regressed = false;  // a drop against its baseline was found (failed, or only warned)
  bool reset = false;      // it started a new baseline (--baseline-reset)
  std::optional<double> resiliency_score{};
  std::vector<HistoryStep> steps{};
  std::string gate_version{};
  bool operator==(const HistoryEntry&) const = default;
};

// Whether two lines are of one workflow: same server, account, project and workflow.
bool SameWorkflow(const HistoryEntry& a, const HistoryEntry& b);

// The scheme, host and port of an endpoint URL, lower-cased, without user, path, query or
// fragment: "https://app.qel.example:443/api/query?x" gives "https://app.qel.example:443". A
// port is only there when the URL gives one.
std::string ServerOf(std::string_view endpoint);

// The line of `entry`: one JSON object, ending in '\n'. Text is written as given (JSON escapes
// it); a missing score or percentage is null.
std::string HistoryLine(const HistoryEntry& entry);

struct History {
  std::vector<HistoryEntry> entries{};  // in file order
  // One line per line skipped: "history FILE:LINE: skipped: WHY".
  std::vector<std::string> warnings{};
};

// The lines of `text`, the contents of the file `path` names. A line that is not a JSON object
// with the fields above, of their types ("reset" may be absent; the score and percentages may be
// null), is skipped with a warning; so is a last line cut off before its '\n'. Blank lines are
// passed over.
History ParseHistory(std::string_view text, std::string_view path);

// ParseHistory of the file at `path`; a missing file is an empty history. Errors read
// "read PATH: DESCRIPTION".
Expected<History> ReadHistory(const std::string& path);

// Appends one line per entry (HistoryLine) to the file at `path`, created when missing, all under
// one lock (files::AppendLinesLocked). On a failed write the file is left as it was.
Error AppendHistory(const std::string& path, const std::vector<HistoryEntry>& entries);

// How a run's baseline is made: --baseline-runs and --baseline-min.
struct BaselineRule {
  size_t runs = 5;    // the median is over at most this many of the last passing runs
  size_t needed = 3;  // with fewer, there is no baseline yet; at most `runs`
};

// What --history asks of a gate: the file, how baselines are made, and --baseline-reset.
struct HistorySettings {
  std::string path{};
  BaselineRule rule{};
  bool reset = false;  // judge without a baseline; a run that passes starts a new one
};

// Why the history at `path` cannot be used, checked before anything is sent: "cannot use the
// history: --history PATH: WHY", where WHY is a report's (CheckReportTargets: a folder in its
// place, a folder missing or not writable) or "it is not readable and writable".
Error CheckHistoryPath(const std::string& path);

// A baseline value: the median, and how many runs it is the median of.
struct BaselineValue {
  double median = 0;
  size_t runs = 0;
  bool operator==(const BaselineValue&) const = default;
};

struct BaselineStep {
  std::string name{};
  BaselineValue value{};
  bool operator==(const BaselineStep&) const = default;
};

// A run's baseline. Its runs are the last `rule.runs` lines of its history (SameWorkflow), last by
// time and by file order among equal times, that passed and did not regress, from its last reset
// on: the last line that passed with reset: true, itself included. Each value is the median of
// that value over those of its runs that have one (the mean of the two middle ones for an even
// count); steps are matched by name. With fewer runs than `rule.needed` there are no values.
struct Baseline {
  size_t runs = 0;    // the lines it is made of
  size_t needed = 0;  // rule.needed
  std::optional<BaselineValue> resiliency_score{};
  std::vector<BaselineStep> steps{};  // by name

  // Whether there are enough runs for a baseline.
  bool ready() const { return runs >= needed; }
  // The step's baseline; none when the baseline's runs never had it with a percentage.
  std::optional<BaselineValue> step(std::string_view name) const;
  bool operator==(const Baseline&) const = default;
};

// The baseline of `run` (its server, account, project and workflow) in `history`.
Baseline BaselineOf(const std::vector<HistoryEntry>& history, const HistoryEntry& run,
                    BaselineRule rule);

}  // namespace qel::gate

#endif  // QEL_GATE_HISTORY_H_
