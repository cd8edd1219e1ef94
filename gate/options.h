// qel-gate's settings: its flags, read together with the configuration file and the environment,
// and checked before any request is sent.
#ifndef QEL_GATE_OPTIONS_H_
#define QEL_GATE_OPTIONS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "gate/follow.h"
#include "gate/report/reports.h"
#include "gate/run.h"
#include "pkg/env/env.h"
#include "pkg/errors/error.h"

namespace qel::gate {

// Declares qel-gate's flags on `command`: the request values, the wait, the bounds, one flag per
// report (report/reports.h), --ci (ci/cis.h), --dry-run and --version.
void DeclareFlags(cli::Command& command);

// The report files that `flags` and the environment name. Never fails, so that a failure to read
// the other settings can still be reported in them.
ReportPaths ReadReportPaths(const cli::FlagValues& flags, const Getenv& getenv);

// What the settings make: how to wait, and the suite of runs to wait for, each run's record made
// (its request, name, whether it is followed and its bounds) and its outcome still to come.
struct GateSettings {
  FollowSettings follow{};  // its history: the settings of --history, none without
  SuiteReport suite{};
  std::string ca_bundle{};  // --cacert, not checked yet (ca-bundle.h); empty: curl's own
};

// The suite of one run in error named as `flags` name it (ErrorSuite), for a gate that stops
// before its settings are read.
SuiteReport ErrorSuiteOf(const cli::FlagValues& flags, std::string error,
                         std::chrono::system_clock::time_point now);

// Reads the configuration file (--config), merges it with the flags and the environment
// (config-merge.h) and checks every value. The errors are one line, naming the flag at fault:
//   a delay that is not a whole number of at least 1, a timeout that is not a whole number of at
//   least 1, a jitter that is not a whole number from 0 to 100, a bound that is not a decimal
//   number from 0 to 100, an empty phase name, a missing
//   account, project, key, or workflow (when no notify id is given), a value no request can carry,
//   a configuration file that cannot be read or holds no entry, --max-drop without --history or
//   not a number of points from 0 to 100, --baseline-runs or --baseline-min not a whole number
//   from 1 to 1000, --baseline-min above --baseline-runs, --baseline-reset without --history, a
//   --regression other than fail or warn.
Expected<GateSettings> ReadSettings(const cli::FlagValues& flags,
                                    const std::vector<cli::FlagDef>& declared,
                                    const Getenv& getenv);

// The phase names of an --expect-phase value: split at commas, blanks and tabs around each name
// dropped. Fails on an empty name.
Expected<std::vector<std::string>> ParsePhaseList(std::string_view text);

}  // namespace qel::gate

#endif  // QEL_GATE_OPTIONS_H_
