// The `generate` command's handler: fills the request record from the flags or from the
// configuration file and runs the operation that the operation name selects.
#ifndef QEL_CMD_GENERATE_H_
#define QEL_CMD_GENERATE_H_

#include <functional>
#include <string>
#include <string_view>

#include "pkg/env/env.h"

namespace qel::cmd {

// The operation names.
inline constexpr std::string_view kLaunchExperiment = "launch-experiment";
inline constexpr std::string_view kMonitorExperiment = "monitor-experiment";
inline constexpr std::string_view kValidateResilienceScore = "validate-resilience-score";

// The value of a flag of `generate` by its long name, its default when it was not given.
using FlagValue = std::function<std::string(std::string_view name)>;

// Runs the handler and returns the exit status: 0 after a successful operation and for an empty
// or unknown operation name (nothing is written then); 1 after the operation's failure line
// (which ends with a comma and no line feed) or when the configuration file can't be opened or
// decoded. Everything goes to env.out.
int Generate(const FlagValue& flag, const Env& env);

}  // namespace qel::cmd

#endif  // QEL_CMD_GENERATE_H_
