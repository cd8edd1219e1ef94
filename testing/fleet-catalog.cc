/*
 * Builds the JSON text and the list of ids in one loop, so entry i of both describes the same
 * workflow.
 */
#include "testing/fleet-catalog.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace qel::testutil {

FleetCatalog MakeFleetCatalog(int count, int duration_seconds, int weak_probe) {
  FleetCatalog catalog;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) {
    char id[32];
    // The width is a minimum: 7 gives "fleet-007" and 1000 gives "fleet-1000".
    std::snprintf(id, sizeof id, "fleet-%03d", i);
    const bool strong = i % 2 == 0;
    catalog.workflows.push_back({id, strong});
    // The first step has no percentage, so only the other two carry probes.
    entries.push_back({
        {"id", id},
        {"finalPhase", "Completed"},
        {"durationSeconds", duration_seconds},
        {"steps",
         {{{"name", "install-chaos-faults"}},
          {{"name", "pod-delete"}, {"probeSuccessPercentage", 100}},
          {{"name", "network-loss"}, {"probeSuccessPercentage", strong ? 100 : weak_probe}}}},
    });
  }
  catalog.json = entries.dump(1) + "\n";
  return catalog;
}

}  // namespace qel::testutil
