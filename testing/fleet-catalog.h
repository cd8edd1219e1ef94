// A sandbox catalogue for a fleet of clients, one short workflow each, half of them passing a
// probe bound and half failing it.
//
// Workflow i (from 0) has the id "fleet-" and i in at least three digits ("fleet-007"), lasts
// `duration_seconds`, and ends "Completed" with two chaos steps. Even-numbered workflows have
// every probe at 100, so they pass any --min-probe; odd-numbered ones have their second probe
// at `weak_probe`, so they fail any --min-probe above it (and pass without one).
#ifndef QEL_TESTING_FLEET_CATALOG_H_
#define QEL_TESTING_FLEET_CATALOG_H_

#include <string>
#include <vector>

namespace qel::testutil {

struct FleetWorkflow {
  std::string id{};
  bool strong = false;  // every probe at 100; else one probe at the weak value
};

struct FleetCatalog {
  std::string json{};  // the catalogue file's text, for qel-sandbox --catalog
  std::vector<FleetWorkflow> workflows{};
};

FleetCatalog MakeFleetCatalog(int count, int duration_seconds = 1, int weak_probe = 40);

}  // namespace qel::testutil

#endif  // QEL_TESTING_FLEET_CATALOG_H_
