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

}  // namespace qel::gate

#endif  // QEL_GATE_HISTORY_H_
