// What the reports are made from: the outcome of one qel-gate run.
#ifndef QEL_GATE_REPORT_REPORT_H_
#define QEL_GATE_REPORT_REPORT_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gate/follow.h"
#include "gate/judge.h"

namespace qel::gate {

struct Report {
  Outcome outcome{};
  std::string workflow_id{};  // the workflow launched, or given; may be empty
  bool following = false;     // whether the run was given (--notify-id) rather than launched
  Bounds bounds{};
};

// The runs of one qel-gate, in the order they were given: those launched (--workflow-id) first,
// then those followed (--notify-id). With one run, every report is that run's alone, as it was
// before suites existed.
struct SuiteReport {
  std::vector<Report> runs{};  // at least one
  std::chrono::system_clock::time_point started{};
  std::chrono::nanoseconds elapsed{};  // from the start to the end of the whole wait
  // Set once a report or the step outputs could not be written: the suite is then in error,
  // whatever its runs' verdicts, as the later steps are told.
  bool write_failed = false;
};

// The suite of the one run `report`, over the run's own start and wait.
SuiteReport OneRun(Report report);

// The suite's status: error when write_failed; else failed when any run failed; else error when
// any could not be judged; else passed. (Skipped runs only come beside one that failed or could
// not be judged.)
Outcome::Status SuiteStatus(const SuiteReport& suite);

// Each run's status, in order.
std::vector<Outcome::Status> StatusesOf(const SuiteReport& suite);

// Why a skipped run has no verdict, as the reports say it.
inline constexpr std::string_view kSkippedReason =
    "qel-gate did not wait for this run to end: another run failed or could not be judged first "
    "(--fail-fast)";

// "1 run", "3 runs": `n` and the word `one` or `many` that fits it.
std::string Count(std::size_t n, std::string_view one, std::string_view many);

// The name the reports give the run: the notify id when following, else the workflow id; when
// that is empty (the settings could not be read), "qel-gate".
std::string SuiteName(const Report& report);

// What a later CI step or job reads about a run, as the service or the user gave it (each report
// writer makes it fit its own format); empty when unknown.
struct RunValues {
  std::string notify_id{};
  std::string workflow_id{};
  std::string phase{};
  std::string resiliency_score{};  // as FormatNumber writes it
  std::string passed{};            // "true" or "false"
  std::string status{};            // "passed", "failed" or "error"
};
RunValues ValuesOf(const Report& report);
// Of a suite of one run, that run's values (passed "false" and status "error" when write_failed);
// of a suite of several, the four naming one run empty, passed and status the suite's.
RunValues ValuesOf(const SuiteReport& suite);

// What a later CI step or job reads about the runs of a suite, one item per run, in order.
struct RunLists {
  std::vector<std::string> runs{};         // each run's workflow id, or notify id when followed
  std::vector<std::string> failed_runs{};  // the same, of the runs failed or in error
  std::vector<std::string> notify_ids{};   // each run's notify id, where known
};
RunLists ListsOf(const SuiteReport& suite);

// The one rule for a list of values from outside in a later step's variable: the items, empty
// ones left out, each on one line (OneLine) with every blank (space; a tab is already a control
// character) shown as U+FFFD, so that no item can split the list or end its line; joined by one
// space. A list longer than `max_bytes` ends at the last item that fits whole.
std::string RunList(const std::vector<std::string>& items,
                    std::size_t max_bytes = std::string_view::npos);

// The runs' names (SuiteName), each made unique: a name given before gets the smallest free
// " #n" (n from 2), as UniqueCaseNames does.
std::vector<std::string> RunNames(const SuiteReport& suite);

// `text` on one line (OneLine), cut to at most `max_bytes` bytes of it (at least 3) at a
// character boundary and ending in U+2026 "..." when it was cut.
std::string CutText(std::string_view text, std::size_t max_bytes);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORT_H_
