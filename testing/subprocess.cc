/*
 * Runs a child to its end through process::Run and turns the result into a RunOutput. RunProgram
 * and RunBash only settle which program and argv to use, then both go through the local Run.
 * ReadLine is separate: it works on a bare descriptor and keeps nothing between calls.
 */
#include "testing/subprocess.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "pkg/errors/sys-error.h"
#include "pkg/process/process.h"

namespace qel::testutil {
namespace {

Expected<RunOutput> Run(std::string program, std::vector<std::string> argv,
                        const RunOptions& options) {
  Expected<process::Result> r = process::Run({
      .program = std::move(program),
      .argv = std::move(argv),
      .input = options.input.empty() ? std::nullopt : std::optional(options.input),
      .capture = process::Capture::kSeparate,
      .cwd = options.cwd,
      .env = options.env,
  });
  // Taken only when there is no result; a nonzero exit code or a signal still gives a RunOutput,
  // so callers check those themselves.
  if (!r) return Fail(r.error());
  return RunOutput{.exit_code = r->status.exit_code,
                   .signal = r->status.signal,
                   .out = std::move(r->out),
                   .err = std::move(r->err)};
}

}  // namespace

Expected<RunOutput> RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) return Fail(Error("no program given"));
  return Run(argv[0], argv, options);
}

Expected<RunOutput> RunBash(std::string_view command_line, const RunOptions& options) {
  const char* path = std::getenv("PATH");
  Expected<std::string> bash = process::FindProgram("bash", path ? path : "");
  if (!bash) return Fail(bash.error());
  return Run(*bash, {"bash", "-c", std::string(command_line)}, options);
}

Expected<std::string> ReadLine(int fd) {
  std::string line;
  char c;
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error("read: " + SystemDescription(errno)));
    // A partial line is dropped: "ab" and then the end of the stream gives this error, not "ab".
    if (n == 0) return Fail(Error("end of output"));
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace qel::testutil
