#include "pkg/common/common.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pkg/build/build-settings.h"
#include "pkg/common/file-write.h"
#include "pkg/errors/sys-error.h"
#include "pkg/text/space.h"

namespace qel {

using text::TrimSpace;

namespace {

// A path with a NUL byte would name a shorter path than the one given: no file has such a name.
bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Opens `path` write-only, created with `mode` or truncated, then writes `data` and closes it.
// With `owner_only`, an existing file is left with its owner bits alone.
Error ReplaceFile(const std::string& path, std::string_view data, mode_t mode, bool owner_only) {
  if (HasNul(path)) return SysError("open", path, EINVAL);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return SysError("open", path, errno);
  Error err;
  struct stat st;
  if (owner_only && ::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 &&
      ::fchmod(fd, st.st_mode & 07700) != 0) {
    err = SysError("chmod", path, errno);
  }
  if (!err && !WriteAll(fd, data)) err = SysError("write", path, errno);
  if (::close(fd) != 0 && !err && errno != EINTR) err = SysError("close", path, errno);
  return err;
}

}  // namespace

const std::string& HintText() {
  static const std::string text =
      std::string("Don't know how to derive this tunable? Visit now, Visit now ") + build::kDocsUrl;
  return text;
}

Error ValidateAPITunables(const APIDetails& details) {
  if (TrimSpace(details.AccoundID).empty()) {
    return Error("Account ID can't be empty, please provide a valid account id");
  }
  if (TrimSpace(details.ProjectID).empty()) {
    return Error("ProjectID can't be empty. " + HintText());
  }
  if (TrimSpace(details.WorkflowID).empty()) {
    return Error("WorkflowID can't be empty " + HintText());
  }
  if (TrimSpace(details.ApiKey).empty()) {
    return Error("AccessKey can't be empty " + HintText());
  }
  return Error();
}

Expected<std::string> CheckFile(const APIDetails& details) {
  std::string path = ScriptPath(details.FileName);
  if (HasNul(path)) return Fail(SysError("open", path, EINVAL));
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(SysError("open", path, errno));
    ::close(fd);
  }
  return path;
}

std::string ScriptPath(std::string_view file_name) {
  if (TrimSpace(file_name).empty()) return std::string(kDefaultScriptName);
  return std::string(file_name);
}

Error WriteCmdToFile(std::string_view file_name, std::string_view cmd) {
  return ReplaceFile(ScriptPath(file_name), cmd, 0600, /*owner_only=*/true);
}

Error WriteOutputFile(const std::string& path, std::string_view data) {
  return ReplaceFile(path, data, 0644, /*owner_only=*/false);
}

}  // namespace qel
