// The machine's processes as /proc shows them, for tests that check what a run leaves running
// or what it passes in its arguments.
#ifndef QEL_TESTING_PROCESSES_H_
#define QEL_TESTING_PROCESSES_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace qel::testutil {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';  // as /proc/PID/stat has it: 'Z' for a zombie, which runs no more
  std::string args;  // the arguments, each followed by a NUL byte
};

// Every process that can be read now, in no particular order.
std::vector<ProcessInfo> Processes();

}  // namespace qel::testutil

#endif  // QEL_TESTING_PROCESSES_H_
