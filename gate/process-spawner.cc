#include "gate/process-spawner.h"

namespace qel::gate {

Expected<process::Result> ProcessSpawner::Run(const process::Command& command) {
  return process::Run(command, {.stop = stop_, .grace = grace_});
}

}  // namespace qel::gate
