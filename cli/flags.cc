/*
 * Keeps the values of one command line, one entry per declared flag, seeded with the defaults and
 * overwritten by Set as the parser meets each flag. The readers look entries up by name and answer
 * an undeclared name with an empty, false or zero result instead of an error.
 */
#include "cli/flags.h"

#include <charconv>
#include <utility>

namespace qel::cli {

FlagDef HelpFlag(std::string_view command_name) {
  FlagDef def;
  def.name = "help";
  def.shorthand = 'h';
  def.is_bool = true;
  def.default_value = "false";
  def.usage = "help for ";
  def.usage += command_name;
  return def;
}

FlagValues::FlagValues(const std::vector<FlagDef>& defs) {
  entries_.reserve(defs.size());
  for (const FlagDef& def : defs)
    entries_.push_back(Entry{def.name, def.default_value, def.is_bool, def.repeatable});
}

const FlagValues::Entry* FlagValues::Find(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::string FlagValues::Text(std::string_view name) const {
  const Entry* e = Find(name);
  return e ? e->value : std::string();
}

std::vector<std::string> FlagValues::Texts(std::string_view name) const {
  const Entry* e = Find(name);
  // A default does not count as given, so an unchanged flag yields an empty list.
  if (!e || !e->changed) return {};
  return e->repeatable ? e->given : std::vector<std::string>{e->value};
}

bool FlagValues::Bool(std::string_view name) const {
  const Entry* e = Find(name);
  return e && e->is_bool && e->value == "true";
}

long long FlagValues::Int(std::string_view name) const {
  const Entry* e = Find(name);
  long long v = 0;
  // When no number can be read, v keeps its 0.
  if (e) std::from_chars(e->value.data(), e->value.data() + e->value.size(), v);
  return v;
}

bool FlagValues::Changed(std::string_view name) const {
  const Entry* e = Find(name);
  return e && e->changed;
}

bool FlagValues::Set(std::string_view name, std::string value) {
  Entry* e = const_cast<Entry*>(Find(name));
  if (!e) return false;
  // This copy has to come before the move below, which takes the text out of value.
  if (e->repeatable) e->given.push_back(value);
  e->value = std::move(value);
  e->changed = true;
  return true;
}

}  // namespace qel::cli
