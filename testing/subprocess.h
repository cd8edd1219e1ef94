// Running a program, or a bash command line, from a test and capturing what it prints.
#ifndef QEL_TESTING_SUBPROCESS_H_
#define QEL_TESTING_SUBPROCESS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/errors/error.h"

namespace qel::testutil {

struct RunOptions {
  std::string cwd{};  // working directory; empty: the caller's
  // Environment variables set, or replaced, on top of the caller's environment.
  std::vector<std::pair<std::string, std::string>> env{};
  std::string input{};  // written to standard input, then closed; empty: the null device
};

struct RunOutput {
  int exit_code = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;      // the signal that ended it, or 0
  std::string out{};   // standard output
  std::string err{};   // standard error
};

// Runs argv[0], a path, with `argv`, no shell in between, so values reach it exactly as given.
// The child has the three standard descriptors only, so runs from several threads at once never
// hold each other's pipes open. No time limit. Errors only when the program cannot be started.
Expected<RunOutput> RunProgram(const std::vector<std::string>& argv,
                               const RunOptions& options = {});

// RunProgram for `bash -c command_line`, bash found through PATH.
Expected<RunOutput> RunBash(std::string_view command_line, const RunOptions& options = {});

// Reads one line from the descriptor `fd` (a child's output pipe), a byte at a time so that
// nothing after the line is taken, and returns it without its line feed; an error when the
// stream ends before one.
Expected<std::string> ReadLine(int fd);

}  // namespace qel::testutil

#endif  // QEL_TESTING_SUBPROCESS_H_
