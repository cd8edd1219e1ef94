/*
 * Takes a command line through a chain of steps, each able to end the run early, until a handler's
 * status is left to return. The declaration check comes first, so later steps can count on named
 * commands and on flag names unique within a command. Locate picks the command and leaves the
 * remaining words, which pass through ParseFlags to the handler. A run changes the tree: built-in
 * commands stay, while the two completion request commands are taken out again.
 */
#include "cli/execute.h"

#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "cli/builtins.h"
#include "cli/command-access.h"
#include "cli/complete.h"
#include "cli/flag-parse.h"
#include "cli/help.h"
#include "cli/locate.h"
#include "pkg/text/quote.h"

namespace qel::cli {

using text::Quote;

namespace {

// A command is checked before its children, and the first mistake ends the walk; an empty Error
// means none was found.
Error CheckDeclarations(const Command& command) {
  if (command.name().empty()) {
    return Error("command without a name under " +
                 Quote(command.parent() ? command.parent()->path() : std::string()));
  }
  // The set is new for each command, so a parent and its child may use the same flag name.
  std::set<std::string_view> seen;
  for (const FlagDef& f : command.flags()) {
    std::string where = " on " + Quote(command.path());
    // An "=" in a name would clash with --name=value: "--a=b" reads as flag "a" with value "b".
    if (f.name.empty() || f.name[0] == '-' || f.name.find_first_of("= \t\n") != std::string::npos) {
      return Error("bad flag name " + Quote(f.name) + where);
    }
    if (f.name == "help") return Error("flag \"help\" is the layer's own" + where);
    if (!seen.insert(f.name).second)
      return Error("flag " + Quote(f.name) + " declared twice" + where);
  }
  for (const auto& sub : command.commands()) {
    if (Error e = CheckDeclarations(*sub)) return e;
  }
  return Error();
}

// Reports `message` with the usage block of `command`, the way flag errors are reported.
std::unexpected<Error> UsageError(const Command& command, std::string message, const Io& io) {
  io.err.Write("Error: " + message + "\n" + UsageText(command, /*with_help_flag=*/true) + "\n");
  return Fail(Error(std::move(message)));
}

// Step 3: the hidden completion request, when the arguments name it.
std::optional<int> AnswerCompletionRequest(Command& root, std::span<const std::string> args,
                                           const Io& io) {
  const Command* with = &root.AddCommand({.use = std::string(kCompleteCommand), .hidden = true});
  const Command* without =
      &root.AddCommand({.use = std::string(kCompleteNoDescCommand), .hidden = true});
  Located located = Locate(root, args);
  bool requested = located.command == with || located.command == without;
  bool descriptions = located.command == with;
  // Both commands go whether or not one was named, and the count must match the two added above.
  // The comparisons come first because located.command may point to a command removed here.
  CommandAccess::RemoveLastCommands(root, 2);
  if (!requested) return std::nullopt;
  io.out.Write(CompletionAnswer(root, located.args, descriptions));
  return 0;
}

}  // namespace

Expected<int> Run(Command& root, std::span<const std::string> args, const Io& io) {
  if (Error e = CheckDeclarations(root)) return Fail(std::move(e));
  AddBuiltinCommands(root);
  // Without subcommands, a first word such as "__complete" is an ordinary argument for the root's
  // handler.
  if (!root.commands().empty()) {
    if (std::optional<int> status = AnswerCompletionRequest(root, args, io)) return *status;
  }

  Located located = Locate(root, args);
  if (Error e = UnknownCommandError(located)) {
    io.err.Write("Error: " + e.text() + "\n" + "Run '" + root.path() + " --help' for usage.\n");
    return Fail(std::move(e));
  }

  Command& command = *located.command;
  Expected<ParsedArgs> parsed = ParseFlags(command.FlagsWithHelp(), located.args);
  if (!parsed) return UsageError(command, parsed.error().text(), io);
  // This precedes the checks for stray words, so "completion foo" prints help with status 0.
  if (parsed->flags.Bool("help") || !command.decl().handler) {
    io.out.Write(HelpText(command, /*with_help_flag=*/true));
    return 0;
  }
  if (command.decl().args == Args::kNone && !parsed->args.empty()) {
    return UsageError(
        command, "unknown command " + Quote(parsed->args.front()) + " for " + Quote(command.path()),
        io);
  }
  if (command.decl().args == Args::kNoneCounted && !parsed->args.empty()) {
    return UsageError(
        command, "accepts 0 arg(s), received " + std::to_string(parsed->args.size()), io);
  }
  return command.decl().handler(Call{command, parsed->flags, parsed->args, io});
}

std::vector<std::string> ArgsOf(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace qel::cli
