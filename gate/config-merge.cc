/*
 * Fills one APIDetails by walking the kConfigFields table, whose rows pair a flag with its members
 * in the record and in the file's entry.
 */
#include "gate/config-merge.h"

#include <algorithm>

#include "pkg/config-file/config-fields.h"

namespace qel::gate {

APIDetails MergeRequestValues(const cli::FlagValues& flags,
                              const std::vector<cli::FlagDef>& declared, const JSONConfig* entry,
                              std::optional<std::string> env_api_key) {
  APIDetails details;
  for (const ConfigField& f : kConfigFields) {
    if (f.record == nullptr) continue;
    // An undeclared flag is skipped before its value is asked for, leaving the record's member as
    // constructed.
    bool ours =
        std::ranges::any_of(declared, [&](const cli::FlagDef& d) { return d.name == f.flag; });
    if (!ours) continue;
    std::string& target = details.*f.record;
    const std::string file_value = entry ? entry->*f.entry : std::string();
    // Tests whether the flag was given, not its text, so an explicit empty value still beats the
    // file's.
    if (flags.Changed(f.flag)) {
      target = flags.Text(f.flag);
    } else if (!file_value.empty()) {
      // A variable set but empty still counts here, because only an unset one is nullopt.
      target = file_value;
    } else if (f.record == &APIDetails::ApiKey && env_api_key) {
      target = std::move(*env_api_key);
    } else {
      target = flags.Text(f.flag);
    }
  }
  return details;
}

}  // namespace qel::gate
