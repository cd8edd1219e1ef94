// Flags: how a command declares them and how a handler reads the parsed values.
//
// A text or int flag takes a value, given as `--name value` (the next argument, even when it
// begins with a dash) or `--name=value` (split at the first "="). A bool flag takes none:
// `--name` sets it, `--name=VALUE` sets it to VALUE, one of 1 t T TRUE true True 0 f F FALSE
// false False. A flag given twice keeps its last value, unless it is declared repeatable: then
// every value given counts (Texts), in the order given. Names are exact and case-sensitive, and
// never abbreviated. Every command also has the help flag, `-h` or `--help`, which the layer
// declares itself.
//
//   fetch.AddFlag(cli::TextFlag{.name = "mirror", .default_value = "main",
//                               .usage = "The mirror to fetch from"});
//   ...
//   std::string mirror = call.flags.Text("mirror");
#ifndef QEL_CLI_FLAGS_H_
#define QEL_CLI_FLAGS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::cli {

// Refuses a value given on the command line by returning an error. The layer reports it as
//   invalid argument "VALUE" for "--NAME" flag: ERROR
// like any other flag error. Defaults are not checked.
using ValueCheck = std::function<Error(std::string_view value)>;

// A flag that takes a text value.
struct TextFlag {
  // Long name, without the dashes: "file-name". Not empty, no "=", not starting with "-".
  std::string name{};
  // The value when the flag is not given. Help shows it as ` (default "VALUE")` unless empty.
  std::string default_value{};
  // Help text. A word between back-quotes becomes the value's name in the flag table
  // ("--config file   Read the `file`" instead of "--config string   Read the file").
  std::string usage{};
  // Shell completion offers these values for the flag (those that begin with what is typed).
  std::vector<std::string> values{};
  // Shell completion offers file names for the flag.
  bool files = false;
  // Refuses values, when set.
  ValueCheck check{};
  // Every value given counts, not only the last: for a flag that names one of several things to
  // do ("--target a --target b"). Help says so only through `usage`.
  bool repeatable = false;
};

// A flag that takes a whole number in decimal, from `min` to `max`. Help shows its value's name
// as "int", and its default unless it is 0.
struct IntFlag {
  std::string name{};  // as for TextFlag
  long long default_value = 0;
  long long min = 0;
  long long max = 0;
  std::string usage{};  // as for TextFlag
};

// A flag that is off unless given.
struct BoolFlag {
  std::string name{};   // as for TextFlag
  std::string usage{};  // as for TextFlag
};

// A flag as a command keeps it: either declaration above, or the help flag.
struct FlagDef {
  std::string name;
  char shorthand = 0;  // the one-letter form, or 0 for none; only the help flag has one
  bool is_bool = false;
  std::string default_value;  // "false" for a bool flag
  std::string usage;
  std::vector<std::string> values;
  bool files = false;
  ValueCheck check;
  bool repeatable = false;   // TextFlag::repeatable
  std::string type_name;     // the value's name in help when the usage names none; "" for bool
  std::string default_text;  // shown in help as " (default TEXT)"; "" for none
};

// The help flag of the command named `command_name`: -h, --help, "help for NAME".
FlagDef HelpFlag(std::string_view command_name);

// The flag values of one parsed command line, for every flag the command declares.
class FlagValues {
 public:
  // Every flag of `defs` at its default value, not set.
  explicit FlagValues(const std::vector<FlagDef>& defs);

  // The value of flag `name`: the last one given, else its default; "true" or "false" for a
  // bool flag. Empty for a name the command does not declare.
  std::string Text(std::string_view name) const;
  // Every value of flag `name` given on the command line, in order: all of them for a repeatable
  // flag, the last one for any other; none when it was not given.
  std::vector<std::string> Texts(std::string_view name) const;
  // Whether bool flag `name` is on. False for any other name.
  bool Bool(std::string_view name) const;
  // The value of int flag `name`. 0 for any other name.
  long long Int(std::string_view name) const;
  // Whether flag `name` was given on the command line (even with its default value).
  bool Changed(std::string_view name) const;

  // Sets flag `name` as given on the command line (a repeatable one keeps the values given
  // before); returns false for an unknown name.
  bool Set(std::string_view name, std::string value);

 private:
  struct Entry {
    std::string name;
    std::string value;
    bool is_bool = false;
    bool repeatable = false;
    bool changed = false;
    std::vector<std::string> given{};  // a repeatable flag's values, in order
  };
  const Entry* Find(std::string_view name) const;

  std::vector<Entry> entries_;
};

}  // namespace qel::cli

#endif  // QEL_CLI_FLAGS_H_
