/*
 * Builds the help and usage texts of a command from its declaration, its flags and its
 * subcommands. HelpText puts the descriptive text in front of UsageText, which adds one section
 * after another and calls FlagTable for the flags. Each later section brings its own leading blank
 * line, so one that is left out leaves no gap, and a section's text is trimmed at its end where it
 * could bring extra line feeds.
 */
#include "cli/help.h"

#include <algorithm>
#include <string_view>

#include "pkg/text/quote.h"
#include "pkg/text/space.h"
#include "pkg/text/wrap.h"

namespace qel::cli {

using text::PadRight;
using text::Quote;
using text::TrimRightSpace;

namespace {

struct Usage {
  std::string value_name;
  std::string text;
};

// Splits a back-quoted value name out of `def`'s usage text.
Usage UnquoteUsage(const FlagDef& def) {
  const std::string& u = def.usage;
  std::size_t open = u.find('`');
  if (open != std::string::npos) {
    std::size_t close = u.find('`', open + 1);
    // A lone back-quote names nothing: the usage then stays as it is and the flag's type name is
    // used.
    if (close != std::string::npos) {
      // For "read the `file`", open is 9 and close is 14, so the name is the 4 characters from 10
      // on.
      std::string name = u.substr(open + 1, close - open - 1);
      return {name, u.substr(0, open) + name + u.substr(close + 1)};
    }
  }
  return {def.type_name, u};
}

std::string UseLine(const Command& c, bool has_flags) {
  std::string line = c.parent() ? c.parent()->path() + " " + c.decl().use : c.decl().use;
  // Searching for the mark keeps a use text that already places "[flags]" itself from getting a
  // second one.
  if (c.decl().flags_in_use_line && has_flags && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

}  // namespace

std::string FlagTable(const std::vector<FlagDef>& flags, std::size_t line_width) {
  // Pointers into the caller's list, sorted in its place, so the caller's order stays untouched.
  std::vector<const FlagDef*> sorted;
  for (const FlagDef& f : flags) sorted.push_back(&f);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const FlagDef* a, const FlagDef* b) { return a->name < b->name; });

  std::vector<std::string> left;
  std::size_t width = 0;
  for (const FlagDef* f : sorted) {
    // Both forms put 8 characters before the name, which lines the long names up.
    std::string l =
        f->shorthand ? std::string("  -") + f->shorthand + ", --" + f->name : "      --" + f->name;
    std::string value_name = UnquoteUsage(*f).value_name;
    if (!value_name.empty()) l += " " + value_name;
    width = std::max(width, l.size());
    left.push_back(std::move(l));
  }

  // With "      --mode string" as the longest left part, 19 characters, descriptions start after
  // 22, and "  -h, --help" is filled up with 10 blanks.
  std::string indent(width + 3, ' ');
  std::string out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const FlagDef& f = *sorted[i];
    out += left[i];
    out.append(width + 3 - left[i].size(), ' ');
    std::string usage = UnquoteUsage(f).text;
    if (!f.default_text.empty()) usage += " (default " + f.default_text + ")";
    // The sizes are unsigned, so the test keeps the subtraction from wrapping around. A width of
    // 0, or one the left column uses up, leaves the text unfilled. The default is already appended
    // and is filled along with the usage.
    if (line_width > indent.size()) usage = text::Wrap(usage, line_width - indent.size());
    for (char ch : usage) {
      out += ch;
      if (ch == '\n') out += indent;
    }
    out += '\n';
  }
  return out;
}

std::string UsageText(const Command& c, bool with_help_flag) {
  std::vector<FlagDef> flags = with_help_flag ? c.FlagsWithHelp() : c.flags();
  bool subcommands = c.HasAvailableCommands();

  std::string out = "Usage:";
  if (c.decl().handler) out += "\n  " + UseLine(c, !flags.empty());
  if (subcommands) out += "\n  " + c.path() + " [command]";
  if (!c.decl().example.empty()) out += "\n\nExamples:\n" + c.decl().example;
  if (subcommands) {
    std::size_t width = 11;
    std::vector<const Command*> listed;
    for (const auto& sub : c.commands()) {
      // Measured over all subcommands, including those the next line leaves off the list.
      width = std::max(width, sub->name().size());
      if (sub->IsAvailable() || sub->name() == "help") listed.push_back(sub.get());
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Command* a, const Command* b) { return a->name() < b->name(); });
    out += "\n\nAvailable Commands:";
    for (const Command* sub : listed) {
      out += "\n  " + PadRight(sub->name(), width) + " " + sub->decl().short_text;
    }
  }
  if (!flags.empty()) {
    // The table ends in a line feed, which would add a second blank line before the next section.
    out += "\n\nFlags:\n" +
           std::string(TrimRightSpace(FlagTable(flags, c.decl().flags_width)));
  }
  if (!c.decl().after_flags.empty()) {
    out += "\n\n" + std::string(TrimRightSpace(c.decl().after_flags));
  }
  if (subcommands) {
    out += "\n\nUse \"" + c.path() + " [command] --help\" for more information about a command.";
  }
  out += '\n';
  return out;
}

std::string HelpText(const Command& c, bool with_help_flag) {
  const std::string& text = c.decl().long_text.empty() ? c.decl().short_text : c.decl().long_text;
  std::string out;
  if (!text.empty()) {
    out += TrimRightSpace(text);
    out += "\n\n";
  }
  if (c.decl().handler || !c.commands().empty()) out += UsageText(c, with_help_flag);
  return out;
}

}  // namespace qel::cli
