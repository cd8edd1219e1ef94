// Runs one command line through bash and captures what it prints, for tests.
//
//   Expected<RunOutput> r = RunBash("curl -s '" + url + "' | jq -r .data");
//   ASSERT_TRUE(r) << r.error().text();
//   EXPECT_EQ(r->exit_code, 0) << r->err;
#ifndef QEL_TESTING_RUN_H_
#define QEL_TESTING_RUN_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::testutil {

struct RunOptions {
  std::string cwd{};  // working directory; empty: the caller's
  // Environment variables to set (or replace) on top of the caller's environment.
  std::vector<std::pair<std::string, std::string>> env{};
  std::string input{};  // written to standard input, which is then closed
};

struct RunOutput {
  int exit_code = -1;  // the exit status, or -1 when a signal ended bash
  int signal = 0;      // the signal that ended bash, or 0
  std::string out{};   // standard output
  std::string err{};   // standard error
};

// Runs `bash -c command_line` (bash found through PATH) with the given options, the default
// disposition for every signal, no blocked signals and no descriptors besides the three
// standard ones, and waits for it with no time limit. Errors only when bash cannot be started.
Expected<RunOutput> RunBash(std::string_view command_line, const RunOptions& options = {});

}  // namespace qel::testutil

#endif  // QEL_TESTING_RUN_H_
