/*
 * Answers a completion request by locating the command that the earlier words name, scanning its
 * arguments for what they leave open, and collecting candidates for the current word. Complete
 * tries the cases in a fixed order: a flag waiting for its value, a word starting with a dash, a
 * help topic, a subcommand, then file names. CompletionAnswer splits the request into earlier
 * words and current word, and writes the result as lines closed by the directive.
 */
#include "cli/complete.h"

#include <algorithm>
#include <vector>

#include "cli/locate.h"

namespace qel::cli {
namespace {

struct Candidate {
  std::string value;
  std::string description;
};

struct Answer {
  std::vector<Candidate> candidates;
  bool files = false;
};

// The first line of `text`, without surrounding blanks and tabs.
std::string FirstLine(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(start, end - start + 1));
}

const FlagDef* FindFlag(const std::vector<FlagDef>& flags, std::string_view name) {
  for (const FlagDef& f : flags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// What the arguments before the current word leave open.
struct Scan {
  // Points into the flag vector given to ScanArgs, so that vector must outlive the Scan.
  const FlagDef* pending = nullptr;  // a text flag whose value is the current word
  bool pending_unknown = false;      // an unknown "--name" takes the current word as its value
  bool flags_ended = false;          // "--" came before
  std::size_t positional = 0;
  std::vector<std::string> given;  // names of the flags given
};

Scan ScanArgs(const std::vector<FlagDef>& flags, std::span<const std::string> args) {
  Scan scan;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view s = args[i];
    if (s == "--") {
      scan.flags_ended = true;
      // Everything after "--" is positional, even words with dashes. For "a -- b c" the index is 1
      // of 4 words, so 2 are added to the 1 already counted.
      scan.positional += args.size() - i - 1;
      break;
    }
    // A lone "-" and an empty word count as positional.
    if (s.size() < 2 || s[0] != '-') {
      ++scan.positional;
      continue;
    }
    if (s.starts_with("--")) {
      std::string_view body = s.substr(2);
      std::size_t eq = body.find('=');
      const FlagDef* f = FindFlag(flags, body.substr(0, eq));
      if (!f) {
        // As when commands are located: an unknown flag takes the next argument as its value.
        if (eq == std::string_view::npos) {
          if (i + 1 == args.size()) {
            scan.pending_unknown = true;
          } else {
            ++i;
          }
        }
        continue;
      }
      scan.given.push_back(f->name);
      if (eq == std::string_view::npos && !f->is_bool) {
        // With no word left, the value is the one being completed. Otherwise the next word is the
        // value and is skipped, so that it is not counted as positional.
        if (i + 1 == args.size()) {
          scan.pending = f;
        } else {
          ++i;
        }
      }
      continue;
    }
    for (const FlagDef& f : flags) {
      // The search starts after the dash and looks at the whole word, so letters grouped behind
      // one dash are each found.
      if (f.shorthand != 0 && s.find(f.shorthand, 1) != std::string_view::npos) {
        scan.given.push_back(f.name);
      }
    }
  }
  return scan;
}

// Matches only the value part against what was typed, then puts the prefix back. For "--tag=h" the
// prefix is "--tag=" and the typed part "h", so the value "home" becomes "--tag=home".
void AddValues(Answer& answer, const FlagDef& flag, std::string_view prefix,
               std::string_view typed) {
  if (flag.files) {
    answer.files = true;
    return;
  }
  for (const std::string& v : flag.values) {
    if (v.starts_with(typed)) answer.candidates.push_back({std::string(prefix) + v, ""});
  }
}

void AddSubcommands(Answer& answer, const Command& command, std::string_view typed) {
  std::vector<const Command*> subs;
  for (const auto& c : command.commands()) {
    // The layer's help command does not count as available, so it has to be let in by name here.
    if ((c->IsAvailable() || c->is_help_command()) && c->name().starts_with(typed)) {
      subs.push_back(c.get());
    }
  }
  std::stable_sort(subs.begin(), subs.end(),
                   [](const Command* a, const Command* b) { return a->name() < b->name(); });
  for (const Command* c : subs) {
    answer.candidates.push_back({std::string(c->name()), FirstLine(c->decl().short_text)});
  }
}

Answer Complete(Command& root, std::span<const std::string> before, std::string_view current) {
  Answer answer;
  Located located = Locate(root, before);
  if (UnknownCommandError(located)) return answer;
  const Command& command = *located.command;
  // Kept in a local because the scan and the sorted list below hold pointers into it.
  std::vector<FlagDef> flags = command.FlagsWithHelp();
  Scan scan = ScanArgs(flags, located.args);

  if (scan.pending) {
    AddValues(answer, *scan.pending, "", current);
    return answer;
  }
  if (scan.pending_unknown) return answer;
  if (!scan.flags_ended && current.starts_with("-")) {
    std::size_t eq = current.find('=');
    if (current.starts_with("--") && eq != std::string_view::npos) {
      // The name lies between the dashes and the "=": in "--tag=h" that is at 5, so 3 characters
      // are taken from index 2.
      const FlagDef* f = FindFlag(flags, current.substr(2, eq - 2));
      if (f && !f->is_bool)
        AddValues(answer, *f, current.substr(0, eq + 1), current.substr(eq + 1));
      return answer;
    }
    std::vector<const FlagDef*> sorted;
    for (const FlagDef& f : flags) {
      // Given flags are compared by long name, so "-h" typed earlier removes both "--help" and
      // "-h".
      if (std::find(scan.given.begin(), scan.given.end(), f.name) == scan.given.end()) {
        sorted.push_back(&f);
      }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FlagDef* a, const FlagDef* b) { return a->name < b->name; });
    for (const FlagDef* f : sorted) {
      std::string long_form = "--" + f->name;
      if (long_form.starts_with(current))
        answer.candidates.push_back({long_form, FirstLine(f->usage)});
      if (f->shorthand) {
        std::string short_form = std::string("-") + f->shorthand;
        if (short_form.starts_with(current)) {
          answer.candidates.push_back({short_form, FirstLine(f->usage)});
        }
      }
    }
    return answer;
  }
  if (command.is_help_command()) {
    std::vector<std::string> topic;
    for (const std::string& a : located.args) {
      if (!a.starts_with("-")) topic.push_back(a);
    }
    Located target = Locate(root, topic);
    // Words left over after locating name no subcommand, so a topic that is only partly right gets
    // no candidates.
    if (!UnknownCommandError(target) && CommandWords(target.args, *target.command).empty()) {
      AddSubcommands(answer, *target.command, current);
    }
    return answer;
  }
  if (!command.commands().empty()) {
    if (scan.positional == 0) AddSubcommands(answer, command, current);
    return answer;
  }
  answer.files = command.decl().args == Args::kAny;
  return answer;
}

}  // namespace

std::string CompletionAnswer(Command& root, std::span<const std::string> words, bool descriptions) {
  std::string current = words.empty() ? std::string() : words.back();
  // first(size - 1) would wrap around on an empty span, so an empty request is treated as an empty
  // current word with nothing before it.
  std::span<const std::string> before = words.empty() ? words : words.first(words.size() - 1);
  Answer answer = Complete(root, before, current);
  std::string out;
  for (const Candidate& c : answer.candidates) {
    // A line break inside a value would read as two candidates, so only its first line is sent.
    out += FirstLine(c.value);
    if (descriptions && !c.description.empty()) out += "\t" + c.description;
    out += '\n';
  }
  out += answer.files ? ":1\n" : ":0\n";
  return out;
}

}  // namespace qel::cli
