#include "gate/command.h"

#include "cli/completion-command.h"
#include "cli/execute.h"
#include "gate/ca-bundle.h"
#include "gate/ci-output.h"
#include "gate/curl-transport.h"
#include "gate/follow.h"
#include "gate/history.h"
#include "gate/options.h"
#include "gate/progress.h"
#include "gate/report/reports.h"
#include "pkg/build/build-settings.h"
#include "pkg/process/process.h"
#include "pkg/text/wrap.h"

namespace qel::gate {
namespace {

constexpr char kHelpBefore[] =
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
as skipped, and go on at the service (a launch not yet sent is not sent).)";

constexpr char kHelpHistory[] =
    R"(With --history FILE, a JSON Lines file of earlier runs (created when missing, checked before
anything is sent as a report is), each run judged is recorded in it, one line appended under a
lock, and with --max-drop POINTS it is compared with its baseline: the median of each value over
the last --baseline-runs runs of the same server, account, project and workflow that passed and
did not regress. A run whose resiliency score, or a chaos step's probe success percentage, is
more than POINTS below its baseline fails (--regression fail) or is warned of (--regression
warn). With fewer such runs than --baseline-min there is no baseline yet, and the check is
skipped. --baseline-reset judges the run without a baseline; when it passes, its earlier runs
no longer count. A line of the file that cannot be read is skipped with a warning and kept.)";

constexpr char kHelpAfter[] =
    R"(The request values are those of qel-cli: from the flags, or from the --config file's first
entry (its api, fileName and output keys are ignored); a flag given on the command line wins
over the file. The API key comes from --api-key, else from apiKey in the --config file, else
from the environment variable QEL_API_KEY. curl must be found through PATH; it gets the key on
its standard input, never among its arguments, follows no redirect and reads no .curlrc, but
takes from the environment a proxy (HTTPS_PROXY, NO_PROXY) and, without --cacert, the CA
certificates to trust (CURL_CA_BUNDLE, else SSL_CERT_FILE and SSL_CERT_DIR). A certificate
curl cannot verify is told as what failed and how to fix it, and is never tried again.

Exit status (for a suite: 1 when any run failed, else 2 when any could not be judged, else 0):
  0  the run passed
  1  the run failed: its phase is not expected, a probe or the score is below its bound, a
     step has no percentage under --min-probe (or no chaos step is there), or it was still
     going when --timeout ended (or when the service asked to wait past it)
  2  qel-gate could not judge the run: bad usage or configuration, curl missing, a refused
     API key, a launch that failed, named no run or was refused (HTTP 429) until --timeout
     ended, a poll that failed for good (a redirect, a certificate curl cannot verify), a run
     never listed before --timeout ended, or a report (or a step output, or the history) that
     could not be written
  128+N  stopped by signal N (SIGINT, SIGTERM or SIGHUP); no report is written)";

// The width of the long help's paragraphs.
constexpr std::size_t kHelpWidth = 96;

// The paragraph on the report files, unwrapped: the flags from the table of reports.
std::string ReportsHelp() {
  std::string flags;
  for (const ReportKind& kind : ReportKinds()) {
    if (kind.flag.empty()) continue;
    flags += (flags.empty() ? "--" : ", --") + std::string(kind.flag);
  }
  return "Every report file a flag names (" + flags +
         ") is checked before anything is sent: a missing or unwritable folder, or a path that is "
         "a "
         "folder, ends qel-gate at once with status 2. The Markdown summary is appended to "
         "$GITHUB_STEP_SUMMARY when --summary is not given.";
}

// The long help: the reports' and the CIs' paragraphs made from their tables.
std::string LongText() {
  return std::string(kHelpBefore) + "\n\n" + text::Wrap(ReportsHelp(), kHelpWidth) + "\n\n" +
         text::Wrap(ci::CiHelp(), kHelpWidth) + "\n\n" + kHelpHistory + "\n\n" + kHelpAfter;
}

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

// The transport `setup` names, or curl's, made in `curl` on env.spawner with `ca_bundle`; or why
// there is none.
Expected<Transport*> ReachService(const Env& env, const Setup& setup, const std::string& ca_bundle,
                                  std::optional<CurlTransport>& curl) {
  if (setup.transport != nullptr) return setup.transport;
  Expected<std::string> path = process::FindProgram("curl", env.getenv("PATH").value_or(""));
  if (!path) return Fail(Error("curl is needed to reach the service: " + path.error().text()));
  return &curl.emplace(
      env.spawner, *path,
      CurlSettings{.ca_bundle = ca_bundle, .hidden = ProxyCredentials(env.getenv)});
}

// The random source for the wait's jitter: none is needed without jitter.
Expected<RandomSource> JitterSource(const FollowSettings& settings, const Setup& setup) {
  if (settings.schedule.jitter_percent == 0) return RandomSource();
  const std::string without = " (--jitter 0 waits without one)";
  if (!setup.random) return Fail(Error(setup.random.error().text() + without));
  if (!*setup.random) return Fail(Error("no source of random numbers" + without));
  return *setup.random;
}

// "qel-gate VERSION\n": the build's version, as the package and the archive carry it.
std::string VersionLine() { return "qel-gate " + std::string(build::kVersion) + "\n"; }

int Gate(const cli::Call& call, const Env& env, const Setup& setup) {
  if (call.flags.Bool("version")) {
    call.io.out.Write(VersionLine());
    return kExitPassed;
  }
  CiOutput output(call.flags.Text("ci"), env, {.err = setup.live, .out = setup.live_out});
  const ReportPaths paths = ReadReportPaths(call.flags, env.getenv);
  auto cannot_judge = [&](const Error& e, const ReportPaths& written) {
    output.progress().Failed(e.text());
    return output.Finish(ErrorSuiteOf(call.flags, e.text(), env.clock.WallNow()), written);
  };

  // A report no file can take stops the gate before it sends anything: only the files of the
  // CI's own, which no flag names, are written then.
  if (Error e = CheckReportPaths(paths)) return cannot_judge(e, paths.Unchecked());
  if (Error e = output.ci_error()) return cannot_judge(e, paths);
  if (call.flags.Changed("history")) {
    if (Error e = CheckHistoryPath(call.flags.Text("history"))) return cannot_judge(e, paths);
  }
  Expected<GateSettings> settings = ReadSettings(call.flags, call.command.flags(), env.getenv);
  if (!settings) return cannot_judge(settings.error(), paths);
  // The earlier runs, read once before the wait; a line skipped is told, and stays in the file.
  History earlier;
  if (const auto& history = settings->follow.history) {
    Expected<History> read = ReadHistory(history->path);
    if (!read) return cannot_judge(read.error(), paths);
    earlier = std::move(*read);
    for (const std::string& warning : earlier.warnings) output.progress().Write(warning + "\n");
    settings->follow.earlier = &earlier;
  }
  if (call.flags.Changed("cacert")) {
    if (Error e = CheckCaBundle(settings->ca_bundle)) return cannot_judge(e, paths);
  }
  std::optional<CurlTransport> curl;
  Expected<Transport*> transport = ReachService(env, setup, settings->ca_bundle, curl);
  if (!transport) return cannot_judge(transport.error(), paths);
  Expected<RandomSource> random = JitterSource(settings->follow, setup);
  if (!random) return cannot_judge(random.error(), paths);

  SuiteReport& suite = settings->suite;
  output.Begin(suite);
  FollowAll(settings->follow, suite, env, **transport, output.progress(), *random);
  if (suite.stop_signal != 0) return 128 + suite.stop_signal;
  if (const auto& history = settings->follow.history) {
    std::vector<HistoryEntry> lines;
    for (const RunRecord& run : suite.runs) {
      if (run.line) lines.push_back(*run.line);
    }
    if (Error e = AppendHistory(history->path, lines)) output.WriteFailed(suite, e);
  }
  return output.Finish(std::move(suite), paths);
}

}  // namespace

std::unique_ptr<cli::Command> NewRootCommand(const Env& env, const Setup& setup) {
  auto root = std::make_unique<cli::Command>(cli::CommandDecl{
      .use = "qel-gate",
      .short_text = "Gate a CI pipeline on a chaos experiment run",
      .long_text = LongText(),
      .handler = [&env, &setup](const cli::Call& call) { return Gate(call, env, setup); },
  });
  DeclareFlags(*root);
  cli::AddCompletionCommand(*root, Completion());
  return root;
}

int Run(std::span<const std::string> args, const Env& env, const Setup& setup) {
  std::unique_ptr<cli::Command> root = NewRootCommand(env, setup);
  Expected<int> status = cli::Run(*root, args, cli::Io{env.out, env.err});
  return status ? *status : kExitCannotJudge;
}

}  // namespace qel::gate
