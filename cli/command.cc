/*
 * Builds the command tree and turns each kind of flag declaration into one common FlagDef. The
 * text, int and bool overloads of AddFlag differ only in the fields they fill, so later code can
 * treat flags alike. Nothing is checked for duplicates or empty names here. Names and paths are
 * worked out from the use text on each call and not stored.
 */
#include "cli/command.h"

#include <charconv>
#include <string>
#include <utility>

#include "pkg/text/quote.h"

namespace qel::cli {

using text::Quote;

Command::Command(CommandDecl decl) : decl_(std::move(decl)) {}

Command& Command::AddCommand(CommandDecl decl) {
  commands_.push_back(std::make_unique<Command>(std::move(decl)));
  // The child sits on the heap and a Command cannot be copied or moved, so this pointer and the
  // returned reference stay valid while the parent's vector grows.
  commands_.back()->parent_ = this;
  return *commands_.back();
}

Command& Command::AddFlag(TextFlag flag) {
  FlagDef def;
  def.name = std::move(flag.name);
  // Quoting has to come before the next line, which moves the default value away.
  def.default_text = flag.default_value.empty() ? "" : Quote(flag.default_value);
  def.default_value = std::move(flag.default_value);
  def.usage = std::move(flag.usage);
  def.values = std::move(flag.values);
  def.files = flag.files;
  def.check = std::move(flag.check);
  def.repeatable = flag.repeatable;
  def.type_name = "string";
  flags_.push_back(std::move(def));
  return *this;
}

Command& Command::AddFlag(IntFlag flag) {
  FlagDef def;
  def.name = std::move(flag.name);
  def.default_value = std::to_string(flag.default_value);
  def.default_text = flag.default_value == 0 ? "" : def.default_value;
  def.usage = std::move(flag.usage);
  def.type_name = "int";
  def.check = [min = flag.min, max = flag.max](std::string_view value) {
    long long v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // from_chars stops at the first character that does not fit, so the end is compared as well:
    // "12x" yields 12 but leaves "x" unread, and is refused.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || v < min ||
        v > max) {
      return Error("want a whole number from " + std::to_string(min) + " to " +
                   std::to_string(max));
    }
    return Error();
  };
  flags_.push_back(std::move(def));
  return *this;
}

Command& Command::AddFlag(BoolFlag flag) {
  FlagDef def;
  def.name = std::move(flag.name);
  def.is_bool = true;
  def.default_value = "false";
  def.usage = std::move(flag.usage);
  flags_.push_back(std::move(def));
  return *this;
}

std::string_view Command::name() const {
  std::string_view use = decl_.use;
  std::size_t start = use.find_first_not_of(" \t\n");
  // Use text that is empty or all blanks gives an empty name.
  if (start == std::string_view::npos) return {};
  use.remove_prefix(start);
  return use.substr(0, use.find_first_of(" \t\n"));
}

std::string Command::path() const {
  if (!parent_) return std::string(name());
  std::string p = parent_->path();
  p += ' ';
  p += name();
  return p;
}

Command* Command::FindCommand(std::string_view name) const {
  for (const auto& c : commands_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

std::vector<FlagDef> Command::FlagsWithHelp() const {
  std::vector<FlagDef> all = flags_;
  all.push_back(HelpFlag(name()));
  return all;
}

bool Command::IsAvailable() const { return !decl_.hidden && !is_help_command_; }

bool Command::HasAvailableCommands() const {
  for (const auto& c : commands_) {
    if (c->IsAvailable()) return true;
  }
  return false;
}

}  // namespace qel::cli
