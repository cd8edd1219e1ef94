// The "validate-resilience-score" operation: reports how the probes of one run fared.
#ifndef QEL_APIS_VALIDATE_RESILIENCE_SCORE_LIB_VALIDATE_RESILIENCE_SCORE_H_
#define QEL_APIS_VALIDATE_RESILIENCE_SCORE_LIB_VALIDATE_RESILIENCE_SCORE_H_

#include <string>

#include "pkg/env/env.h"
#include "pkg/env/script-runner.h"
#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::validate {

// Runs the probe script and writes the probe success percentages of the run named by
// details.NotifyID, trimmed, to env.out. With details.Output, also stores the run's whole answer there: the
// full-answer script (which holds the API key) is written to a private temporary file, run and
// removed, and only its answer reaches details.Output. A failed run leaves details.Output as it was.
// When the probe script prints no percentage, the whole answer is fetched the same way to tell a
// run without chaos steps (success: an empty line) from an empty or broken answer (failure).
Error ValidateResilienceScore(APIDetails details, const Env& env);

// Checks the record and writes the probe script to details.FileName. Prints nothing.
Error PrepareResilienceScoreCMD(const APIDetails& details);

// The full-answer script: the probe script's request without its jq pipeline. Writes nothing;
// fails only for values that no request can carry.
Expected<std::string> GetResilienceScoreOutput(const APIDetails& details);

// No error when `answer` (a whole ListWorkflowRun answer) names a run whose executionData is JSON
// text (not an object) holding an object with a "nodes" member: a run that has no probe
// percentages to show.
Error CheckRunAnswer(std::string_view answer);

// The probe script for `details`.
Expected<std::string> ProbeScript(const APIDetails& details);

}  // namespace qel::validate

#endif  // QEL_APIS_VALIDATE_RESILIENCE_SCORE_LIB_VALIDATE_RESILIENCE_SCORE_H_
