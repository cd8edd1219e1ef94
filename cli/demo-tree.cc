/*
 * Builds a sample command tree on the heap: a root that only groups, and one subcommand that
 * carries the flags and the caller's handler. The caller owns the returned root and, through it,
 * the subcommand. Since the root has no handler, naming no subcommand leads to help, and the
 * handler is reached through "generate".
 */
#include "cli/demo-tree.h"

#include <utility>

namespace qel::cli::demo {

std::unique_ptr<Command> Tree(Handler generate) {
  auto root = std::make_unique<Command>(CommandDecl{
      .use = "qel-cli",
      .short_text = "CLI to generate api",
  });
  // AddCommand returns a reference to the command in the tree, so the flags below land on the
  // stored command. `generate` is moved from here and must not be used afterwards in this
  // function.
  Command& gen = root->AddCommand({
      .use = "generate",
      .short_text = "Launches Chaos Experiment Workflow",
      .long_text = "Launches Chaos Experiment Workflow",
      .example = "./qel-cli generate --api launch-experiment --account-id=zQW5dMDLE1RBPI1uiQgdGX "
                 "--org-id default --project-id ChaosTestinProd2 --workflow-id "
                 "b5436801-aecd-3263-662b-0d897b97652a --api-key qWpLsKmRvBxTzJa --file-name "
                 "qel-api.sh",
      .handler = std::move(generate),
  });
  // Run refuses the tree if a name is repeated on this command or is "help". The numeric defaults
  // are text too: a handler that reads "delay" gets "2" and has to convert it.
  gen.AddFlag(TextFlag{.name = "api",
                       .usage = "Set the name of target api",
                       .values = {"launch-experiment", "monitor-experiment",
                                  "validate-resilience-score"}})
      .AddFlag(TextFlag{.name = "project-id", .usage = "Set the qel project id"})
      .AddFlag(TextFlag{.name = "account-id", .usage = "Set the account id"})
      .AddFlag(TextFlag{
          .name = "org-id", .default_value = "default", .usage = "Set the organisation id"})
      .AddFlag(
          TextFlag{.name = "workflow-id", .default_value = "abc", .usage = "Set the workflow id"})
      .AddFlag(
          TextFlag{.name = "notify-id", .default_value = "abc", .usage = "Set the notifyID id"})
      .AddFlag(TextFlag{.name = "api-key", .usage = "Set the api key"})
      .AddFlag(TextFlag{.name = "file-name",
                        .usage = "The target file name which contains the API command",
                        .files = true})
      .AddFlag(TextFlag{.name = "delay",
                        .default_value = "2",
                        .usage = "The delay provided for multiple iteration"})
      .AddFlag(TextFlag{.name = "timeout",
                        .default_value = "180",
                        .usage = "The timeout provided for multiple iteration"})
      .AddFlag(TextFlag{.name = "config", .usage = "Path to the JSON config file", .files = true})
      .AddFlag(
          TextFlag{.name = "output", .usage = "To store the JSON output in a File", .files = true})
      .AddFlag(TextFlag{.name = "server",
                        .default_value = std::string(kServer),
                        .usage = "To provide the server url"});
  return root;
}

}  // namespace qel::cli::demo
