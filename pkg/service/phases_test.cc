/*
 * Runs both phase predicates over one table, including near misses in case and surrounding
 * whitespace, and fixes the size of each list.
 */
#include "pkg/service/phases.h"

#include <gtest/gtest.h>

namespace qel::service {
namespace {

TEST(PhasesTest, FinalPhasesAndTheMonitorsThree) {
  struct Case {
    std::string_view phase;
    bool final, monitor_final;
  } cases[] = {
      {"Completed", true, true},
      {"Stopped", true, true},
      {"Completed_With_Probe_Failure", true, true},
      {"Error", true, false},
      {"Timeout", true, false},
      {"Failed", true, false},
      {"Terminated", true, false},
      {"Running", false, false},
      {"Queued", false, false},
      {"", false, false},
      {"completed", false, false},    // case counts
      {"Completed\n", false, false},  // no trimming here
      {" Stopped", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFinalPhase(c.phase), c.final) << c.phase;
    EXPECT_EQ(IsMonitorFinalPhase(c.phase), c.monitor_final) << c.phase;
  }
  // The loop sees just the phases in the table, so a phase added to a list without a row here
  // would pass it; the counts catch that.
  EXPECT_EQ(std::size(kFinalPhases), 7u);
  EXPECT_EQ(std::size(kMonitorFinalPhases), 3u);
}

}  // namespace
}  // namespace qel::service
