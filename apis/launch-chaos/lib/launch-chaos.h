// The "launch-experiment" operation: starts one run of a chaos experiment workflow.
#ifndef QEL_APIS_LAUNCH_CHAOS_LIB_LAUNCH_CHAOS_H_
#define QEL_APIS_LAUNCH_CHAOS_LIB_LAUNCH_CHAOS_H_

#include <string>

#include "pkg/env/env.h"
#include "pkg/env/script-runner.h"
#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::launch {

// Writes the launch request script (owner-only, executable), runs it and writes the service's
// answer followed by a line feed to env.out, or stores the answer in details.Output. An answer
// that carries no notify id is still written or stored, then reported as an error.
Error LaunchChaos(APIDetails details, const Env& env);

// Checks the record and writes the launch request script to details.FileName.
Error ApiToLanchExperiment(const APIDetails& details);

// The launch request script for `details`, or why no script can carry its values.
Expected<std::string> LaunchScript(const APIDetails& details);

// No error when `answer` is JSON with a non-empty data.runChaosExperiment.notifyID; otherwise an
// error that quotes the service's first error message (else its top-level message) when there is
// one, on one line and cut at 200 bytes.
Error CheckLaunchAnswer(std::string_view answer);

}  // namespace qel::launch

#endif  // QEL_APIS_LAUNCH_CHAOS_LIB_LAUNCH_CHAOS_H_
