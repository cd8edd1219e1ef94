// How qel-gate starts a program: the seam between the transport and the process layer.
#ifndef QEL_GATE_SPAWNER_H_
#define QEL_GATE_SPAWNER_H_

#include "pkg/errors/error.h"
#include "pkg/process/process.h"

namespace qel::gate {

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Runs `command` to its end, or until a stop signal ends it. Errors when it cannot be started.
  virtual Expected<process::Result> Run(const process::Command& command) = 0;
};

}  // namespace qel::gate

#endif  // QEL_GATE_SPAWNER_H_
