// How a program starts another program: the one seam between the programs' logic and the process
// layer (pkg/process). Request scripts (script-runner.h) and qel-gate's curl run through it.
#ifndef QEL_PKG_ENV_SPAWNER_H_
#define QEL_PKG_ENV_SPAWNER_H_

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

#include "pkg/errors/error.h"
#include "pkg/process/process.h"
#include "pkg/process/stop-signal.h"

namespace qel {

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Runs `command` to its end, or until a stop signal ends it. Errors when it cannot be started.
  virtual Expected<process::Result> Run(const process::Command& command) = 0;
  // Runs every one of `commands`, at most `max_running` (at least 1) at a time, and gives their
  // results in the order of `commands`. Once a stop signal has come, every program still running
  // is stopped and none starts any more: each one not started gets a result with `stopped_by`
  // set. By default, one after another through Run.
  virtual std::vector<Expected<process::Result>> RunAll(std::span<const process::Command> commands,
                                                        std::size_t max_running);
};

// The spawner over process::Run and process::RunAll, stopped with this process.
class ProcessSpawner final : public Spawner {
 public:
  // With a stop source (may be null; must outlive the spawner), every program runs in a process
  // group of its own; when the source asks to stop, that group gets the same signal, and SIGKILL
  // after `grace`. Without one, a program gets a group of its own only when it asks for one.
  explicit ProcessSpawner(const process::StopSource* stop = nullptr,
                          std::chrono::nanoseconds grace = std::chrono::seconds(2))
      : stop_(stop), grace_(grace) {}

  Expected<process::Result> Run(const process::Command& command) override;
  // All at once in one poll loop, up to `max_running`, each in a group as Run puts it.
  std::vector<Expected<process::Result>> RunAll(std::span<const process::Command> commands,
                                                std::size_t max_running) override;

 private:
  const process::StopSource* stop_;
  std::chrono::nanoseconds grace_;
};

}  // namespace qel

#endif  // QEL_PKG_ENV_SPAWNER_H_
