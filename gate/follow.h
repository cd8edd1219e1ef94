// The wait: launch a run (or take the one given), poll it until it ends or the time is up, and
// judge it.
//
// The timeout covers everything from the start, the launch included. The first poll follows the
// launch at once; every other wait is the schedule's (schedule.h): `delay` after a poll that finds
// the run still going, growing after transient faults in a row, at least what a Retry-After asked
// for, spread by `jitter_percent`, and never past the deadline (keeping one second for a last
// poll). Every request gets at most the time left, and at most 60 seconds.
//
// A launch answered HTTP 429 was refused before anything started, so it is sent again after the
// schedule's wait, within the timeout. Any other launch fault ends the wait at once: a launch is
// not idempotent, and a launch that may have started a run is never sent twice. A poll that
// meets a transient fault (no answer, HTTP 5xx, 408 or 429, an answer that is not JSON or holds
// no run list) is told and tried again. When a Retry-After asks to wait past the last moment a
// request may start, nothing more is sent: the wait ends at once as if the timeout had ended. A
// refused key (HTTP 401 or 403), another HTTP error, or a request curl cannot make ends the
// wait at once with an error.
//
// A suite of runs (FollowAll) goes the same way under one schedule and one timeout. The launches
// go out first, one after another; one that fails makes its run an error and the others go on,
// but a refused key ends the suite at once. Then each round polls every run still going, all at
// once (the transport's PostAll), and the suite waits once before the next round: a transient
// fault or a Retry-After on any request holds back the whole next round, and a good answer to
// any of them ends the backoff. A run's verdict is fixed when it ends. With `fail_fast`, the
// first run that fails or cannot be judged ends the wait for the others. Runs the suite stopped
// waiting for are kSkipped.
#ifndef QEL_GATE_FOLLOW_H_
#define QEL_GATE_FOLLOW_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gate/answer.h"
#include "gate/judge.h"
#include "gate/progress.h"
#include "gate/schedule.h"
#include "gate/transport.h"
#include "pkg/env/env.h"
#include "pkg/types/api-details.h"
#include "pkg/utils/retry/retry.h"

namespace qel::gate {

struct FollowSettings {
  APIDetails request{};  // the run NotifyID names, or, when it is empty, a new run of WorkflowID
  std::chrono::seconds delay{5};
  std::chrono::seconds timeout{1800};
  Bounds bounds{};
  int jitter_percent = 0;  // each wait spread over ± this share of it (--jitter); 0 to 100
  // Every run of the gate, in order: each the request values with the NotifyID of a run to
  // follow, or a WorkflowID to launch. Follow takes `request` alone.
  std::vector<APIDetails> runs{};
  bool fail_fast = false;  // stop waiting for the others once one run failed or was in error
};

struct Outcome {
  // kSkipped: a run of a suite that was not waited for to its end (--fail-fast); never the
  // outcome of a gate of one run.
  enum class Status { kPassed = 0, kFailed = 1, kError = 2, kSkipped = 3 };
  Status status = Status::kError;
  int stop_signal = 0;               // set when a stop signal ended the wait; nothing else counts
  std::string notify_id{};           // the run followed, once known
  std::optional<RunState> run{};     // the run as the last poll found it
  std::optional<Verdict> verdict{};  // for kPassed and kFailed
  std::string error{};               // for kError: one line; for kSkipped: why
  std::chrono::system_clock::time_point started{};
  std::chrono::nanoseconds elapsed{};  // from the start to the end of the wait
};

// Follows the run `settings` name, or launches one, and judges it. The request values must have
// passed the checks already (see options.h). The requests go through `transport`, the progress
// to `progress`; of `env`, the wait takes the clock, the sleeper (an error ends the wait: a stop
// signal, or a failure) and the stop signal. `random` spreads the waits; it is drawn from only
// when settings.jitter_percent is above 0.
Outcome Follow(const FollowSettings& settings, const Env& env, Transport& transport,
               Progress& progress, const RandomSource& random = {});

// A suite's status from its runs' statuses: failed when any run failed; else error when any
// could not be judged (or there is no run); else passed.
Outcome::Status SuiteStatus(const std::vector<Outcome::Status>& runs);

// "passed", "failed", "error" or "skipped".
std::string_view StatusWord(Outcome::Status status);

// The same in capitals, as verdicts show it: "PASSED", "FAILED", "ERROR" or "SKIPPED".
std::string VerdictWord(Outcome::Status status);

// The runs by status, those there are: "3 runs: 1 passed, 1 failed, 1 error"; "2 errors",
// "1 skipped".
std::string RunCounts(const std::vector<Outcome::Status>& runs);

struct SuiteOutcome {
  std::vector<Outcome> runs{};  // in the order of settings.runs
  int stop_signal = 0;          // set when a stop signal ended the wait; nothing else counts
  std::chrono::system_clock::time_point started{};
  std::chrono::nanoseconds elapsed{};  // from the start to the end of the whole wait
};

// Follows or launches every run of settings.runs and judges each, as Follow does one. With more
// than one run, each run's progress lines name it by `tags` (one per run; empty for none) and the
// verdicts are told together at the end (RunProgress).
SuiteOutcome FollowAll(const FollowSettings& settings, const std::vector<std::string>& tags,
                       const Env& env, Transport& transport, Progress& progress,
                       const RandomSource& random = {});

}  // namespace qel::gate

#endif  // QEL_GATE_FOLLOW_H_
