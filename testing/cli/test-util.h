// Helpers for the command-line layer's tests: the layer's golden files, runs of the kit tree
// (testing/cli/kit-tree.h), and child processes.
#ifndef QEL_TESTING_CLI_TEST_UTIL_H_
#define QEL_TESTING_CLI_TEST_UTIL_H_

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "pkg/errors/error.h"

namespace qel::cli::test {

// The text of cli/testdata/NAME in the source tree.
std::string Golden(const std::string& name);

// The usage block of a help text: from its "Usage:" line on.
std::string UsageOf(const std::string& help);

// What a handler of a kit run received.
struct KitCall {
  std::string path;                                        // the command's path
  std::vector<std::pair<std::string, std::string>> given;  // flags given: name, value
  std::vector<std::string> args;
};

// One run of the kit tree.
struct KitRun {
  std::string out;
  std::string err;
  Expected<int> result;
  std::optional<KitCall> call;  // set when a handler ran
};

// Runs `args` against a fresh kit tree whose handlers record their call and return 7.
KitRun RunKit(const std::vector<std::string>& args);

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] looked up in PATH of `env`) with exactly the environment `env`
// ("NAME=VALUE"), in folder `dir`, standard input from the null device; waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::filesystem::path& dir);

}  // namespace qel::cli::test

#endif  // QEL_TESTING_CLI_TEST_UTIL_H_
