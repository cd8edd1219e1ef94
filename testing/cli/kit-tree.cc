/*
 * Builds the kit's command tree anew on each call and hands it to the caller to own. The same
 * handler goes to add, show and purge, so it has to tell them apart by the call it receives. The
 * root has none.
 */
#include "testing/cli/kit-tree.h"

namespace qel::cli::test {

std::unique_ptr<Command> KitTree(const Handler& handler) {
  auto root = std::make_unique<Command>(CommandDecl{
      .use = "kit",
      .short_text = "Keeps a kit of notes",
  });
  // The AddFlag calls chain on what AddCommand returns, so these flags belong to add and not to
  // the root.
  root->AddCommand({
                .use = "add",
                .short_text = "Adds a note",
                .long_text = "Adds a note to the kit.\n"
                             "Its text comes from standard input unless --from names a file.",
                .example = "kit add --title milk --tag home",
                .handler = handler,
            })
      .AddFlag(TextFlag{.name = "title", .usage = "The note's title"})
      .AddFlag(TextFlag{.name = "tag",
                        .default_value = "inbox",
                        .usage = "The `label` to file it under",
                        .values = {"home", "inbox", "work"}})
      .AddFlag(TextFlag{.name = "from", .usage = "Read the text from a file", .files = true})
      .AddFlag(BoolFlag{.name = "pin", .usage = "Keep it at the top"});
  root->AddCommand({
                .use = "show [pattern]",
                .short_text = "Shows the notes",
                .handler = handler,
            })
      .AddFlag(TextFlag{.name = "format",
                        .default_value = "plain",
                        .usage = "How to print them",
                        .values = {"plain", "json"}});
  // The one command here that sets its argument rule; add and show leave theirs at the default.
  root->AddCommand({
      .use = "purge",
      .short_text = "Removes every note",
      .hidden = true,
      .args = Args::kNone,
      .handler = handler,
  });
  return root;
}

}  // namespace qel::cli::test
