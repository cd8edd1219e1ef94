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
};

// The suite's status: failed when any run failed; else error when any could not be judged; else
// passed. (Skipped runs only come beside one that failed or could not be judged.)
Outcome::Status SuiteStatus(const SuiteReport& suite);

// "passed", "failed", "error" or "skipped".
std::string_view StatusWord(Outcome::Status status);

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

// The runs' names (SuiteName), each made unique: a name given before gets the smallest free
// " #n" (n from 2), as UniqueCaseNames does.
std::vector<std::string> RunNames(const SuiteReport& suite);

// `text` on one line (OneLine), cut to at most `max_bytes` bytes of it (at least 3) at a
// character boundary and ending in U+2026 "..." when it was cut.
std::string CutText(std::string_view text, std::size_t max_bytes);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_REPORT_H_
