// A folder of programs to put on PATH: links to chosen host programs and stand-in scripts.
//
//   ToolDir tools = ...;                              // in a test's private folder
//   ASSERT_FALSE(tools.Link({"bash", "jq"}));         // no curl on this PATH
//   env.emplace_back("PATH", tools.path());
//
// With only the folder on PATH, a program not linked there cannot be found, which is how a test
// takes bash, curl or jq away from the tool.
#ifndef QEL_TESTS_RELIABILITY_TOOL_DIR_H_
#define QEL_TESTS_RELIABILITY_TOOL_DIR_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel::reliability {

class ToolDir {
 public:
  // Uses the existing folder `path`.
  explicit ToolDir(std::string path) : path_(std::move(path)) {}

  // Links each program, found on this process's PATH, into the folder under its own name.
  Error Link(std::initializer_list<std::string_view> programs) const;

  // Writes an executable script `name` holding `text`.
  Error AddScript(std::string_view name, std::string_view text) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A stand-in curl that records its arguments, NUL-separated, in a new file under the folder
// named by $QEL_TEST_CURL_CALLS, then runs the real curl at `real_curl` with them.
std::string RecordingCurl(std::string_view real_curl);

// A stand-in curl that kills the shell that started it with SIGKILL.
inline constexpr std::string_view kParentKillingCurl = "#!/bin/bash\nkill -9 \"$PPID\"\n";

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_TOOL_DIR_H_
