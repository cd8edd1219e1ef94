// The "monitor-experiment" operation: waits for one run to reach a terminal phase.
#ifndef QEL_APIS_MONITOR_CHAOS_LIB_MONITOR_CHAOS_H_
#define QEL_APIS_MONITOR_CHAOS_LIB_MONITOR_CHAOS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/env/env.h"
#include "pkg/env/script-runner.h"
#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::monitor {

// Writes the phase query script, then polls it every details.Delay seconds for at most
// details.Timeout seconds (0 means 180 and 2; negative values are refused) until the phase
// printed is "Completed", "Stopped" or "Completed_With_Probe_Failure". env.sleep does the
// waiting; a wait cut short ends the polling with its error.
Error MonitorChaosExperiment(APIDetails details, const Env& env);

// Checks the record, writes the monitor request script to details.FileName and says so on `out`.
Error ApiToMonitorExperiment(const APIDetails& details, Output& out);

// The monitor request script for `details`, or why no script can carry its values.
Expected<std::string> MonitorScript(const APIDetails& details);

// One poll of the run's phase: runs the script at `script_path` once and reports on env.out.
Error Poll(const std::string& script_path, const Env& env);

// True for the phases at which the monitor stops (service::kMonitorFinalPhases: Completed, Stopped,
// Completed_With_Probe_Failure), after trimming white space.
bool IsTerminalPhase(std::string_view state);

// Parses whole decimal seconds: an optional sign and one or more digits within the signed 64-bit
// range. The error reads `strconv.ParseInt: parsing "TEXT": invalid syntax` (or "value out of
// range").
Expected<int64_t> ParseSeconds(std::string_view text);

}  // namespace qel::monitor

#endif  // QEL_APIS_MONITOR_CHAOS_LIB_MONITOR_CHAOS_H_
