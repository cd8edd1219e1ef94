// Runs a program from an argument vector, with no shell in between, for the reliability suite.
//
//   Expected<ProcessResult> r = RunProcess({QelCliPath(), "generate", "--api", value},
//                                          {.cwd = dir, .env = {{"TMPDIR", tmp}}});
//   ASSERT_TRUE(r) << r.error().text();
//   EXPECT_EQ(r->exit_code, 1) << r->out;
//
// Hostile values reach the program exactly as given, since no shell reads them on the way.
// Safe to call from several threads at once: the child gets only its three standard streams
// (standard input from the null device), so one run never holds another's pipes open.
#ifndef QEL_TESTS_RELIABILITY_PROCESS_H_
#define QEL_TESTS_RELIABILITY_PROCESS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::reliability {

struct ProcessOptions {
  std::string cwd{};  // working directory; empty: the caller's
  // Environment variables set, or replaced, on top of the caller's environment.
  std::vector<std::pair<std::string, std::string>> env{};
};

struct ProcessResult {
  int exit_code = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;      // the signal that ended it, or 0
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs argv[0] (an absolute path) with `argv` and waits for it, with no time limit. Errors only
// when the program cannot be started.
Expected<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                   const ProcessOptions& options = {});

// This process's PATH, or "/usr/bin:/bin" when it has none.
std::string HostPath();

// The absolute path of `program` in the directories of this process's PATH, or an error.
Expected<std::string> FindProgram(std::string_view program);

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_PROCESS_H_
