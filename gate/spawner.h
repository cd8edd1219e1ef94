// How qel-gate starts a program: the seam between the transport and the process layer.
#ifndef QEL_GATE_SPAWNER_H_
#define QEL_GATE_SPAWNER_H_

#include <string>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::gate {

struct ProgramCall {
  std::string program{};            // path of the program, used as given
  std::vector<std::string> argv{};  // its argument vector, argv[0] included
  std::string input{};              // bytes for its standard input, which is then closed
};

struct ProgramResult {
  int exit_code = -1;  // its exit status, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, or 0
  int stopped_by = 0;  // the stop signal passed on to it (it was asked to stop), or 0
  std::string out{};   // standard output
  std::string err{};   // standard error
};

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Runs `call` to its end, or until a stop signal ends it. Errors when it cannot be started.
  virtual Expected<ProgramResult> Run(const ProgramCall& call) = 0;
};

}  // namespace qel::gate

#endif  // QEL_GATE_SPAWNER_H_
