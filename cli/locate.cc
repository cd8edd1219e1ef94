/*
 * Finds the command to run by repeated descent through the command tree. Locate asks CommandWords
 * for candidate words, looks up the first among the current command's children, removes it with
 * ArgsWithout and goes on from that child. Both helpers classify flags through TakesNextArgument
 * against the same command, so they agree on which arguments are flag values. UnknownCommandError
 * then inspects what Locate left over, and Suggestions supplies its near matches.
 */
#include "cli/locate.h"

#include <algorithm>
#include <utility>

#include "pkg/text/quote.h"

namespace qel::cli {

using text::Quote;

namespace {

// False also covers an undeclared name, which the caller then treats as a flag with a value.
bool IsDeclaredBool(const Command& command, std::string_view name) {
  for (const FlagDef& d : command.flags()) {
    if (d.name == name) return d.is_bool;
  }
  return false;
}

bool IsDeclaredBoolShorthand(const Command& command, char c) {
  for (const FlagDef& d : command.flags()) {
    // Zero means no shorthand; skipping it keeps a NUL character from matching such flags.
    if (d.shorthand != 0 && d.shorthand == c) return d.is_bool;
  }
  return false;
}

// Whether `s` is a flag whose value, at this stage, is taken to be the next argument.
bool TakesNextArgument(std::string_view s, const Command& command) {
  if (s.find('=') != std::string_view::npos) return false;
  if (s.starts_with("--")) return !IsDeclaredBool(command, s.substr(2));
  // A longer cluster such as "-hh" is taken to need no further argument, and a lone "-" is too
  // short to be a flag.
  return s.size() == 2 && s[0] == '-' && !IsDeclaredBoolShorthand(command, s[1]);
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the Levenshtein table: after round i, row[j] is the distance from the first i bytes
  // of `a` to the first j bytes of `b`. `diagonal` keeps the previous round's row[j - 1], already
  // overwritten by then. Swapped letters cost two: "shwo" to "show" is 2.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> CommandWords(std::span<const std::string> args, const Command& command) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (TakesNextArgument(s, command)) {
      if (args.size() - (i + 1) <= 1) break;
      ++i;
      continue;
    }
    if (s.empty() || s == "-" || s[0] != '-') words.push_back(s);
  }
  return words;
}

std::vector<std::string> ArgsWithout(std::span<const std::string> args, std::string_view word,
                                     const Command& command) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (TakesNextArgument(s, command)) {
      ++i;
      continue;
    }
    if (!s.starts_with("-") && s == word) {
      std::vector<std::string> out(args.begin(), args.begin() + i);
      out.insert(out.end(), args.begin() + i + 1, args.end());
      return out;
    }
  }
  return std::vector<std::string>(args.begin(), args.end());
}

Located Locate(Command& root, std::span<const std::string> args) {
  Located at{&root, std::vector<std::string>(args.begin(), args.end())};
  while (true) {
    std::vector<std::string> words = CommandWords(at.args, *at.command);
    if (words.empty()) return at;
    Command* next = at.command->FindCommand(words.front());
    if (!next) return at;
    // Runs before the move, because the word was picked under this command's flags; the child's
    // could skip different arguments.
    at.args = ArgsWithout(at.args, words.front(), *at.command);
    at.command = next;
  }
}

Error UnknownCommandError(const Located& located) {
  const Command& c = *located.command;
  if (c.parent() || c.commands().empty() || c.decl().args != Args::kAny) return Error();
  std::vector<std::string> words = CommandWords(located.args, c);
  if (words.empty()) return Error();
  std::string text = "unknown command " + Quote(words.front()) + " for " + Quote(c.path());
  std::vector<std::string> suggestions = Suggestions(c, words.front());
  if (!suggestions.empty()) {
    text += "\n\nDid you mean this?\n";
    for (const std::string& s : suggestions) text += "\t" + s + "\n";
  }
  return Error(std::move(text));
}

std::vector<std::string> Suggestions(const Command& command, std::string_view word) {
  std::string typed = AsciiLower(word);
  std::vector<std::string> out;
  for (const auto& c : command.commands()) {
    if (!c->IsAvailable()) continue;
    std::string name = AsciiLower(c->name());
    // An empty word is a prefix of every name, so it suggests all available commands.
    if (EditDistance(typed, name) <= 2 || name.starts_with(typed)) out.emplace_back(c->name());
  }
  return out;
}

}  // namespace qel::cli
