// Helpers for the layer's tests: golden files, runs of the demo tree, child processes and
// temporary folders.
#ifndef QEL_CLI_TEST_UTIL_H_
#define QEL_CLI_TEST_UTIL_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "pkg/errors/error.h"

namespace qel::cli::test {

// The contents of the file at `path`; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The text of cli/testdata/NAME in the source tree.
std::string Golden(const std::string& name);

// The usage block of a help text: from its "Usage:" line on.
std::string UsageOf(const std::string& help);

// What the `generate` handler of a demo run received.
struct GenerateCall {
  std::vector<std::pair<std::string, std::string>> given;  // flags given: name, value
  std::vector<std::string> args;
};

// One run of the demo tree.
struct DemoRun {
  std::string out;
  std::string err;
  Expected<int> result;
  std::optional<GenerateCall> generate;  // set when the handler ran
};

// Runs `args` against a fresh demo tree whose `generate` handler records its call and returns 7.
DemoRun RunDemo(const std::vector<std::string>& args);

// A folder under the system's temporary folder, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `text` to `path`, replacing it.
void WriteFile(const std::filesystem::path& path, const std::string& text);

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

#endif  // QEL_CLI_TEST_UTIL_H_
