#include "gate/command.h"

#include "cli/completion-scripts.h"
#include "cli/help.h"
#include "cli/execute.h"
#include "gate/ci-output.h"
#include "gate/follow.h"
#include "gate/progress.h"

namespace qel::gate {
namespace {

constexpr char kLongText[] =
    R"(Gates a CI pipeline on a chaos experiment run: launches a run of a workflow (or follows the
run --notify-id names), polls it until it ends, judges it, and writes reports.

The wait ends at the first phase that ends a run (Completed, Completed_With_Probe_Failure,
Stopped, Error, Timeout, Failed, Terminated, or one of --expect-phase), or when --timeout ends.
The run passes when its phase is one of --expect-phase, every chaos step's probe success
percentage is at least --min-probe, and its resiliency score at least --min-score; without
bounds the phase alone decides. With --min-probe given and no chaos step in the answer of a run
that ended, the run fails: a bound that checked nothing does not pass. Polls that meet a
transient fault (no answer, HTTP 5xx) are told on standard error and tried again; a launch is
never sent twice.

Every report file a flag names (--junit, --json, --summary, --dotenv) is checked before anything
is sent: a missing or unwritable folder, or a path that is a folder, ends qel-gate at once with
status 2. The Markdown summary is appended to $GITHUB_STEP_SUMMARY when --summary is not given.

In a CI (--ci; auto means github when GITHUB_ACTIONS=true, else gitlab when GITLAB_CI=true,
else plain) the progress lines sit in a collapsed group or section of the job log whose first
line names qel-gate's version, and the verdict follows it. On GitHub Actions each reason of a
failed run (at most 9, then how many are left out) or the error becomes an error annotation, a
pass a notice, and the step outputs notify-id, workflow-id, phase, resiliency-score, passed,
status, junit-report, json-report and summary-report are appended to $GITHUB_OUTPUT. Text from
the service that a runner could take for a command shows U+FFFD in its place: the second ':' of
a leading "::", and on GitHub Actions the '[' of "##[". --dotenv writes QEL_NOTIFY_ID,
QEL_WORKFLOW_ID, QEL_PHASE, QEL_RESILIENCY_SCORE, QEL_PASSED and QEL_STATUS for a later job
(GitLab's artifacts:reports:dotenv), in any mode.

The request values are those of qel-cli: from the flags, or from the --config file's first
entry (its api, fileName and output keys are ignored); a flag given on the command line wins
over the file. The API key comes from --api-key, else from apiKey in the --config file, else
from the environment variable QEL_API_KEY. curl must be found through PATH; it gets the key on
its standard input, never among its arguments.

Exit status:
  0  the run passed
  1  the run failed: its phase is not expected, a probe or the score is below its bound, a
     step has no percentage under --min-probe (or no chaos step is there), or it was still
     going when --timeout ended
  2  qel-gate could not judge the run: bad usage or configuration, curl missing, a refused
     API key, a launch that failed or named no run, a run never listed before --timeout
     ended, or a report (or a step output) that could not be written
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

int Gate(const cli::Call& call, GateEnv& env) {
  if (call.flags.Bool("version")) {
    call.io.out.Write(VersionLine());
    return kPassed;
  }
  CiOutput output(call.flags.Text("ci"), call.io.err, env.clock, env.getenv, env.live);
  Progress& progress = output.progress();
  const ReportPaths paths = ReadReportPaths(call.flags, env.getenv);
  const std::string dotenv = call.flags.Text("dotenv");
  auto cannot_judge = [&](Report report) {
    progress.Failed(report.outcome.error);
    return output.Finish(report, paths, dotenv);
  };

  // A report no file can take stops the gate before it sends anything: only the CI's own step
  // summary is written then.
  if (Error e = CheckReportPaths(paths, dotenv)) {
    progress.Failed(e.text());
    return output.Finish(ErrorReport(call.flags, e.text(), env),
                         ReportPaths{.step_summary = paths.step_summary}, "");
  }
  if (Error e = output.mode_error()) return cannot_judge(ErrorReport(call.flags, e.text(), env));
  Expected<FollowSettings> settings =
      ReadFollowSettings(call.flags, call.command.flags(), env.getenv);
  if (!settings) return cannot_judge(ErrorReport(call.flags, settings.error().text(), env));
  if (env.transport == nullptr) return cannot_judge(ErrorReport(call.flags, env.no_transport, env));

  const bool following = !settings->request.NotifyID.empty();
  output.Begin(following, following ? settings->request.NotifyID : settings->request.WorkflowID);
  FollowEnv follow_env{*env.transport, env.clock, env.sleep, env.stopped, progress};
  Report report{.outcome = Follow(*settings, follow_env),
                .workflow_id = settings->request.WorkflowID,
                .following = following,
                .bounds = settings->bounds};
  if (report.outcome.stop_signal != 0) return 128 + report.outcome.stop_signal;
  return output.Finish(report, paths, dotenv);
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
  DeclareCiFlags(*root);
  AddCompletionCommand(*root);
  return root;
}

int Run(std::span<const std::string> args, const cli::Io& io, GateEnv& env) {
  std::unique_ptr<cli::Command> root = NewRootCommand(env);
  Expected<int> status = cli::Run(*root, args, io);
  return status ? *status : kCannotJudge;
}

}  // namespace qel::gate
