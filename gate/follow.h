// The wait: launch each run (or take the one given), poll it until it ends or the time is up,
// and judge it.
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
// A suite of several runs goes the same way under one schedule and one timeout. The launches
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

#include "gate/history.h"
#include "gate/progress.h"
#include "gate/run.h"
#include "gate/schedule.h"
#include "gate/transport.h"
#include "pkg/env/env.h"

namespace qel::gate {

struct FollowSettings {
  ScheduleSettings schedule{};  // the wait between polls (--delay) and its jitter (--jitter)
  std::chrono::seconds timeout{1800};
  bool fail_fast = false;  // stop waiting for the others once one run failed or was in error
  // With --history: each run judged gets the line to record for it, and with its bounds'
  // max_drop it is compared with its baseline among `earlier` (CompareWithBaseline), unless
  // `history->reset`. A followed run is known by the workflow the service's answer names; with
  // none, it is neither compared nor recorded.
  std::optional<HistorySettings> history{};
  const History* earlier = nullptr;
};

// Follows or launches every run of `suite` and judges each against its bounds, filling in each
// run's outcome and the suite's start, wait and stop signal. The request values must have passed
// the checks already (see options.h). The requests go through `transport`, the progress to
// `progress`: with more than one run, each run's progress lines name it by RunNames(suite) and
// the verdicts are told together at the end (RunProgress). Of `env`, the wait takes the clock,
// the sleeper (an error ends the wait: a stop signal, or a failure) and the stop signal.
// `random` spreads the waits; it is drawn from only when the jitter is above 0.
void FollowAll(const FollowSettings& settings, SuiteReport& suite, const Env& env,
               Transport& transport, Progress& progress, const RandomSource& random = {});

}  // namespace qel::gate

#endif  // QEL_GATE_FOLLOW_H_
