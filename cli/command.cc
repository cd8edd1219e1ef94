#include "cli/command.h"

#include <utility>

namespace qel::cli {

Command::Command(CommandDecl decl) : decl_(std::move(decl)) {}

Command& Command::AddCommand(CommandDecl decl) {
  commands_.push_back(std::make_unique<Command>(std::move(decl)));
  commands_.back()->parent_ = this;
  return *commands_.back();
}

Command& Command::AddFlag(TextFlag flag) {
  FlagDef def;
  def.name = std::move(flag.name);
  def.default_value = std::move(flag.default_value);
  def.usage = std::move(flag.usage);
  def.values = std::move(flag.values);
  def.files = flag.files;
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
