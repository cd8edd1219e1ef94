/*
 * Adds the completion command and one subcommand for each configured shell to the root. ScriptOf
 * pairs a shell with its name and script generator, and ReplaceName puts the program's name into
 * the configured texts. Texts are fixed when the commands are added, while a script is generated
 * only when its subcommand runs.
 */
#include "cli/completion-command.h"

#include "cli/completion-scripts.h"
#include "cli/help.h"

namespace qel::cli {
namespace {

using ScriptFunction = std::string (*)(std::string_view, bool);

struct ShellScript {
  const char* name;
  ScriptFunction script;
};

ShellScript ScriptOf(Shell shell) {
  switch (shell) {
    case Shell::kBash:
      return {"bash", BashCompletionScript};
    case Shell::kFish:
      return {"fish", FishCompletionScript};
    case Shell::kPowerShell:
      return {"powershell", PowerShellCompletionScript};
    case Shell::kZsh:
      return {"zsh", ZshCompletionScript};
  }
  // Reached only for a value outside the enumerators; it gives the function a result on that path
  // too.
  return {"bash", BashCompletionScript};
}

// `text` with each "%s" replaced by `name`.
std::string ReplaceName(std::string_view text, std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The inserted name is not scanned again, and a "%" without an "s" after it is copied as it
    // stands.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += name;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

Command& AddCompletionCommand(Command& root, const CompletionDecl& decl) {
  const std::string program(root.name());
  // Left empty unless asked for, and a command with an empty handler gets its help from the layer.
  Handler own_help;
  if (decl.prints_own_help) {
    own_help = [](const Call& call) {
      call.io.out.Write(HelpText(call.command, /*with_help_flag=*/true));
      return 0;
    };
  }
  Command& completion = root.AddCommand({
      .use = "completion",
      .short_text = "Generate the autocompletion script for the specified shell",
      .long_text = ReplaceName(decl.long_text, program),
      .args = Args::kNone,
      .flags_in_use_line = false,
      .handler = std::move(own_help),
  });
  for (const CompletionShell& shell : decl.shells) {
    const ShellScript s = ScriptOf(shell.shell);
    completion
        .AddCommand({
            .use = s.name,
            .short_text = std::string("Generate the autocompletion script for ") + s.name,
            .long_text = std::string("Generate the autocompletion script for the ") + s.name +
                         " shell." + ReplaceName(shell.how_to_load, program),
            .args = Args::kNone,
            .flags_in_use_line = false,
            .handler =
                [&root, script = s.script](const Call& call) {
                  // The root is captured by reference, so it must be alive when the handler runs;
                  // it owns this command. The flag turns descriptions off, hence the negation.
                  call.io.out.Write(script(root.name(), !call.flags.Bool("no-descriptions")));
                  return 0;
                },
        })
        .AddFlag(BoolFlag{.name = "no-descriptions", .usage = "disable completion descriptions"});
  }
  return completion;
}

}  // namespace qel::cli
