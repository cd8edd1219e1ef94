// The command tree: commands, their subcommands, flags and handlers.
//
//   cli::Command root({.use = "tool", .short_text = "Does things"});
//   root.AddCommand({.use = "fetch", .short_text = "Fetches a thing",
//                    .handler = [](const cli::Call& call) { return Fetch(call.flags.Text("url")); }})
//       .AddFlag(cli::TextFlag{.name = "url", .usage = "Where to fetch from"});
//
// A command's name is the first word of its use text; its path is the names from the root down,
// joined by blanks. Subcommands keep the order they were added in. The layer adds the help flag
// to every command and its own commands to a root with subcommands (cli/execute.h). Mistakes in
// declarations are reported by Run, not here.
#ifndef QEL_CLI_COMMAND_H_
#define QEL_CLI_COMMAND_H_

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "cli/io.h"

namespace qel::cli {

class Command;

// What a handler receives.
struct Call {
  const Command& command;             // the command being run
  const FlagValues& flags;            // its flag values, the help flag included
  std::span<const std::string> args;  // the positional arguments, in order
  const Io& io;                       // where to write
};

// Runs a command; returns the exit status.
using Handler = std::function<int(const Call&)>;

// Which positional arguments a command accepts.
enum class Args {
  kAny,   // any number. A root with subcommands still rejects a first word naming none of them.
  kNone,  // none: the first one fails as `unknown command "ARG" for "PATH"`
  // None, and the error shows none of them, since one may be a secret that lost its flag:
  // `accepts 0 arg(s), received N`.
  kNoneCounted,
};

struct CommandDecl {
  // "NAME [WORDS...]": the first word is the command's name. The usage line shows the whole
  // text after the parent's path: "tool help [command] [flags]".
  std::string use{};
  // One line for lists: "Available Commands:" and the descriptions of shell completion.
  std::string short_text{};
  // The text at the top of the command's help; the short text stands in when it is empty.
  std::string long_text{};
  // Shown unindented under "Examples:" in the help.
  std::string example{};
  // A block of its own after the flags in the help, as given (its own heading line included):
  // what a reader looks up last, such as the exit statuses.
  std::string after_flags{};
  // When not 0, the help fills each flag's description to lines of at most this many columns.
  std::size_t flags_width = 0;
  // Left out of help lists, suggestions and completion; it still runs when named.
  bool hidden = false;
  Args args = Args::kAny;
  // Whether the usage line gets " [flags]" when the command has flags.
  bool flags_in_use_line = true;
  // What running the command does. A command without one shows its help.
  Handler handler{};
};

class Command {
 public:
  explicit Command(CommandDecl decl);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Adds a subcommand, owned by this command, and returns it.
  Command& AddCommand(CommandDecl decl);
  // Declares a flag; returns this command, so that declarations can be chained.
  Command& AddFlag(TextFlag flag);
  Command& AddFlag(IntFlag flag);
  Command& AddFlag(BoolFlag flag);

  const CommandDecl& decl() const { return decl_; }
  // The first word of the use text.
  std::string_view name() const;
  // The names from the root down to this command, joined by blanks.
  std::string path() const;
  // The parent, or null for the root.
  const Command* parent() const { return parent_; }
  Command* parent() { return parent_; }
  // The subcommands, in the order added.
  const std::vector<std::unique_ptr<Command>>& commands() const { return commands_; }
  // The first subcommand named exactly `name`, or null.
  Command* FindCommand(std::string_view name) const;
  // The declared flags, in the order declared; the help flag is not among them.
  const std::vector<FlagDef>& flags() const { return flags_; }
  // The declared flags and the help flag.
  std::vector<FlagDef> FlagsWithHelp() const;

  // Whether this is the `help` command that the layer added.
  bool is_help_command() const { return is_help_command_; }
  // Whether help lists it and completion offers it: not hidden and not the layer's `help`.
  bool IsAvailable() const;
  // Whether any subcommand is available.
  bool HasAvailableCommands() const;

 private:
  friend struct CommandAccess;

  CommandDecl decl_;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  std::vector<FlagDef> flags_;
  bool is_help_command_ = false;
};

}  // namespace qel::cli

#endif  // QEL_CLI_COMMAND_H_
