/*
 * Builds the command tree, runs it over a word list and turns the outcome into an exit status or,
 * after a stop signal, into an end by that signal. Execute gathers the process's streams, clock,
 * spawner and environment into an Env and passes it to Run, which builds a new tree and hands it
 * to the command-line layer. The handler of `generate` gives Generate a lookup of flag values by
 * name, together with an Env whose output can fall silent. The stop signals must be installed
 * first, because the spawner, the sleeper and the signal reader are all made from the stop source.
 */
#include "cmd/cmd.h"

#include <cstdlib>

#include "cli/execute.h"
#include "cmd/generate.h"
#include "pkg/build/build-settings.h"

namespace qel::cmd {
namespace {

// The pieces join into one line, so the blank that ends a piece is what keeps two words apart, as
// between `--org-id` and `default`.
constexpr char kGenerateExample[] =
    "./qel-cli generate --api launch-experiment --account-id=zQW5dMDLE1RBPI1uiQgdGX --org-id "
    "default --project-id ChaosTestinProd2 --workflow-id b5436801-aecd-3263-662b-0d897b97652a "
    "--api-key qWpLsKmRvBxTzJa --file-name qel-api.sh";

}  // namespace

std::unique_ptr<cli::Command> NewRootCommand(const Env& env) {
  auto root = std::make_unique<cli::Command>(
      cli::CommandDecl{.use = "qel-cli", .short_text = "CLI to generate api"});

  cli::Command& generate = root->AddCommand({
      .use = "generate",
      .short_text = "Launches Chaos Experiment Workflow",
      .long_text = "Launches Chaos Experiment Workflow",
      .example = kGenerateExample,
      .handler =
          [&env](const cli::Call& call) {
            // Once a stop signal arrives the run says nothing more: the process ends by it.
            StoppableOutput out(call.io.out, env.stopped);
            // The lookup refers to `call`, and `out` is a local of this handler, so neither may be
            // used after the handler has returned.
            return Generate([&call](std::string_view name) { return call.flags.Text(name); },
                            env.WithOut(out));
          },
  });
  // Values are plain text here, numbers included: a bad --delay comes out as a failure of
  // monitor-experiment, not as a flag error. `values` feeds completion and does not restrict the
  // flag, so `--api nothing` is accepted and does nothing. `files` makes completion offer file
  // names.
  generate
      .AddFlag(cli::TextFlag{.name = "api",
                             .usage = "Set the name of target api",
                             .values = {std::string(kLaunchExperiment),
                                        std::string(kMonitorExperiment),
                                        std::string(kValidateResilienceScore)}})
      .AddFlag(cli::TextFlag{.name = "project-id", .usage = "Set the qel project id"})
      .AddFlag(cli::TextFlag{.name = "account-id", .usage = "Set the account id"})
      .AddFlag(cli::TextFlag{
          .name = "org-id", .default_value = "default", .usage = "Set the organisation id"})
      .AddFlag(cli::TextFlag{
          .name = "workflow-id", .default_value = "abc", .usage = "Set the workflow id"})
      .AddFlag(cli::TextFlag{
          .name = "notify-id", .default_value = "abc", .usage = "Set the notifyID id"})
      .AddFlag(cli::TextFlag{.name = "api-key", .usage = "Set the api key"})
      .AddFlag(cli::TextFlag{.name = "file-name",
                             .usage = "The target file name which contains the API command",
                             .files = true})
      .AddFlag(cli::TextFlag{.name = "delay",
                             .default_value = "2",
                             .usage = "The delay provided for multiple iteration"})
      .AddFlag(cli::TextFlag{.name = "timeout",
                             .default_value = "180",
                             .usage = "The timeout provided for multiple iteration"})
      .AddFlag(cli::TextFlag{
          .name = "config", .usage = "Path to the JSON config file", .files = true})
      .AddFlag(cli::TextFlag{
          .name = "output", .usage = "To store the JSON output in a File", .files = true})
      .AddFlag(cli::TextFlag{.name = "server",
                             .default_value = build::kDefaultServer,
                             .usage = "To provide the server url"});
  return root;
}

int Run(std::span<const std::string> args, const Env& env) {
  std::unique_ptr<cli::Command> root = NewRootCommand(env);
  Expected<int> status = cli::Run(*root, args, cli::Io{env.out, env.err});
  if (!status) {
    env.err.Write("Error: " + status.error().text() + "\n");
    return 1;
  }
  return *status;
}

void Execute(int argc, const char* const* argv) {
  std::vector<std::string> args = cli::ArgsOf(argc, argv);
  const cli::Io io = cli::StandardIo();
  Expected<const process::StopSource*> stop = process::InstallStopSignals();
  if (!stop) {
    io.err.Write("Error: " + stop.error().text() + "\n");
    std::exit(1);
  }
  ProcessSpawner spawner(*stop);
  SystemClock clock;
  // The Env is a temporary that lives until the end of this full expression. That covers the whole
  // of Run, including the tree whose handler refers to it.
  int status = Run(args, Env{.out = io.out,
                             .err = io.err,
                             .spawner = spawner,
                             .sleep = StoppableSleeper(*stop),
                             .getenv = ProcessVariable,
                             .clock = clock,
                             .stopped = StopSignalOf(*stop)});
  // Asked after Run has returned, when the operation has wound down and the tree is gone. The
  // parent process then sees a death by signal, which a shell reports as 130 for SIGINT, instead
  // of `status`.
  if (int signo = (*stop)->signal()) process::EndBySignal(signo);
  std::exit(status);
}

}  // namespace qel::cmd
