#include "pkg/env/spawner.h"

namespace qel {

Expected<process::Result> ProcessSpawner::Run(const process::Command& command) {
  if (stop_ == nullptr || command.own_group) {
    return process::Run(command, {.stop = stop_, .grace = grace_});
  }
  process::Command grouped = command;
  grouped.own_group = true;
  return process::Run(grouped, {.stop = stop_, .grace = grace_});
}

}  // namespace qel
