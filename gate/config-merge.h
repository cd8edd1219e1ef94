// Where qel-gate's request values come from: the command line, the configuration file, the
// environment.
//
// For each value of the configuration fields (pkg/config-file/config-fields.h) whose flag the
// command declares, in order of precedence: the flag when given on the command line, the
// file's value when it is not empty, the flag's default. The API key: --api-key, else the file's
// apiKey, else the environment variable QEL_API_KEY. The keys whose flags qel-gate does not
// declare (api, fileName, output) are ignored.
#ifndef QEL_GATE_CONFIG_MERGE_H_
#define QEL_GATE_CONFIG_MERGE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "pkg/config-file/json-config.h"
#include "pkg/types/api-details.h"

namespace qel::gate {

// The environment variable that holds the API key when neither flag nor file gives one.
inline constexpr std::string_view kApiKeyVariable = "QEL_API_KEY";

// The record `flags` (parsed against `declared`), `entry` (may be null) and `env_api_key` (the
// variable's value, or nothing when it is unset) make together.
APIDetails MergeRequestValues(const cli::FlagValues& flags,
                              const std::vector<cli::FlagDef>& declared, const JSONConfig* entry,
                              std::optional<std::string> env_api_key);

}  // namespace qel::gate

#endif  // QEL_GATE_CONFIG_MERGE_H_
