#include "gate/command.h"

#include "cli/completion-scripts.h"
#include "cli/help.h"
#include "cli/execute.h"
#include "gate/follow.h"
#include "gate/progress.h"
#include "gate/report/reports.h"

namespace qel::gate {
namespace {

constexpr char kLongText[] =
    R"(Gates a CI pipeline on a chaos experiment run: launches a run of a workflow (or follows the
run --notify-id names), polls it until it ends, judges it, and writes reports.

The wait ends at the first phase that ends a run (Completed, Completed_With_Probe_Failure,
Stopped, Error, Timeout, Failed, Terminated, or one of --expect-phase), or when --timeout ends.
The run passes when its phase is one of --expect-phase, every chaos step's probe success
percentage is at least --min-probe, and its resiliency score at least --min-score; without
bounds the phase alone decides.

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

The request values are those of qel-cli: from the flags, or from the --config file's first
entry (its api, fileName and output keys are ignored); a flag given on the command line wins
over the file. The API key comes from --api-key, else from apiKey in the --config file, else
from the environment variable QEL_API_KEY. curl must be found through PATH; it gets the key on
its standard input, never among its arguments.

Exit status:
  0  the run passed
  1  the run failed: its phase is not expected, a probe or the score is below its bound, a
     step has no percentage under --min-probe, or it was still going when --timeout ended
     (or when the service asked to wait past it)
  2  qel-gate could not judge the run: bad usage or configuration, curl missing, a refused
     API key, a launch that failed, named no run or was refused (HTTP 429) until --timeout
     ended, a run never listed before --timeout ended, or a report that could not be written
  128+N  stopped by signal N (SIGINT, SIGTERM or SIGHUP); no report is written)";

using ScriptFunction = std::string (*)(std::string_view, bool);

struct Shell {
  const char* name;
  ScriptFunction script;
  const char* how_to_load;
};

constexpr Shell kShells[] = {
    {"bash", cli::BashCompletionScript, "source <(qel-gate completion bash)"},
    {"fish", cli::FishCompletionScript, "qel-gate completion fish | source"},
    {"zsh", cli::ZshCompletionScript, "source <(qel-gate completion zsh)"},
};

void AddCompletionCommand(cli::Command& root) {
  // With a handler of its own, a word naming no shell is an error rather than a call for help.
  cli::Command& completion = root.AddCommand({
      .use = "completion",
      .short_text = "Generate the autocompletion script for the specified shell",
      .args = cli::Args::kNone,
      .flags_in_use_line = false,
      .handler =
          [](const cli::Call& call) {
            call.io.out.Write(cli::HelpText(call.command, /*with_help_flag=*/true));
            return 0;
          },
  });
  for (const Shell& shell : kShells) {
    ScriptFunction script = shell.script;
    completion
        .AddCommand({
            .use = shell.name,
            .short_text = std::string("Generate the autocompletion script for ") + shell.name,
            .long_text = std::string("Generate the autocompletion script for the ") + shell.name +
                         " shell. To load it in the current shell session:\n\n\t" +
                         shell.how_to_load + "\n",
            .args = cli::Args::kNone,
            .flags_in_use_line = false,
            .handler =
                [&root, script](const cli::Call& call) {
                  call.io.out.Write(script(root.name(), !call.flags.Bool("no-descriptions")));
                  return 0;
                },
        })
        .AddFlag(
            cli::BoolFlag{.name = "no-descriptions", .usage = "disable completion descriptions"});
  }
}

// The report of a run that could not even start waiting.
Report ErrorReport(const cli::FlagValues& flags, std::string error, GateEnv& env) {
  Report report{.workflow_id = flags.Text("workflow-id"), .following = flags.Changed("notify-id")};
  report.outcome.notify_id = flags.Text("notify-id");
  report.outcome.error = std::move(error);
  report.outcome.started = env.clock.WallNow();
  return report;
}

// The random source for the wait's jitter: none is needed without jitter.
Expected<RandomSource> JitterSource(const FollowSettings& settings, const GateEnv& env) {
  if (settings.jitter_percent == 0) return RandomSource();
  const std::string without = " (--jitter 0 waits without one)";
  if (!env.random) return Fail(Error(env.random.error().text() + without));
  if (!*env.random) return Fail(Error("no source of random numbers" + without));
  return *env.random;
}

int Gate(const cli::Call& call, GateEnv& env) {
  Progress progress(call.io.err, env.live);
  const ReportPaths paths = ReadReportPaths(call.flags, env.getenv);
  auto cannot_judge = [&](Report report) {
    progress.Failed(report.outcome.error);
    if (Error e = WriteReports(paths, report)) progress.Failed(e.text());
    return kCannotJudge;
  };

  Expected<FollowSettings> settings =
      ReadFollowSettings(call.flags, call.command.flags(), env.getenv);
  if (!settings) return cannot_judge(ErrorReport(call.flags, settings.error().text(), env));
  if (env.transport == nullptr) return cannot_judge(ErrorReport(call.flags, env.no_transport, env));

  Expected<RandomSource> random = JitterSource(*settings, env);
  if (!random) return cannot_judge(ErrorReport(call.flags, random.error().text(), env));

  FollowEnv follow_env{*env.transport, env.clock, env.sleep, env.stopped, progress, *random};
  Report report{.outcome = Follow(*settings, follow_env),
                .workflow_id = settings->request.WorkflowID,
                .following = !settings->request.NotifyID.empty(),
                .bounds = settings->bounds};
  if (report.outcome.stop_signal != 0) return 128 + report.outcome.stop_signal;
  if (Error e = WriteReports(paths, report)) {
    progress.Failed(e.text());
    return kCannotJudge;
  }
  return static_cast<int>(report.outcome.status);
}

}  // namespace

std::unique_ptr<cli::Command> NewRootCommand(GateEnv& env) {
  auto root = std::make_unique<cli::Command>(cli::CommandDecl{
      .use = "qel-gate",
      .short_text = "Gate a CI pipeline on a chaos experiment run",
      .long_text = kLongText,
      .handler = [&env](const cli::Call& call) { return Gate(call, env); },
  });
  DeclareFlags(*root);
  AddCompletionCommand(*root);
  return root;
}

int Run(std::span<const std::string> args, const cli::Io& io, GateEnv& env) {
  std::unique_ptr<cli::Command> root = NewRootCommand(env);
  Expected<int> status = cli::Run(*root, args, io);
  return status ? *status : kCannotJudge;
}

}  // namespace qel::gate
