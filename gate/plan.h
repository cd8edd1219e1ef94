// What a gate would do, told before anything is done (--dry-run): its runs, each launched or
// followed, with its endpoint and bounds; the wait; the files it would write; the CI it writes for.
#ifndef QEL_GATE_PLAN_H_
#define QEL_GATE_PLAN_H_

#include <cstddef>
#include <string>

#include "gate/ci/cis.h"
#include "gate/options.h"
#include "gate/report/reports.h"

namespace qel::gate {

// The checked inputs of a gate. All must outlive the call.
struct PlanInput {
  const GateSettings& settings;
  const ReportPaths& paths;
  const ci::CiKind& ci;
  std::size_t earlier_runs = 0;  // the lines read from the history, with --history
};

// The plan, whole lines:
//   qel-gate dry run: nothing is sent, and no file is written.
//   Runs (N: L to launch, F to follow):             ("Run:" for one)
//     1. launch workflow W                          (", a new run beside the F runs followed"
//                                                    when some are followed)
//        endpoint: SCHEME://HOST[:PORT], account A, project P
//        passes when: phase one of ...; every probe at least X%; ...
//     2. follow run NOTIFY, launching none
//   Wait: polls D s apart, spread J% either way; at most T s in all
//     --fail-fast: ...                              (with --fail-fast)
//   Reports:                                        ("Reports: none" without any)
//     --junit PATH
//     $GITHUB_STEP_SUMMARY PATH (appended to)
//   History: PATH (N runs on record); one line appended per run judged
//     baseline: the median of a run's last R passing runs; none with fewer than M
//                                                   (with --max-drop; "History: none" without
//                                                    --history)
//   CI: NAME (TITLE)
// The endpoint is its scheme, host and port alone (ServerOf): no user, key, path or query. Ids
// and paths are outside text, each on one line (OneLine); the writer's guard does the rest.
std::string PlanText(const PlanInput& plan);

}  // namespace qel::gate

#endif  // QEL_GATE_PLAN_H_
