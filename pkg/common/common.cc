/*
 * Checks the required values of a request record and looks after the script file it names.
 * CheckFile and WriteCmdToFile both take their path from ScriptPath, so a blank name leads both to
 * the same default file. Failures are returned as values, and an empty Error means success.
 */
#include "pkg/common/common.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pkg/build/build-settings.h"
#include "pkg/errors/sys-error.h"
#include "pkg/files/files.h"
#include "pkg/text/space.h"

namespace qel {

using text::TrimSpace;

const std::string& HintText() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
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
  // Has to come before the c_str() calls, which would cut a path at a zero byte and look up
  // another file.
  if (Error err = files::CheckPath(path)) return Fail(err);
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
  return files::OverwriteFile(ScriptPath(file_name), cmd, 0600, files::ExistingMode::kOwnerOnly);
}

}  // namespace qel
