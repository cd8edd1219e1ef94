// The spawner over pkg/process, stopped with this process.
#ifndef QEL_GATE_PROCESS_SPAWNER_H_
#define QEL_GATE_PROCESS_SPAWNER_H_

#include <chrono>

#include "gate/spawner.h"
#include "pkg/process/stop-signal.h"

namespace qel::gate {

class ProcessSpawner final : public Spawner {
 public:
  // When `stop` (may be null; must outlive the spawner) asks to stop, the running program's group
  // gets the same signal, and SIGKILL after `grace`.
  explicit ProcessSpawner(const process::StopSource* stop,
                          std::chrono::nanoseconds grace = std::chrono::seconds(2))
      : stop_(stop), grace_(grace) {}

  Expected<process::Result> Run(const process::Command& command) override;

 private:
  const process::StopSource* stop_;
  std::chrono::nanoseconds grace_;
};

}  // namespace qel::gate

#endif  // QEL_GATE_PROCESS_SPAWNER_H_
