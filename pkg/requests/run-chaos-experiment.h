// The RunChaosExperiment request: starts one run of a workflow.
#ifndef QEL_PKG_REQUESTS_RUN_CHAOS_EXPERIMENT_H_
#define QEL_PKG_REQUESTS_RUN_CHAOS_EXPERIMENT_H_

#include <string>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::requests {

// A RunChaosExperiment request script: an empty line, then the curl call over four lines up to
// "--compressed", with the endpoint, key and JSON body for `details`. Fails when a value can't
// be carried.
Expected<std::string> RunChaosExperimentScript(const APIDetails& details);

}  // namespace qel::requests

#endif  // QEL_PKG_REQUESTS_RUN_CHAOS_EXPERIMENT_H_
