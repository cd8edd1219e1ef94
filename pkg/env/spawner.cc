/*
 * Starts programs one after another through the virtual Run, or hands them to pkg/process together
 * with the stop source and grace period, marking each for its own group when there is a source.
 */
#include "pkg/env/spawner.h"

#include <algorithm>

namespace qel {

std::vector<Expected<process::Result>> Spawner::RunAll(std::span<const process::Command> commands,
                                                       std::size_t) {
  std::vector<Expected<process::Result>> results;
  results.reserve(commands.size());
  int stopped = 0;
  for (const process::Command& command : commands) {
    if (stopped != 0) {
      results.emplace_back(process::Result{.stopped_by = stopped});
      continue;
    }
    results.push_back(Run(command));
    // An error leaves `stopped` at 0, so later commands still run. If the second of three is
    // stopped by signal 15, the third gets `stopped_by` 15 without a call to Run.
    if (results.back()) stopped = results.back()->stopped_by;
  }
  return results;
}

Expected<process::Result> ProcessSpawner::Run(const process::Command& command) {
  if (stop_ == nullptr || command.own_group) {
    return process::Run(command, {.stop = stop_, .grace = grace_});
  }
  // The caller's command is const, so the flag goes on a copy.
  process::Command grouped = command;
  grouped.own_group = true;
  return process::Run(grouped, {.stop = stop_, .grace = grace_});
}

std::vector<Expected<process::Result>> ProcessSpawner::RunAll(
    std::span<const process::Command> commands, std::size_t max_running) {
  const process::Watch watch{.stop = stop_, .grace = grace_};
  if (stop_ == nullptr ||
      std::ranges::all_of(commands, [](const process::Command& c) { return c.own_group; })) {
    return process::RunAll(commands, watch, max_running);
  }
  std::vector<process::Command> grouped(commands.begin(), commands.end());
  for (process::Command& command : grouped) command.own_group = true;
  return process::RunAll(grouped, watch, max_running);
}

}  // namespace qel
