// The workflows a sandbox can run, by workflow id: the built-in demonstration workflows (each
// lasting 3 seconds; see qel-sandbox --help), laid under those of a catalogue file.
//
// A catalogue file is a JSON array of workflows:
//   [{"id": "my-workflow",                    required, non-empty, unique in the file
//     "name": "My workflow",                  default: the id
//     "finalPhase": "Completed",              default "Completed"; "Running": never ends
//     "durationSeconds": 3,                   default 3; a whole number >= 0
//     "steps": [{"name": "install-chaos-faults"},
//               {"name": "pod-delete", "probeSuccessPercentage": 100, "weightage": 10}]}]
// A step with probeSuccessPercentage (a number or a numeric string, reported exactly as written)
// is a chaos step; weightage defaults to 10. Unknown members are refused, so that a misspelt key
// does not go unnoticed.
#ifndef QEL_SANDBOX_CATALOG_H_
#define QEL_SANDBOX_CATALOG_H_

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::sandbox {

// The phase of a run that has not ended; as a final phase it means "never ends".
inline constexpr std::string_view kRunningPhase = "Running";

struct Step {
  std::string name{};
  // Set for chaos steps only: the value reported as chaosData.probeSuccessPercentage, a JSON
  // number or string, exactly as the catalogue gives it.
  std::optional<nlohmann::json> probe_success_percentage{};
  int weightage = 10;

  bool is_chaos() const { return probe_success_percentage.has_value(); }
};

struct Workflow {
  std::string id{};
  std::string name{};
  std::string final_phase{"Completed"};
  std::chrono::seconds duration{3};
  std::vector<Step> steps{};
};

using Catalog = std::map<std::string, Workflow, std::less<>>;

// The demonstration workflows.
Catalog BuiltinCatalog();

// Parses a catalogue file's text (format above). Errors name the offending entry and member.
Expected<Catalog> ParseCatalog(std::string_view text);

// Reads and parses the catalogue file at `path`, then lays its entries over `base`.
Expected<Catalog> LoadCatalogFile(const std::string& path, Catalog base);

// The number a probe percentage stands for: the number itself, or a string that holds exactly a
// decimal number. Nothing for anything else.
std::optional<double> PercentageValue(const nlohmann::json& value);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_CATALOG_H_
