#include "gate/command.h"

#include "cli/completion-command.h"
#include "cli/execute.h"
#include "gate/ci-output.h"
#include "gate/curl-transport.h"
#include "gate/follow.h"
#include "gate/options.h"
#include "gate/progress.h"
#include "pkg/process/process.h"

namespace qel::gate {
namespace {

constexpr char kLongText[] =
    R"(Gates a CI pipeline on chaos experiment runs: launches a run of a workflow (or follows the
run --notify-id names), polls it until it ends, judges it, and writes reports. Each
--workflow-id and each --notify-id given is a run; several make a suite, judged run by run with
one verdict and one set of reports.

The wait ends at the first phase that ends a run (Completed, Completed_With_Probe_Failure,
Stopped, Error, Timeout, Failed, Terminated, or one of --expect-phase), or when --timeout ends.
The run passes when its phase is one of --expect-phase, every chaos step's probe success
percentage is at least --min-probe, and its resiliency score at least --min-score; without
bounds the phase alone decides. With --min-probe given and no chaos step in the answer of a run
that ended, the run fails: a bound that checked nothing does not pass.

Polls that meet a transient fault (no answer, HTTP 5xx, 408 or 429) are told on standard error
and tried again after --delay, then after twice, four times ... as long, up to 60 s (or --delay
when longer); a good answer brings the wait back to --delay. After HTTP 429 or 503 with a
Retry-After header, no request is sent before that wait is over; when it reaches past --timeout,
nothing more is sent and the wait ends at once as when --timeout ends. Each wait is spread at
random over --jitter percent of it either way (a Retry-After wait only lengthened), so that
pipelines started together do not poll in step.

A launch answered HTTP 429 was refused before anything started, so it is sent again after that
wait, within --timeout. Any other launch fault ends the wait: a launch is not idempotent, so one
that may have started a run is never sent twice.

A suite launches its runs first, one after another, those of --workflow-id in the order given;
a launch that fails makes that run an error and the others go on, but a refused API key ends the
suite at once. Then each round polls every run still going, at most 8 at once, and the suite
waits once before the next: a fault or a Retry-After on any request holds back the whole next
round. --timeout covers the whole suite, and each run is judged when it ends. With --fail-fast,
once a run has failed or could not be judged, the others are not waited for: they are reported
as skipped, and go on at the service (a launch not yet sent is not sent).

Every report file a flag names (--junit, --json, --summary, --dotenv) is checked before anything
is sent: a missing or unwritable folder, or a path that is a folder, ends qel-gate at once with
status 2. The Markdown summary is appended to $GITHUB_STEP_SUMMARY when --summary is not given.

In a CI (--ci; auto means github when GITHUB_ACTIONS=true, else gitlab when GITLAB_CI=true, else
plain) the progress lines sit in a collapsed group or section of the job log whose first line
names qel-gate's version, and the verdict follows it. On GitHub Actions each reason of a failed
run (at most 9 in all, each naming its run in a suite, then how many are left out) or the error
becomes an error annotation, a pass a notice, and the step outputs notify-id, workflow-id,
phase, resiliency-score, passed, status, junit-report, json-report and summary-report are
appended to $GITHUB_OUTPUT. Text from the service that a runner could take for a command shows
U+FFFD in its place: the second ':' of a leading "::", and on GitHub Actions the '[' of
"##[". --dotenv writes QEL_NOTIFY_ID, QEL_WORKFLOW_ID, QEL_PHASE, QEL_RESILIENCY_SCORE,
QEL_PASSED and QEL_STATUS for a later job (GitLab's artifacts:reports:dotenv), in any mode. For
a suite, the outputs and variables that name one run are empty, passed and status are the
suite's, and runs, failed-runs and notify-ids (QEL_RUNS, QEL_FAILED_RUNS, QEL_NOTIFY_IDS) list
the runs' workflows (or notify ids when followed), those that failed or could not be judged, and
the runs' notify ids, separated by spaces.

The request values are those of qel-cli: from the flags, or from the --config file's first
entry (its api, fileName and output keys are ignored); a flag given on the command line wins
over the file. The API key comes from --api-key, else from apiKey in the --config file, else
from the environment variable QEL_API_KEY. curl must be found through PATH; it gets the key on
its standard input, never among its arguments.

Exit status (for a suite: 1 when any run failed, else 2 when any could not be judged, else 0):
  0  the run passed
  1  the run failed: its phase is not expected, a probe or the score is below its bound, a
     step has no percentage under --min-probe (or no chaos step is there), or it was still
     going when --timeout ended (or when the service asked to wait past it)
  2  qel-gate could not judge the run: bad usage or configuration, curl missing, a refused
     API key, a launch that failed, named no run or was refused (HTTP 429) until --timeout
     ended, a run never listed before --timeout ended, or a report (or a step output) that
     could not be written
  128+N  stopped by signal N (SIGINT, SIGTERM or SIGHUP); no report is written)";

// With a handler of its own, a word naming no shell is an error rather than a call for help.
cli::CompletionDecl Completion() {
  auto load = [](const char* line) {
    return std::string(" To load it in the current shell session:\n\n\t") + line + "\n";
  };
  return {.shells = {{cli::Shell::kBash, load("source <(%s completion bash)")},
                     {cli::Shell::kFish, load("%s completion fish | source")},
                     {cli::Shell::kZsh, load("source <(%s completion zsh)")}},
          .prints_own_help = true};
}

// The report of a run that could not even start waiting.
Report ErrorReport(const cli::FlagValues& flags, std::string error, const Env& env) {
  Report report{.workflow_id = flags.Text("workflow-id"), .following = flags.Changed("notify-id")};
  report.outcome.notify_id = flags.Text("notify-id");
  report.outcome.error = std::move(error);
  report.outcome.started = env.clock.WallNow();
  return report;
}

// The transport `setup` names, or curl's, made in `curl` on env.spawner; or why there is none.
Expected<Transport*> ReachService(const Env& env, const Setup& setup,
                                  std::optional<CurlTransport>& curl) {
  if (setup.transport != nullptr) return setup.transport;
  Expected<std::string> path = process::FindProgram("curl", env.getenv("PATH").value_or(""));
  if (!path) return Fail(Error("curl is needed to reach the service: " + path.error().text()));
  return &curl.emplace(env.spawner, *path);
}

// The random source for the wait's jitter: none is needed without jitter.
Expected<RandomSource> JitterSource(const FollowSettings& settings, const Setup& setup) {
  if (settings.jitter_percent == 0) return RandomSource();
  const std::string without = " (--jitter 0 waits without one)";
  if (!setup.random) return Fail(Error(setup.random.error().text() + without));
  if (!*setup.random) return Fail(Error("no source of random numbers" + without));
  return *setup.random;
}

int Gate(const cli::Call& call, const Env& env, const Setup& setup) {
  if (call.flags.Bool("version")) {
    call.io.out.Write(VersionLine());
    return kPassed;
  }
  CiOutput output(call.flags.Text("ci"), call.io.err, env.clock, env.getenv, setup.live);
  Progress& progress = output.progress();
  ReportPaths paths = ReadReportPaths(call.flags, env.getenv);
  paths.dotenv = call.flags.Text("dotenv");
  auto cannot_judge = [&](Report report) {
    progress.Failed(report.outcome.error);
    return output.Finish(report, paths);
  };

  // A report no file can take stops the gate before it sends anything: only the CI's own step
  // summary is written then.
  if (Error e = CheckReportPaths(paths)) {
    progress.Failed(e.text());
    return output.Finish(ErrorReport(call.flags, e.text(), env),
                         ReportPaths{.step_summary = paths.step_summary});
  }
  if (Error e = output.mode_error()) return cannot_judge(ErrorReport(call.flags, e.text(), env));
  Expected<FollowSettings> settings =
      ReadFollowSettings(call.flags, call.command.flags(), env.getenv);
  if (!settings) return cannot_judge(ErrorReport(call.flags, settings.error().text(), env));
  std::optional<CurlTransport> curl;
  Expected<Transport*> transport = ReachService(env, setup, curl);
  if (!transport) return cannot_judge(ErrorReport(call.flags, transport.error().text(), env));

  Expected<RandomSource> random = JitterSource(*settings, setup);
  if (!random) return cannot_judge(ErrorReport(call.flags, random.error().text(), env));

  // The reports' runs, known before the wait but for its outcome.
  SuiteReport suite;
  for (const APIDetails& run : settings->runs) {
    Report report{.workflow_id = run.WorkflowID,
                  .following = !run.NotifyID.empty(),
                  .bounds = settings->bounds};
    report.outcome.notify_id = run.NotifyID;
    suite.runs.push_back(std::move(report));
  }
  if (suite.runs.size() == 1) {
    const Report& only = suite.runs.front();
    output.Begin(only.following, only.following ? only.outcome.notify_id : only.workflow_id);
  } else {
    output.BeginSuite(suite.runs.size());
  }
  SuiteOutcome outcome = FollowAll(*settings, RunNames(suite), env, **transport, progress, *random);
  if (outcome.stop_signal != 0) return 128 + outcome.stop_signal;
  suite.started = outcome.started;
  suite.elapsed = outcome.elapsed;
  for (size_t i = 0; i < suite.runs.size(); ++i) suite.runs[i].outcome = std::move(outcome.runs[i]);
  return output.Finish(suite, paths);
}

}  // namespace

std::unique_ptr<cli::Command> NewRootCommand(const Env& env, const Setup& setup) {
  auto root = std::make_unique<cli::Command>(cli::CommandDecl{
      .use = "qel-gate",
      .short_text = "Gate a CI pipeline on a chaos experiment run",
      .long_text = kLongText,
      .handler = [&env, &setup](const cli::Call& call) { return Gate(call, env, setup); },
  });
  DeclareFlags(*root);
  DeclareCiFlags(*root);
  cli::AddCompletionCommand(*root, Completion());
  return root;
}

int Run(std::span<const std::string> args, const Env& env, const Setup& setup) {
  std::unique_ptr<cli::Command> root = NewRootCommand(env, setup);
  Expected<int> status = cli::Run(*root, args, cli::Io{env.out, env.err});
  return status ? *status : kCannotJudge;
}

}  // namespace qel::gate
