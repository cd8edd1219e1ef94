#include "gate/command.h"

#include "cli/completion-command.h"
#include "cli/execute.h"
#include "gate/ca-bundle.h"
#include "gate/ci-output.h"
#include "gate/curl-transport.h"
#include "gate/follow.h"
#include "gate/history.h"
#include "gate/options.h"
#include "gate/plan.h"
#include "gate/progress.h"
#include "gate/report/reports.h"
#include "pkg/build/build-settings.h"
#include "pkg/process/process.h"
#include "pkg/text/wrap.h"

namespace qel::gate {
namespace {

// The help's one paragraph; the manual page (manual.h) tells the rest.
constexpr char kHelpText[] =
    "Gates a CI pipeline on chaos experiment runs: launches a run of a workflow (or follows the "
    "run --notify-id names), polls it until it ends, judges it, and writes reports. Each "
    "--workflow-id and each --notify-id given is a run; several make a suite, judged run by run "
    "with one verdict and one set of reports. --dry-run checks every input and prints the plan, "
    "sending nothing. The manual page (man qel-gate) tells how runs are waited for, judged and "
    "reported, and the README shows them in a CI.";

// Each example a caption, then its command as typed; the manual page sets the same commands
// (packaging/qel-gate.h2m, EXAMPLES), which its test holds to these.
constexpr char kHelpExamples[] =
    R"(  Gate one workflow: fail unless every probe reaches 90% (the key in $QEL_API_KEY)
    $ qel-gate --config qel.json --workflow-id WORKFLOW --min-probe 90 --junit qel-gate.xml
  Gate a suite: three runs at once, one verdict, the others left once one fails
    $ qel-gate --config qel.json --workflow-id api --workflow-id db --workflow-id ui --fail-fast
  Follow a run started elsewhere, launching none
    $ qel-gate --config qel.json --notify-id "$NOTIFY_ID" --min-score 80 --json run.json
  Check every input and print the plan of two runs, one launched and one followed; send nothing
    $ qel-gate --config qel.json --workflow-id WORKFLOW --notify-id "$NOTIFY_ID" --dry-run)";

// One line each; the manual page tells each in full.
constexpr char kHelpExitStatus[] =
    R"(Exit status (for a suite: 1 when any run failed, else 2 when any could not be judged, else 0):
  0      the run passed (with --dry-run: every input is good)
  1      the run failed: a phase not expected, a bound not reached, or still going at --timeout
  2      no verdict: bad usage or input, curl missing, a refused key, a failed launch or write
  128+N  stopped by signal N (SIGINT, SIGTERM or SIGHUP); no report is written)";

// The width of the help's paragraph.
constexpr std::size_t kHelpWidth = 96;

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

// What a gate holds once every local input has been checked: its settings, the earlier runs of
// its history, how it reaches the service and its random source.
struct Prepared {
  Expected<GateSettings> settings = GateSettings{};
  History earlier{};
  std::optional<CurlTransport> curl{};
  Transport* transport = nullptr;
  RandomSource random{};
};

// Checks every local input after the report paths, as a gate takes them, into `p`: --ci, the
// history's path, the settings (options.h), the history's lines (each skipped one told on the
// progress), the --cacert file, curl and the random source. Sends nothing and writes no file.
Error Prepare(const cli::Call& call, const Env& env, const Setup& setup, CiOutput& output,
              Prepared& p) {
  if (Error e = output.ci_error()) return e;
  if (call.flags.Changed("history")) {
    if (Error e = CheckHistoryPath(call.flags.Text("history"))) return e;
  }
  p.settings = ReadSettings(call.flags, call.command.flags(), env.getenv);
  if (!p.settings) return p.settings.error();
  // The earlier runs, read once before the wait; a line skipped is told, and stays in the file.
  if (const auto& history = p.settings->follow.history) {
    Expected<History> read = ReadHistory(history->path);
    if (!read) return read.error();
    p.earlier = std::move(*read);
    for (const std::string& warning : p.earlier.warnings) output.progress().Write(warning + "\n");
    p.settings->follow.earlier = &p.earlier;
  }
  if (call.flags.Changed("cacert")) {
    if (Error e = CheckCaBundle(p.settings->ca_bundle)) return e;
  }
  Expected<Transport*> transport = ReachService(env, setup, p.settings->ca_bundle, p.curl);
  if (!transport) return transport.error();
  p.transport = *transport;
  Expected<RandomSource> random = JitterSource(p.settings->follow, setup);
  if (!random) return random.error();
  p.random = *random;
  return Error();
}

int Gate(const cli::Call& call, const Env& env, const Setup& setup) {
  if (call.flags.Bool("version")) {
    call.io.out.Write(VersionLine());
    return kExitPassed;
  }
  // A dry run checks all that a gate checks, then tells its plan: it sends nothing and writes
  // no report, step output, annotation or other command of a CI; an error is its one line.
  const bool dry_run = call.flags.Bool("dry-run");
  CiOutput output(call.flags.Text("ci"), env, {.err = setup.live, .out = setup.live_out});
  const ReportPaths paths = ReadReportPaths(call.flags, env.getenv);
  auto cannot_judge = [&](const Error& e, const ReportPaths& written) {
    output.progress().Failed(e.text());
    if (dry_run) return kExitCannotJudge;
    return output.Finish(ErrorSuiteOf(call.flags, e.text(), env.clock.WallNow()), written);
  };

  // A report no file can take stops the gate before it sends anything: only the files of the
  // CI's own, which no flag names, are written then.
  if (Error e = CheckReportPaths(paths)) return cannot_judge(e, paths.Unchecked());
  Prepared prepared;
  if (Error e = Prepare(call, env, setup, output, prepared)) return cannot_judge(e, paths);
  GateSettings& settings = *prepared.settings;
  if (dry_run) {
    ci::GuardedOutput plan(env.out, output.syntax());
    plan.Write(PlanText({.settings = settings,
                         .paths = paths,
                         .ci = output.ci(),
                         .earlier_runs = prepared.earlier.entries.size()}));
    return kExitPassed;
  }

  SuiteReport& suite = settings.suite;
  output.Begin(suite);
  FollowAll(settings.follow, suite, env, *prepared.transport, output.progress(), prepared.random);
  if (suite.stop_signal != 0) return 128 + suite.stop_signal;
  if (const auto& history = settings.follow.history) {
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
      .long_text = text::Wrap(kHelpText, kHelpWidth),
      .example = kHelpExamples,
      .after_flags = kHelpExitStatus,
      .flags_width = kHelpWidth,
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
