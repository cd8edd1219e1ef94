// A private folder for one run of qel-cli, and what the run may leave in it.
//
//   Expected<Workspace> ws = Workspace::Create();
//   Expected<ProcessResult> r = ws->Run(FlagCommand(Op::kLaunch, d), ws->tools());
//   EXPECT_THAT(ws->KeyLeaks(*r, d.ApiKey, "qel-api.sh"), IsEmpty());
//
// The folder holds work/ (the run's working directory), tmp/ (its TMPDIR, so that temporary
// files it leaves are seen) and tools/ (for a PATH of chosen programs).
#ifndef QEL_TESTS_RELIABILITY_WORKSPACE_H_
#define QEL_TESTS_RELIABILITY_WORKSPACE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/errors/error.h"
#include "testing/temp-dir.h"
#include "tests/reliability/process.h"
#include "tests/reliability/tool-dir.h"

namespace qel::reliability {

class Workspace {
 public:
  static Expected<Workspace> Create();

  const std::string& root() const { return dir_.path(); }
  std::string work() const { return dir_.Join("work"); }
  std::string tmp() const { return dir_.Join("tmp"); }
  ToolDir tools() const { return ToolDir(dir_.Join("tools")); }

  // Runs `command` in work/ with TMPDIR set to tmp/, PATH to `path`, and the variables of `env`
  // set too.
  Expected<ProcessResult> Run(const std::vector<std::string>& command, const std::string& path,
                              std::vector<std::pair<std::string, std::string>> env = {}) const;

  // Where `key` shows after run `r`: on its standard output or standard error, or in any file
  // under work/ or tmp/ but the request script `script` (relative to work/), which may hold it
  // only when it is owner-only. Empty when it shows nowhere else.
  std::vector<std::string> KeyLeaks(const ProcessResult& r, std::string_view key,
                                    const std::string& script) const;

 private:
  explicit Workspace(testutil::TempDir dir) : dir_(std::move(dir)) {}
  testutil::TempDir dir_;
};

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_WORKSPACE_H_
