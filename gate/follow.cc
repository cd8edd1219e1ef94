#include "gate/follow.h"

#include <algorithm>

#include "gate/format.h"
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

// "HTTP 500" and the start of the body's first line, for a message.
std::string HttpText(const Reply& reply) {
  std::string_view body = reply.body;
  body = body.substr(0, body.find('\n'));
  std::string text = "HTTP " + std::to_string(reply.status);
  if (!body.empty()) text += ": " + text::OneLine(body, GateLine(kExcerptBytes));
  return text;
}

bool KeyRefused(int status) { return status == 401 || status == 403; }

bool TransientStatus(int status) { return status >= 500 || status == 408 || status == 429; }

// The statuses whose Retry-After header the wait honours.
bool MayAskToWait(int status) { return status == 429 || status == 503; }

// One run of the wait, launched or followed.
struct RunWait {
  RunWait(APIDetails request, Progress& progress, std::string tag)
      : request(std::move(request)), progress(progress, std::move(tag)) {}
  APIDetails request;
  RunProgress progress;
  std::string list_body{};  // the poll's body, once the run is known
  Outcome outcome{};
  bool reached = false;  // its launch was sent, or its polls may be
  bool settled = false;
};

// What one round of polls met, for the schedule.
struct Round {
  bool answered = false;              // a poll got an answer that was no transient fault
  std::vector<std::string> faults{};  // a Retry-After (or empty) for each transient fault
};

class Suite {
 public:
  Suite(const FollowSettings& settings, const std::vector<APIDetails>& runs,
        const std::vector<std::string>& tags, const Env& env, Transport& transport,
        Progress& progress, const RandomSource& random)
      : settings_(settings),
        env_(env),
        transport_(transport),
        progress_(progress),
        start_(env.clock.Now()),
        deadline_(start_ + settings.timeout),
        schedule_({.delay = settings.delay, .jitter_percent = settings.jitter_percent}, deadline_,
                  env.clock, random) {
    result_.started = env.clock.WallNow();
    runs_.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      std::string tag = runs.size() > 1 && i < tags.size() ? tags[i] : "";
      runs_.emplace_back(runs[i], progress, std::move(tag));
      runs_.back().outcome.started = result_.started;
      runs_.back().outcome.notify_id = runs[i].NotifyID;
    }
  }

  SuiteOutcome Run();

 private:
  nanoseconds Elapsed() { return env_.clock.Now() - start_; }
  nanoseconds Left() { return deadline_ - env_.clock.Now(); }
  bool alone() const { return runs_.size() == 1; }
  bool stopped() const { return result_.stop_signal != 0; }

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
  void Finish(RunWait& run, Outcome::Status status) {
    run.outcome.status = status;
    run.outcome.elapsed = Elapsed();
    run.settled = true;
  }
  void Stop(int signal) {
    result_.stop_signal = signal;
    for (RunWait& run : runs_) {
      run.outcome.stop_signal = signal;
      if (!run.settled) Finish(run, Outcome::Status::kError);
    }
  }
  void Fail(RunWait& run, std::string error) {
    run.outcome.error = std::move(error);
    Finish(run, Outcome::Status::kError);
    run.progress.Failed(run.outcome.elapsed, run.outcome.error);
  }
  void Judge(RunWait& run, std::optional<seconds> timed_out_after,
             std::optional<seconds> asked = std::nullopt) {
    Outcome& o = run.outcome;
    o.verdict = gate::Judge(*o.run, settings_.bounds, timed_out_after, asked);
    Finish(run, o.verdict->passed ? Outcome::Status::kPassed : Outcome::Status::kFailed);
    run.progress.Judged(o.elapsed, o.notify_id, o.run->phase, *o.verdict);
  }
  // Stops waiting for every run still going, for `why`.
  void SkipTheRest(const std::string& why) {
    for (RunWait& run : runs_) {
      if (run.settled) continue;
      run.outcome.error = why;
      Finish(run, Outcome::Status::kSkipped);
    }
  }
  // With --fail-fast, once a run failed or could not be judged: true when the suite has ended.
  bool FailedFast() {
    if (!settings_.fail_fast || alone()) return false;
    for (const RunWait& run : runs_) {
      if (run.settled && run.outcome.status != Outcome::Status::kPassed &&
          run.outcome.status != Outcome::Status::kSkipped) {
        SkipTheRest(
            "not waited for: run " + OneLine(RunName(run)) + " " +
            (run.outcome.status == Outcome::Status::kFailed ? "failed" : "could not be judged") +
            " (--fail-fast)");
        return true;
      }
    }
    return false;
  }
  static std::string RunName(const RunWait& run) {
    return run.request.NotifyID.empty() ? run.request.WorkflowID : run.request.NotifyID;
  }

  const FollowSettings& settings_;
  const Env& env_;
  Transport& transport_;
  Progress& progress_;
  const Clock::time_point start_, deadline_;
  Schedule schedule_;
  std::vector<RunWait> runs_;
  SuiteOutcome result_;
};

Request Suite::RequestOf(const RunWait& run, const std::string& body) {
  milliseconds max_time =
      std::min<milliseconds>(kMaxRequestTime, std::chrono::duration_cast<milliseconds>(Left()));
  return {.url = service::EndpointUrl(run.request),
          .api_key = run.request.ApiKey,
          .body = body,
          .max_time = std::max(max_time, milliseconds(1))};
}

std::optional<PostResult> Suite::Send(RunWait& run, const std::string& body) {
  PostResult r = transport_.Post(RequestOf(run, body));
  if (!r && r.error().kind == NoReply::Kind::kStopped) {
    Stop(r.error().signal);
    return std::nullopt;
  }
  return r;
}

bool Suite::Launch(RunWait& run) {
  Expected<std::string> body = service::RunChaosExperimentBody(run.request);
  if (!body) {
    Fail(run, body.error().text());
    return false;
  }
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
  run.outcome.notify_id = *notify;
  run.progress.Launched(run.request.WorkflowID, *notify);
  return true;
}

std::optional<PostResult> Suite::SendLaunch(RunWait& run, const std::string& body) {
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

bool Suite::Start() {
  for (RunWait& run : runs_) {
    if (run.settled) continue;  // the suite ended while launching
    if (run.outcome.notify_id.empty()) {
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
      run.progress.Following(run.outcome.notify_id);
    }
    APIDetails listed = run.request;
    listed.NotifyID = run.outcome.notify_id;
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

void Suite::ReadPoll(RunWait& run, const PostResult& r, Round& round) {
  if (!r) {
    if (r.error().kind == NoReply::Kind::kBroken)
      return Fail(run, "the poll failed: " + r.error().text);
    round.faults.emplace_back();
    run.progress.PollFailed(Elapsed(), r.error().text);
    return;
  }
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
  run.outcome.run = std::move(**state);
  run.progress.State(Elapsed(), run.outcome.run->phase);
  if (EndsRun(run.outcome.run->phase, settings_.bounds)) Judge(run, std::nullopt);
}

bool Suite::PollRound() {
  std::vector<RunWait*> polled;
  std::vector<Request> requests;
  for (RunWait& run : runs_) {
    if (run.settled) continue;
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

bool Suite::Pause() {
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

void Suite::TimeUp(const NextStep& step) {
  std::optional<seconds> asked;
  if (step.kind == NextStep::Kind::kAskedPastDeadline) asked = step.asked;
  for (RunWait& run : runs_) {
    if (!run.settled) TimeUp(run, asked);
  }
}

void Suite::TimeUp(RunWait& run, std::optional<seconds> asked) {
  const std::string timeout = FormatSeconds(settings_.timeout);
  const std::string past =
      asked ? "asked to wait " + FormatSeconds(*asked) + ", past the timeout of " + timeout : "";
  if (!run.reached) {
    Fail(run, "the timeout of " + timeout + " ended before the run was launched");
  } else if (run.outcome.notify_id.empty()) {  // still launching
    Fail(run, asked ? "the service refused the launch (HTTP 429) and " + past
                    : "the service refused the launch (HTTP 429) until the timeout of " + timeout +
                          " ended");
  } else if (run.outcome.run) {
    Judge(run, settings_.timeout, asked);
  } else if (asked) {
    Fail(run, "the service never listed run " + run.outcome.notify_id + " and " + past);
  } else {
    Fail(run, "the service never listed run " + run.outcome.notify_id + " within the timeout of " +
                  timeout);
  }
}

SuiteOutcome Suite::Run() {
  if (Start()) {
    while (PollRound() && Pause()) {
    }
  }
  result_.elapsed = Elapsed();
  for (RunWait& run : runs_) {
    if (!stopped() && run.outcome.status == Outcome::Status::kSkipped) {
      run.progress.Skipped(run.outcome.error);
    }
    result_.runs.push_back(std::move(run.outcome));
  }
  if (!alone() && !stopped()) {
    std::string verdicts;
    std::vector<Outcome::Status> statuses;
    for (const RunWait& run : runs_) verdicts += run.progress.verdict();
    for (const Outcome& o : result_.runs) statuses.push_back(o.status);
    progress_.EndSuite(verdicts + "qel-gate: " + VerdictWord(SuiteStatus(statuses)) + ": " +
                       RunCounts(statuses) + "\n");
  }
  return result_;
}

}  // namespace

Outcome::Status SuiteStatus(const std::vector<Outcome::Status>& runs) {
  if (std::ranges::find(runs, Outcome::Status::kFailed) != runs.end()) {
    return Outcome::Status::kFailed;
  }
  if (runs.empty() || std::ranges::find(runs, Outcome::Status::kError) != runs.end()) {
    return Outcome::Status::kError;
  }
  return Outcome::Status::kPassed;
}

std::string_view StatusWord(Outcome::Status status) {
  switch (status) {
    case Outcome::Status::kPassed:
      return "passed";
    case Outcome::Status::kFailed:
      return "failed";
    case Outcome::Status::kError:
      return "error";
    case Outcome::Status::kSkipped:
      return "skipped";
  }
  return "error";
}

std::string VerdictWord(Outcome::Status status) {
  std::string word(StatusWord(status));
  for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
  return word;
}

std::string RunCounts(const std::vector<Outcome::Status>& runs) {
  using Status = Outcome::Status;
  std::string text = std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs");
  std::string_view sep = ": ";
  for (const Status status : {Status::kPassed, Status::kFailed, Status::kError, Status::kSkipped}) {
    const auto n = static_cast<std::size_t>(std::ranges::count(runs, status));
    if (n == 0) continue;
    text += std::string(sep) + std::to_string(n) + " " + std::string(StatusWord(status));
    if (status == Status::kError && n > 1) text += "s";
    sep = ", ";
  }
  return text;
}

Outcome Follow(const FollowSettings& settings, const Env& env, Transport& transport,
               Progress& progress, const RandomSource& random) {
  SuiteOutcome suite =
      Suite(settings, {settings.request}, {}, env, transport, progress, random).Run();
  return std::move(suite.runs.front());
}

SuiteOutcome FollowAll(const FollowSettings& settings, const std::vector<std::string>& tags,
                       const Env& env, Transport& transport, Progress& progress,
                       const RandomSource& random) {
  return Suite(settings, settings.runs, tags, env, transport, progress, random).Run();
}

}  // namespace qel::gate
