// Running programs for the reliability suite: the shared test helper under the suite's names, and
// finding the host's own tools.
#ifndef QEL_TESTS_RELIABILITY_PROCESS_H_
#define QEL_TESTS_RELIABILITY_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"
#include "testing/subprocess.h"

namespace qel::reliability {

using ProcessOptions = testutil::RunOptions;
using ProcessResult = testutil::RunOutput;

// testutil::RunProgram: no shell, safe from several threads at once.
inline Expected<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                          const ProcessOptions& options = {}) {
  return testutil::RunProgram(argv, options);
}

// This process's PATH, or "/usr/bin:/bin" when it has none.
std::string HostPath();

// The absolute path of `program` as found in this process's PATH, or an error.
Expected<std::string> FindProgram(std::string_view program);

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_PROCESS_H_
