/*
 * Gives a command tree a help and a completion command where the program has none of its own. Help
 * looks up its arguments from the root and prints that command's help, while completion is built
 * from a table of per-shell texts. Call AddBuiltinCommands after the program's own commands are in
 * place, because it decides by what the root already holds.
 */
#include "cli/builtins.h"

#include <string>

#include "cli/command-access.h"
#include "cli/completion-command.h"
#include "cli/help.h"
#include "cli/locate.h"
#include "pkg/text/quote.h"

namespace qel::cli {

using text::QuoteWordList;

namespace {

// Returns 0 for an unknown topic too; what differs is the stream, as the message goes to err and
// real help to out. The usage shown with the message is the root's, however far the lookup got.
int ShowHelpTopic(Command& root, const Call& call) {
  Located located = Locate(root, call.args);
  if (UnknownCommandError(located)) {
    call.io.err.Write("Unknown help topic " + QuoteWordList(call.args) + "\n" +
                      UsageText(root, /*with_help_flag=*/false));
    return 0;
  }
  call.io.out.Write(HelpText(*located.command, /*with_help_flag=*/true));
  return 0;
}

// The layer's own `completion`: every shell, each with how to load its script for good.
CompletionDecl DefaultCompletion() {
  // Each %s is a place for the program's name, and the number differs by text: one for bash and
  // PowerShell, three for fish and four for zsh. Code that fills them in can't assume a fixed
  // count.
  return {
      .long_text =
          "Generate the autocompletion script for %s for the specified shell.\n"
          "See each sub-command's help for details on how to use the generated "
          "script.\n",
      .shells =
          {
              {Shell::kBash,
               "\n\nTo load completions in the current shell session:\n\n"
               "\tsource <(%s completion bash)\n\n"
               "To load completions for every new session, add that line to ~/.bashrc.\n"
               "The script works on its own: the bash-completion package is not needed.\n"},
              {Shell::kFish,
               "\n\nTo load completions in the current shell session:\n\n"
               "\t%s completion fish | source\n\n"
               "To load completions for every new session, execute once:\n\n"
               "\t%s completion fish > ~/.config/fish/completions/%s.fish\n\n"
               "Shells started from then on load it.\n"},
              {Shell::kPowerShell,
               "\n\nTo load completions in the current shell session:\n\n"
               "\t%s completion powershell | Out-String | Invoke-Expression\n\n"
               "To load completions for every new session, add the output of the above "
               "command\n"
               "to your powershell profile.\n"},
              {Shell::kZsh,
               "\n\nThe completion system must be enabled: if it is not yet, add this line to "
               "~/.zshrc:\n\n"
               "\tautoload -U compinit; compinit\n\n"
               "To load completions in the current shell session:\n\n"
               "\tsource <(%s completion zsh)\n\n"
               "To load completions for every new session, save the script as _%s in a "
               "directory\n"
               "of $fpath, for example:\n\n"
               "\t%s completion zsh > \"${fpath[1]}/_%s\"\n\n"
               "Shells started from then on load it.\n"},
          },
  };
}

}  // namespace

void AddBuiltinCommands(Command& root) {
  // This must come before help is added, since from then on the root would no longer be empty.
  if (root.commands().empty()) return;
  if (!root.FindCommand("help")) {
    std::string name(root.name());
    // The handler keeps a reference to root, so root must stay at the same address as long as the
    // command can run. The lookup happens at call time, so help also finds commands added later.
    Command& help = root.AddCommand({
        .use = "help [command]",
        .short_text = "Help about any command",
        .long_text = "Help provides help for any command in the application.\n"
                     "Simply type " +
                     name + " help [path to command] for full details.",
        .handler = [&root](const Call& call) { return ShowHelpTopic(root, call); },
    });
    CommandAccess::MarkHelpCommand(help);
  }
  // Checked apart from help, so a program may bring its own version of either one and still get
  // the other.
  if (!root.FindCommand("completion")) AddCompletionCommand(root, DefaultCompletion());
}

}  // namespace qel::cli
