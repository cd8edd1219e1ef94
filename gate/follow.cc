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

std::string SecondsText(seconds s) { return std::to_string(s.count()) + " s"; }

class Wait {
 public:
  Wait(const FollowSettings& settings, const Env& env, Transport& transport, Progress& progress,
       const RandomSource& random)
      : settings_(settings),
        env_(env),
        transport_(transport),
        progress_(progress),
        start_(env.clock.Now()),
        deadline_(start_ + settings.timeout),
        schedule_({.delay = settings.delay, .jitter_percent = settings.jitter_percent}, deadline_,
                  env.clock, random) {
    outcome_.started = env.clock.WallNow();
  }

  Outcome Run();

 private:
  nanoseconds Elapsed() { return env_.clock.Now() - start_; }
  nanoseconds Left() { return deadline_ - env_.clock.Now(); }

  // Sends `body`, or sets the outcome's stop and gives nothing.
  std::optional<PostResult> Send(const std::string& body);
  // Sends the launch, and again after each answer HTTP 429 once the schedule's wait is over;
  // nothing when the outcome is settled.
  std::optional<PostResult> SendLaunch(const std::string& body);
  // Launches the run; false when the outcome is settled.
  bool Launch();
  // Polls once; true when the outcome is settled.
  bool Poll(const std::string& body);
  // Waits before the next request; false when the outcome is settled (stopped, or time is up).
  bool Pause();
  // Settles the outcome when the schedule allows no further request.
  void TimeUp(const NextStep& step);
  // Tells the schedule of a transient fault with an HTTP answer.
  void Faulted(const Reply& reply) {
    schedule_.Faulted(MayAskToWait(reply.status) ? std::string_view(reply.retry_after) : "");
  }

  Outcome& Finish(Outcome::Status status) {
    outcome_.status = status;
    outcome_.elapsed = Elapsed();
    return outcome_;
  }
  Outcome& Stop(int signal) {
    outcome_.stop_signal = signal;
    return Finish(Outcome::Status::kError);
  }
  Outcome& Fail(std::string error) {
    outcome_.error = std::move(error);
    progress_.Failed(outcome_.error);
    return Finish(Outcome::Status::kError);
  }
  void Judge(std::optional<seconds> timed_out_after, std::optional<seconds> asked = std::nullopt) {
    outcome_.verdict = gate::Judge(*outcome_.run, settings_.bounds, timed_out_after, asked);
    Finish(outcome_.verdict->passed ? Outcome::Status::kPassed : Outcome::Status::kFailed);
    progress_.Judged(outcome_.notify_id, outcome_.run->phase, *outcome_.verdict);
  }

  const FollowSettings& settings_;
  const Env& env_;
  Transport& transport_;
  Progress& progress_;
  const Clock::time_point start_, deadline_;
  Schedule schedule_;
  Outcome outcome_;
};

std::optional<PostResult> Wait::Send(const std::string& body) {
  milliseconds max_time =
      std::min<milliseconds>(kMaxRequestTime, std::chrono::duration_cast<milliseconds>(Left()));
  PostResult r = transport_.Post({.url = service::EndpointUrl(settings_.request),
                                  .api_key = settings_.request.ApiKey,
                                  .body = body,
                                  .max_time = std::max(max_time, milliseconds(1))});
  if (!r && r.error().kind == NoReply::Kind::kStopped) {
    Stop(r.error().signal);
    return std::nullopt;
  }
  return r;
}

bool Wait::Launch() {
  Expected<std::string> body = service::RunChaosExperimentBody(settings_.request);
  if (!body) {
    Fail(body.error().text());
    return false;
  }
  std::optional<PostResult> r = SendLaunch(*body);
  if (!r) return false;
  if (!*r) {
    Fail("the launch failed: " + r->error().text);
    return false;
  }
  const Reply& reply = **r;
  if (KeyRefused(reply.status)) {
    Fail("the service refused the API key on launch (" + HttpText(reply) + ")");
    return false;
  }
  if (reply.status / 100 != 2) {
    Fail("the launch failed: " + HttpText(reply));
    return false;
  }
  Expected<std::string> notify = ReadLaunchAnswer(reply.body);
  if (!notify) {
    Fail("the launch started no run: " + notify.error().text());
    return false;
  }
  outcome_.notify_id = *notify;
  progress_.Launched(settings_.request.WorkflowID, *notify);
  return true;
}

bool Wait::Poll(const std::string& body) {
  std::optional<PostResult> r = Send(body);
  if (!r) return true;
  if (!*r) {
    if (r->error().kind == NoReply::Kind::kBroken) {
      Fail("the poll failed: " + r->error().text);
      return true;
    }
    schedule_.Faulted();
    progress_.PollFailed(Elapsed(), r->error().text);
    return false;
  }
  const Reply& reply = **r;
  if (KeyRefused(reply.status)) {
    Fail("the service refused the API key (" + HttpText(reply) + ")");
    return true;
  }
  if (reply.status / 100 != 2) {
    if (!TransientStatus(reply.status)) {
      Fail("the poll failed: " + HttpText(reply));
      return true;
    }
    Faulted(reply);
    progress_.PollFailed(Elapsed(), HttpText(reply));
    return false;
  }
  Expected<std::optional<gate::RunState>> run = ReadListAnswer(reply.body);
  if (!run) {
    schedule_.Faulted();
    progress_.PollFailed(Elapsed(), run.error().text());
    return false;
  }
  schedule_.Answered();
  if (!*run) {
    progress_.State(Elapsed(), std::nullopt);
    return false;
  }
  outcome_.run = std::move(**run);
  progress_.State(Elapsed(), outcome_.run->phase);
  if (!EndsRun(outcome_.run->phase, settings_.bounds)) return false;
  Judge(std::nullopt);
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
        Fail("the wait failed: " + e.text());
      }
      return false;
    }
    waited += chunk;
    progress_.Tick(Elapsed());
  }
  return true;
}

std::optional<PostResult> Wait::SendLaunch(const std::string& body) {
  for (;;) {
    std::optional<PostResult> r = Send(body);
    if (!r || !*r || (*r)->status != 429) {
      if (r && *r && (*r)->status / 100 == 2) schedule_.Answered();
      return r;
    }
    // Refused before anything started: sending it again cannot start a second run.
    schedule_.Faulted((*r)->retry_after);
    progress_.LaunchRefused(Elapsed(), HttpText(**r));
    if (!Pause()) return std::nullopt;
  }
}

void Wait::TimeUp(const NextStep& step) {
  std::optional<seconds> asked;
  if (step.kind == NextStep::Kind::kAskedPastDeadline) asked = step.asked;
  const std::string timeout = SecondsText(settings_.timeout);
  const std::string past =
      asked ? "asked to wait " + SecondsText(*asked) + ", past the timeout of " + timeout : "";
  if (outcome_.notify_id.empty()) {  // still launching
    Fail(asked ? "the service refused the launch (HTTP 429) and " + past
               : "the service refused the launch (HTTP 429) until the timeout of " + timeout +
                     " ended");
  } else if (outcome_.run) {
    Judge(settings_.timeout, asked);
  } else if (asked) {
    Fail("the service never listed run " + outcome_.notify_id + " and " + past);
  } else {
    Fail("the service never listed run " + outcome_.notify_id + " within the timeout of " +
         timeout);
  }
}

Outcome Wait::Run() {
  outcome_.notify_id = settings_.request.NotifyID;
  if (outcome_.notify_id.empty()) {
    if (!Launch()) return outcome_;
  } else {
    progress_.Following(outcome_.notify_id);
  }
  APIDetails listed = settings_.request;
  listed.NotifyID = outcome_.notify_id;
  Expected<std::string> body = service::ListWorkflowRunBody(listed);
  if (!body) return Fail(body.error().text());
  while (!Poll(*body) && Pause()) {
  }
  return outcome_;
}

}  // namespace

Outcome Follow(const FollowSettings& settings, const Env& env, Transport& transport,
               Progress& progress, const RandomSource& random) {
  return Wait(settings, env, transport, progress, random).Run();
}

}  // namespace qel::gate
