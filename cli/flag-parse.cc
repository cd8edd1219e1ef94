/*
 * Turns a command's argument list into flag values and positional words in one pass. ParseFlags
 * tells positional, long and one-letter arguments apart, looks each flag up in the declared list
 * and hands its text to SetFlag, which checks the value before storing it in the FlagValues of the
 * result. That object starts out with the defaults, so flags not given need no work here. An error
 * returns at once and drops what was gathered before it.
 */
#include "cli/flag-parse.h"

#include <string_view>
#include <utility>

#include "pkg/text/quote.h"

namespace qel::cli {

using text::Quote;
using text::QuoteLetter;

namespace {

const FlagDef* FindLong(const std::vector<FlagDef>& defs, std::string_view name) {
  for (const FlagDef& d : defs) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

const FlagDef* FindShort(const std::vector<FlagDef>& defs, char c) {
  for (const FlagDef& d : defs) {
    // Flags without a one-letter form hold 0 here; without the first test a zero byte in a run
    // would match one of them.
    if (d.shorthand != 0 && d.shorthand == c) return &d;
  }
  return nullptr;
}

// "true" or "false" for the spellings a bool flag accepts, else empty.
std::string_view ParseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True") return "true";
  if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" || v == "False") {
    return "false";
  }
  return {};
}

// The flag as its errors name it: "-h, --help", or "--name" for a flag without one-letter form.
std::string FlagName(const FlagDef& def) {
  return def.shorthand ? std::string("-") + def.shorthand + ", --" + def.name : "--" + def.name;
}

// Stores a bool as exactly "true" or "false", because FlagValues::Bool compares with "true": "T"
// is stored as "true". The flag's own check is asked only for flags that are not bool. A refused
// value is never stored.
Error SetFlag(FlagValues& flags, const FlagDef& def, std::string value) {
  Error refused;
  if (def.is_bool) {
    std::string_view b = ParseBool(value);
    if (b.empty()) {
      refused = Error("strconv.ParseBool: parsing " + Quote(value) + ": invalid syntax");
    } else {
      value = std::string(b);
    }
  } else if (def.check) {
    refused = def.check(value);
  }
  if (refused) {
    return Error("invalid argument " + Quote(value) + " for " + Quote(FlagName(def)) +
                 " flag: " + refused.text());
  }
  flags.Set(def.name, std::move(value));
  return Error();
}

}  // namespace

Expected<ParsedArgs> ParseFlags(const std::vector<FlagDef>& defs,
                                std::span<const std::string> args) {
  ParsedArgs out{FlagValues(defs), {}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // The size test also guarantees that s[1] exists below.
    if (s.size() < 2 || s[0] != '-') {
      out.args.push_back(s);
      continue;
    }
    if (s[1] == '-') {
      if (s.size() == 2) {
        // Only this first "--" is dropped; a later one is copied as a word, so "a", "--", "--"
        // gives "a" and "--".
        out.args.insert(out.args.end(), args.begin() + i + 1, args.end());
        break;
      }
      std::string_view body = std::string_view(s).substr(2);
      std::size_t eq = body.find('=');
      // Without "=", eq is npos and substr takes the whole body.
      std::string_view name = body.substr(0, eq);
      const FlagDef* def = FindLong(defs, name);
      if (!def) return Fail(Error("unknown flag: --" + std::string(name)));
      std::string value;
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (def->is_bool) {
        value = "true";
      } else if (i + 1 < args.size()) {
        // Moving i on keeps the loop from reading the value again as an argument of its own, even
        // when it is "--" or looks like a flag.
        value = args[++i];
      } else {
        return Fail(Error("flag needs an argument: " + s));
      }
      if (Error e = SetFlag(out.flags, *def, std::move(value))) return Fail(std::move(e));
      continue;
    }
    // A run of one-letter forms. A text flag takes the rest of the run, or the next argument.
    std::string_view shorts = std::string_view(s).substr(1);
    while (!shorts.empty()) {
      char c = shorts[0];
      const FlagDef* def = FindShort(defs, c);
      if (!def) {
        return Fail(Error("unknown shorthand flag: " + QuoteLetter(shorts) + " in -" +
                          std::string(shorts)));
      }
      std::string value;
      // The "=" counts only with text after it. "-h=0" gives the value "0", but "-h=" turns h on
      // and then fails on "=" as an unknown letter in the next round.
      if (shorts.size() > 2 && shorts[1] == '=') {
        value = std::string(shorts.substr(2));
        shorts = {};
      } else if (def->is_bool) {
        value = "true";
        shorts.remove_prefix(1);
      } else if (shorts.size() > 1) {
        value = std::string(shorts.substr(1));
        shorts = {};
      } else if (i + 1 < args.size()) {
        value = args[++i];
        shorts = {};
      } else {
        return Fail(Error("flag needs an argument: " + QuoteLetter(shorts) + " in -" +
                          std::string(shorts)));
      }
      if (Error e = SetFlag(out.flags, *def, std::move(value))) return Fail(std::move(e));
    }
  }
  return out;
}

}  // namespace qel::cli
