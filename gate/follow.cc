#include "gate/follow.h"

#include <algorithm>

#include "gate/format.h"
#include "pkg/build/build-settings.h"
#include "pkg/service/endpoint.h"
#include "pkg/service/list-workflow-run.h"
#include "pkg/service/run-chaos-experiment.h"

namespace qel::gate {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr seconds kMaxRequestTime{60};
constexpr size_t kExcerptBytes = 200;
// The most phases a run's timeline keeps: a service that names a new phase at every poll cannot
// grow it without end.
constexpr size_t kMaxPhasesSeen = 100;

// "HTTP 500" and the start of the body's first line, for a message; a redirect says it is one.
std::string HttpText(const Reply& reply) {
  std::string_view body = reply.body;
  body = body.substr(0, body.find('\n'));
  std::string text = "HTTP " + std::to_string(reply.status);
  if (reply.status / 100 == 3) {
    text += " (a redirect, which qel-gate does not follow: give --server the endpoint's own URL)";
  }
  if (!body.empty()) text += ": " + text::OneLine(body, GateLine(kExcerptBytes));
  return text;
}

bool KeyRefused(int status) { return status == 401 || status == 403; }

bool TransientStatus(int status) { return status >= 500 || status == 408 || status == 429; }

// The statuses whose Retry-After header the wait honours.
bool MayAskToWait(int status) { return status == 429 || status == 503; }

// One run of the wait, launched or followed: its record, filled in as the wait goes.
struct RunWait {
  RunWait(RunRecord& record, Progress& progress, std::string tag)
      : record(record), progress(progress, std::move(tag)) {}
  RunRecord& record;
  RunProgress progress;
  std::string list_body{};  // the poll's body, once the run is known
  bool reached = false;     // its launch was sent, or its polls may be
  bool settled = false;
  bool answered = false;       // a poll of it got an HTTP answer, whatever its status
  std::string last_fault{};    // the last poll's failure to get one (curl's line), if any
  std::optional<Clock::time_point> own_start{};  // on the steady clock: see Outcome::own_start
};

// What one round of polls met, for the schedule.
struct Round {
  bool answered = false;              // a poll got an answer that was no transient fault
  std::vector<std::string> faults{};  // a Retry-After (or empty) for each transient fault
};

class Wait {
 public:
  Wait(const FollowSettings& settings, SuiteReport& suite, const Env& env, Transport& transport,
       Progress& progress, const RandomSource& random)
      : settings_(settings),
        env_(env),
        transport_(transport),
        progress_(progress),
        start_(env.clock.Now()),
        deadline_(start_ + settings.timeout),
        schedule_(settings.schedule, deadline_, env.clock, random),
        suite_(suite) {
    suite_.started = env.clock.WallNow();
    const std::vector<std::string> tags =
        suite.alone() ? std::vector<std::string>(1) : RunNames(suite);
    runs_.reserve(suite.runs.size());
    for (size_t i = 0; i < suite.runs.size(); ++i) {
      runs_.emplace_back(suite.runs[i], progress, tags[i]);
      runs_.back().record.outcome.started = suite_.started;
    }
  }

  void Run();

 private:
  nanoseconds Elapsed() { return env_.clock.Now() - start_; }
  nanoseconds Left() { return deadline_ - env_.clock.Now(); }
  bool alone() const { return runs_.size() == 1; }
  bool stopped() const { return suite_.stop_signal != 0; }

  Request RequestOf(const RunWait& run, const std::string& body);
  // Sends `body` for `run`, or stops the suite and gives nothing.
  std::optional<PostResult> Send(RunWait& run, const std::string& body);
  // Sends the launch, and again after each answer HTTP 429 once the schedule's wait is over;
  // nothing when the outcome is settled.
  std::optional<PostResult> SendLaunch(RunWait& run, const std::string& body);
  // Launches `run`; false when its outcome is settled.
  bool Launch(RunWait& run);
  // Launches or takes every run; false when the suite has ended.
  bool Start();
  // Polls every run still going once; false when the suite has ended.
  bool PollRound();
  // Reads `run`'s poll result into `round`; settles the run when it ended or the poll failed.
  void ReadPoll(RunWait& run, const PostResult& r, Round& round);
  // Waits before the next request; false when the suite has ended (stopped, or time is up).
  bool Pause();
  // Settles every run still going when the schedule allows no further request.
  void TimeUp(const NextStep& step);
  void TimeUp(RunWait& run, std::optional<seconds> asked);

  // The runs not settled yet.
  size_t Going() const {
    return static_cast<size_t>(
        std::ranges::count_if(runs_, [](const RunWait& r) { return !r.settled; }));
  }
  void Finish(RunWait& run, Status status) {
    run.record.outcome.status = status;
    run.record.outcome.elapsed = Elapsed();
    if (run.own_start) run.record.outcome.own_wait = env_.clock.Now() - *run.own_start;
    run.settled = true;
  }
  // The run's own wait begins now, unless it has begun already.
  void Begin(RunWait& run) {
    if (run.own_start) return;
    run.own_start = env_.clock.Now();
    // On the calendar as the suite's start reads it, moved on by the steady clock: a step of the
    // system clock meanwhile moves no run against the others.
    run.record.outcome.own_start = suite_.started + (*run.own_start - start_);
  }
  // A poll found the run in `phase`: the timeline takes it when it is new.
  void Saw(RunWait& run, const std::string& phase) {
    std::vector<PhaseSeen>& timeline = run.record.outcome.timeline;
    if (phase.empty() || timeline.size() >= kMaxPhasesSeen ||
        std::ranges::any_of(timeline, [&](const PhaseSeen& p) { return p.phase == phase; })) {
      return;
    }
    timeline.push_back({phase, env_.clock.Now() - run.own_start.value_or(start_)});
  }
  void Stop(int signal) {
    suite_.stop_signal = signal;
    for (RunWait& run : runs_) {
      if (!run.settled) Finish(run, Status::kError);
    }
  }
  void Fail(RunWait& run, std::string error) {
    run.record.outcome.error = std::move(error);
    Finish(run, Status::kError);
    run.progress.Failed(run.record.outcome.elapsed, run.record.outcome.error);
  }
  void Judge(RunWait& run, std::optional<seconds> timed_out_after,
             std::optional<seconds> asked = std::nullopt) {
    Outcome& o = run.record.outcome;
    o.verdict = gate::Judge(*o.run, run.record.bounds, timed_out_after, asked);
    if (settings_.history) Compare(run.record, timed_out_after.has_value());
    Finish(run, o.verdict->passed ? Status::kPassed : Status::kFailed);
    run.progress.Judged(o.elapsed, o.notify_id, o.run->phase, *o.verdict);
  }
  // The run's line, and its comparison with its baseline (FollowSettings::history).
  void Compare(RunRecord& record, bool timed_out) {
    const HistorySettings& h = *settings_.history;
    Outcome& o = record.outcome;
    Verdict& v = *o.verdict;
    const bool compare = record.bounds.max_drop && !timed_out;
    HistoryEntry line{.time = env_.clock.WallNow(),
                      .server = ServerOf(record.request.Server),
                      .account_id = record.request.AccoundID,
                      .project_id = record.request.ProjectID,
                      .workflow_id = record.followed ? o.run->workflow_id : record.workflow_id(),
                      .notify_id = o.notify_id,
                      .phase = o.run->phase,
                      .resiliency_score = o.run->resiliency_score,
                      .gate_version = std::string(build::kVersion)};
    if (line.workflow_id.empty()) {
      if (compare) {
        SkipComparison(v,
                       "the service's answer names no workflow for this run: it is neither "
                       "compared nor recorded");
      }
      return;
    }
    if (compare && h.reset) {
      SkipComparison(v, "judged without a baseline (--baseline-reset)");
    } else if (compare) {
      record.baseline =
          BaselineOf(settings_.earlier ? settings_.earlier->entries : std::vector<HistoryEntry>{},
                     line, h.rule);
      CompareWithBaseline(v, *o.run, record.bounds, *record.baseline);
    }
    for (const Step& s : o.run->steps) line.steps.push_back({s.name, s.probe});
    line.passed = v.passed;
    line.regressed = v.regressed;
    line.reset = h.reset && v.passed;
    record.line = std::move(line);
  }
  // Stops waiting for every run still going, for `why`.
  void SkipTheRest(const std::string& why) {
    for (RunWait& run : runs_) {
      if (run.settled) continue;
      run.record.outcome.error = why;
      Finish(run, Status::kSkipped);
    }
  }
  // With --fail-fast, once a run failed or could not be judged: true when the suite has ended.
  bool FailedFast() {
    if (!settings_.fail_fast || alone()) return false;
    for (const RunWait& run : runs_) {
      if (run.settled && run.record.outcome.status != Status::kPassed &&
          run.record.outcome.status != Status::kSkipped) {
        SkipTheRest(
            "not waited for: run " + OneLine(run.record.name) + " " +
            (run.record.outcome.status == Status::kFailed ? "failed" : "could not be judged") +
            " (--fail-fast)");
        return true;
      }
    }
    return false;
  }

  const FollowSettings& settings_;
  const Env& env_;
  Transport& transport_;
  Progress& progress_;
  const Clock::time_point start_, deadline_;
  Schedule schedule_;
  SuiteReport& suite_;
  std::vector<RunWait> runs_;
};

Request Wait::RequestOf(const RunWait& run, const std::string& body) {
  milliseconds max_time =
      std::min<milliseconds>(kMaxRequestTime, std::chrono::duration_cast<milliseconds>(Left()));
  return {.url = service::EndpointUrl(run.record.request),
          .api_key = run.record.request.ApiKey,
          .body = body,
          .max_time = std::max(max_time, milliseconds(1))};
}

std::optional<PostResult> Wait::Send(RunWait& run, const std::string& body) {
  PostResult r = transport_.Post(RequestOf(run, body));
  if (!r && r.error().kind == NoReply::Kind::kStopped) {
    Stop(r.error().signal);
    return std::nullopt;
  }
  return r;
}

bool Wait::Launch(RunWait& run) {
  Expected<std::string> body = service::RunChaosExperimentBody(run.record.request);
  if (!body) {
    Fail(run, body.error().text());
    return false;
  }
  Begin(run);
  std::optional<PostResult> r = SendLaunch(run, *body);
  if (!r) return false;
  if (!*r) {
    Fail(run, "the launch failed: " + r->error().text);
    return false;
  }
  const Reply& reply = **r;
  if (KeyRefused(reply.status)) {
    Fail(run, "the service refused the API key on launch (" + HttpText(reply) + ")");
    SkipTheRest("not launched or not waited for: the service refused the API key");
    return false;
  }
  if (reply.status / 100 != 2) {
    Fail(run, "the launch failed: " + HttpText(reply));
    return false;
  }
  Expected<std::string> notify = ReadLaunchAnswer(reply.body);
  if (!notify) {
    Fail(run, "the launch started no run: " + notify.error().text());
    return false;
  }
  run.record.outcome.notify_id = *notify;
  run.progress.Launched(run.record.request.WorkflowID, *notify);
  return true;
}

std::optional<PostResult> Wait::SendLaunch(RunWait& run, const std::string& body) {
  for (;;) {
    std::optional<PostResult> r = Send(run, body);
    if (!r || !*r || (*r)->status != 429) {
      if (r && *r && (*r)->status / 100 == 2) schedule_.Answered();
      return r;
    }
    // Refused before anything started: sending it again cannot start a second run.
    schedule_.Faulted((*r)->retry_after);
    run.progress.LaunchRefused(Elapsed(), HttpText(**r));
    if (!Pause()) return std::nullopt;
  }
}

bool Wait::Start() {
  for (RunWait& run : runs_) {
    if (run.settled) continue;  // the suite ended while launching
    if (!run.record.followed) {
      // A launch after the first may find the time up: it is not sent.
      if (&run != &runs_.front() && Left() < kTimeForLastRequest) {
        TimeUp(run, std::nullopt);
        continue;
      }
      run.reached = true;
      const bool launched = Launch(run);
      if (stopped()) return false;
      if (!launched) {
        if (FailedFast()) return false;
        continue;
      }
    } else {
      run.reached = true;
      run.progress.Following(run.record.outcome.notify_id);
    }
    APIDetails listed = run.record.request;
    listed.NotifyID = run.record.outcome.notify_id;
    Expected<std::string> body = service::ListWorkflowRunBody(listed);
    if (!body) {
      Fail(run, body.error().text());
      if (FailedFast()) return false;
      continue;
    }
    run.list_body = std::move(*body);
  }
  return Going() > 0;
}

void Wait::ReadPoll(RunWait& run, const PostResult& r, Round& round) {
  if (!r) {
    if (r.error().kind == NoReply::Kind::kBroken)
      return Fail(run, "the poll failed: " + r.error().text);
    round.faults.emplace_back();
    run.last_fault = r.error().text;
    run.progress.PollFailed(Elapsed(), r.error().text);
    return;
  }
  run.answered = true;
  const Reply& reply = *r;
  if (KeyRefused(reply.status)) {
    return Fail(run, "the service refused the API key (" + HttpText(reply) + ")");
  }
  if (reply.status / 100 != 2) {
    if (!TransientStatus(reply.status)) return Fail(run, "the poll failed: " + HttpText(reply));
    round.faults.emplace_back(MayAskToWait(reply.status) ? reply.retry_after : "");
    run.progress.PollFailed(Elapsed(), HttpText(reply));
    return;
  }
  Expected<std::optional<gate::RunState>> state = ReadListAnswer(reply.body);
  if (!state) {
    round.faults.emplace_back();
    run.progress.PollFailed(Elapsed(), state.error().text());
    return;
  }
  round.answered = true;
  if (!*state) {
    run.progress.State(Elapsed(), std::nullopt);
    return;
  }
  run.record.outcome.run = std::move(**state);
  Saw(run, run.record.outcome.run->phase);
  run.progress.State(Elapsed(), run.record.outcome.run->phase);
  if (EndsRun(run.record.outcome.run->phase, run.record.bounds)) Judge(run, std::nullopt);
}

bool Wait::PollRound() {
  std::vector<RunWait*> polled;
  std::vector<Request> requests;
  for (RunWait& run : runs_) {
    if (run.settled) continue;
    Begin(run);  // a followed run's own wait begins at its first poll
    polled.push_back(&run);
    requests.push_back(RequestOf(run, run.list_body));
  }
  std::vector<PostResult> results = transport_.PostAll(requests);
  for (const PostResult& r : results) {
    if (!r && r.error().kind == NoReply::Kind::kStopped) {
      Stop(r.error().signal);
      return false;
    }
  }
  Round round;
  for (size_t i = 0; i < polled.size(); ++i) ReadPoll(*polled[i], results[i], round);
  // A fault of the round grows the backoff once; each Retry-After holds; a good answer to any
  // poll ends the backoff.
  for (size_t i = 0; i < round.faults.size(); ++i) {
    if (i == 0) {
      schedule_.Faulted(round.faults[i]);
    } else {
      schedule_.AlsoFaulted(round.faults[i]);
    }
  }
  if (round.answered) schedule_.Answered();
  if (FailedFast()) return false;
  const size_t going = Going();
  if (going == 0) return false;
  if (!alone()) progress_.Going(going);
  return true;
}

bool Wait::Pause() {
  const NextStep next = schedule_.Next();
  if (next.asked) progress_.AskedToWait(*next.asked);
  if (next.kind != NextStep::Kind::kWait) {
    TimeUp(next);
    return false;
  }
  const nanoseconds wait = next.wait;
  // Live progress redraws its line every second of the wait.
  const nanoseconds step = progress_.live() ? nanoseconds(seconds(1)) : wait;
  for (nanoseconds waited{0}; waited < wait;) {
    nanoseconds chunk = std::min(step, wait - waited);
    if (Error e = env_.sleep(chunk)) {
      if (int signal = env_.StopSignalSoFar()) {
        Stop(signal);
      } else {
        for (RunWait& run : runs_) {
          if (!run.settled) Fail(run, "the wait failed: " + e.text());
        }
      }
      return false;
    }
    waited += chunk;
    progress_.Tick(Elapsed());
  }
  return true;
}

void Wait::TimeUp(const NextStep& step) {
  std::optional<seconds> asked;
  if (step.kind == NextStep::Kind::kAskedPastDeadline) asked = step.asked;
  for (RunWait& run : runs_) {
    if (!run.settled) TimeUp(run, asked);
  }
}

void Wait::TimeUp(RunWait& run, std::optional<seconds> asked) {
  const std::string timeout = FormatSeconds(settings_.timeout);
  const std::string past =
      asked ? "asked to wait " + FormatSeconds(*asked) + ", past the timeout of " + timeout : "";
  if (!run.reached) {
    Fail(run, "the timeout of " + timeout + " ended before the run was launched");
  } else if (run.record.outcome.notify_id.empty()) {  // still launching
    Fail(run, asked ? "the service refused the launch (HTTP 429) and " + past
                    : "the service refused the launch (HTTP 429) until the timeout of " + timeout +
                          " ended");
  } else if (run.record.outcome.run) {
    Judge(run, settings_.timeout, asked);
  } else if (!run.answered && !run.last_fault.empty()) {
    // No poll got through: that the service never listed the run would say what is not known.
    Fail(run, "no poll of run " + run.record.outcome.notify_id + " reached the service within the "
              "timeout of " + timeout + "; the last failed: " + run.last_fault);
  } else if (asked) {
    Fail(run, "the service never listed run " + run.record.outcome.notify_id + " and " + past);
  } else {
    Fail(run, "the service never listed run " + run.record.outcome.notify_id +
                  " within the timeout of " + timeout);
  }
}

void Wait::Run() {
  if (Start()) {
    while (PollRound() && Pause()) {
    }
  }
  suite_.elapsed = Elapsed();
  if (stopped()) return;
  for (RunWait& run : runs_) {
    if (run.record.outcome.status == Status::kSkipped)
      run.progress.Skipped(run.record.outcome.error);
  }
  if (alone()) return;
  std::string verdicts;
  for (const RunWait& run : runs_) verdicts += run.progress.verdict();
  progress_.SuiteEnded(verdicts, StatusesOf(suite_));
}

}  // namespace

void FollowAll(const FollowSettings& settings, SuiteReport& suite, const Env& env,
               Transport& transport, Progress& progress, const RandomSource& random) {
  Wait(settings, suite, env, transport, progress, random).Run();
}

}  // namespace qel::gate
