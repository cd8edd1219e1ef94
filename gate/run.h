// The run record: one run of a gate from start to finish. The settings make it (the request, the
// name, whether it is followed, the bounds); the wait fills in its outcome; every report and CI
// writer reads it. A gate's runs, one or many, make a SuiteReport.
#ifndef QEL_GATE_RUN_H_
#define QEL_GATE_RUN_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate/answer.h"
#include "gate/history.h"
#include "gate/judge.h"
#include "gate/status.h"
#include "pkg/types/api-details.h"

namespace qel::gate {

// A phase the wait saw, and when it first saw it, from the run's own start.
struct PhaseSeen {
  std::string phase{};
  std::chrono::nanoseconds at{};
};

// What the wait found.
struct Outcome {
  Status status = Status::kError;
  std::string notify_id{};                          // the run followed, once known
  std::optional<RunState> run{};                    // the run as the last poll found it
  std::optional<Verdict> verdict{};                 // for kPassed and kFailed
  std::string error{};                              // for kError: one line; for kSkipped: why
  std::chrono::system_clock::time_point started{};  // the wait's start (the suite's)
  std::chrono::nanoseconds elapsed{};               // from the start to the end of the wait
  // The run's own wait: from its launch, or its first poll when followed (none when neither was
  // sent), to the moment it was seen ended or the wait for it stopped; and the phases seen on
  // the way, each once, in the order they were first seen (at most 100). own_start is the
  // suite's start moved on by the steady clock, so runs keep their places on one time axis.
  std::optional<std::chrono::system_clock::time_point> own_start{};
  std::chrono::nanoseconds own_wait{};
  std::vector<PhaseSeen> timeline{};
};

struct RunRecord {
  // The request values: those of a launch of WorkflowID, or, followed, of the run NotifyID names.
  APIDetails request{};
  bool followed = false;  // given by --notify-id rather than launched
  std::string name{};     // how the reports name it: RunName
  Bounds bounds{};
  Outcome outcome{};
  // With --history, filled when the run is judged: the line recorded for it (none when it is not
  // recorded: its workflow is not known), and its baseline, when it was compared.
  std::optional<HistoryEntry> line{};
  std::optional<Baseline> baseline{};

  const std::string& workflow_id() const { return request.WorkflowID; }
  // The workflow id, or the notify id when followed: how a list of runs names it.
  const std::string& id() const { return followed ? outcome.notify_id : request.WorkflowID; }
};

// The name of a run: the notify id when followed, else the workflow id; "qel-gate" when that is
// empty (the settings could not be read).
std::string RunName(std::string_view workflow_id, std::string_view notify_id, bool followed);

// The record of a run, named by RunName.
RunRecord NewRun(APIDetails request, bool followed, Bounds bounds);

// The runs of one qel-gate, in the order they were given: those launched (--workflow-id) first,
// then those followed (--notify-id). With one run, every report is that run's alone.
struct SuiteReport {
  std::vector<RunRecord> runs{};  // at least one
  std::chrono::system_clock::time_point started{};
  std::chrono::nanoseconds elapsed{};  // from the start to the end of the whole wait
  int stop_signal = 0;                 // set when a stop signal ended the wait
  // Set once a report or the step outputs could not be written: the suite is then in error,
  // whatever its runs' verdicts, as the later steps are told.
  bool write_failed = false;

  bool alone() const { return runs.size() == 1; }
};

// The suite of one run in error, for a gate stopped before its settings were read: named as its
// flags name it (RunName), started `now`.
SuiteReport ErrorSuite(std::string workflow_id, std::string notify_id, bool followed,
                       std::string error, std::chrono::system_clock::time_point now);

// The suite's status: error when write_failed; else SuiteStatus of its runs. (Skipped runs only
// come beside one that failed or could not be judged.)
Status SuiteStatus(const SuiteReport& suite);

// Each run's status, in order.
std::vector<Status> StatusesOf(const SuiteReport& suite);

// Why a skipped run has no verdict, as the reports say it.
inline constexpr std::string_view kSkippedReason =
    "qel-gate did not wait for this run to end: another run failed or could not be judged first "
    "(--fail-fast)";

// `names` made unique, in order: a name already used gets the smallest suffix " #N" (N from 2)
// that is neither used before it nor one of the names given, so that a real "a #2" keeps its own
// name wherever it stands.
std::vector<std::string> UniqueNames(const std::vector<std::string>& names);

// The runs' names, each made unique (UniqueNames).
std::vector<std::string> RunNames(const SuiteReport& suite);

}  // namespace qel::gate

#endif  // QEL_GATE_RUN_H_
