// The phases of a run, as the service names them, and which of them end a run for each program.
//
// kFinalPhases are the phases after which a run changes no more; qel-gate waits until a run is
// in one of them (or in a phase the user expects). kMonitorFinalPhases are the three that
// qel-cli's monitor stops at: a subset of kFinalPhases, kept as qel-cli has always had it, so
// its monitor goes on polling a run that ended in Error, Timeout, Failed or Terminated until its
// own timeout. Both compare exactly, case included; a caller that trims does so first.
#ifndef QEL_PKG_SERVICE_PHASES_H_
#define QEL_PKG_SERVICE_PHASES_H_

#include <algorithm>
#include <iterator>
#include <string_view>

namespace qel::service {

inline constexpr std::string_view kFinalPhases[] = {
    "Completed",  "Completed_With_Probe_Failure", "Stopped", "Error", "Timeout", "Failed",
    "Terminated",
};

inline constexpr std::string_view kMonitorFinalPhases[] = {
    "Completed",
    "Stopped",
    "Completed_With_Probe_Failure",
};

// Whether `phase` is one of kFinalPhases.
constexpr bool IsFinalPhase(std::string_view phase) {
  return std::ranges::find(kFinalPhases, phase) != std::end(kFinalPhases);
}

// Whether `phase` is one of kMonitorFinalPhases.
constexpr bool IsMonitorFinalPhase(std::string_view phase) {
  return std::ranges::find(kMonitorFinalPhases, phase) != std::end(kMonitorFinalPhases);
}

static_assert(std::ranges::all_of(kMonitorFinalPhases, IsFinalPhase),
              "every phase qel-cli's monitor stops at ends a run");

}  // namespace qel::service

#endif  // QEL_PKG_SERVICE_PHASES_H_
