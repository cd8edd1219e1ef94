/*
 * Fills a folder with symlinks and scripts to serve as a PATH, and builds the text of a recording
 * script; the first failure ends a call, leaving earlier links in place.
 */
#include "tests/reliability/tool-dir.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "pkg/errors/sys-error.h"
#include "tests/reliability/process.h"

namespace qel::reliability {

Error ToolDir::Link(std::initializer_list<std::string_view> programs) const {
  for (std::string_view program : programs) {
    Expected<std::string> target = FindProgram(program);
    if (!target) return target.error();
    std::string link = path_ + "/" + std::string(program);
    // symlink never replaces an entry, so naming a program twice fails with EEXIST.
    if (::symlink(target->c_str(), link.c_str()) != 0) return SysError("symlink", link, errno);
  }
  return Error();
}

Error ToolDir::AddScript(std::string_view name, std::string_view text) const {
  std::string path = path_ + "/" + std::string(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
  if (fd < 0) return SysError("open", path, errno);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok ? Error() : SysError("write", path, errno);
}

std::string RecordingCurl(std::string_view real_curl) {
  std::string quoted = "'";
  // Inside single quotes only a quote needs care: a'b becomes 'a'\''b'.
  for (char c : real_curl) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  // A failed recording exits 90 before curl starts; exec then hands curl's own exit status to the
  // caller.
  return "#!/bin/bash\n"
         "printf '%s\\0' \"$@\" > \"$QEL_TEST_CURL_CALLS/call-$$-$RANDOM$RANDOM\" || exit 90\n"
         "exec " +
         quoted + " \"$@\"\n";
}

}  // namespace qel::reliability
