/*
 * Looks for what would keep a report from being written, using stat and faccessat alone, so no
 * file is created or changed. CheckReportTargets puts the flag and path before the reason
 * WriteFault gives, and stops at the first.
 */
#include "gate/writable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "pkg/errors/sys-error.h"

namespace qel::gate {

std::string WriteFault(const std::string& path) {
  const std::filesystem::path p(path);
  struct stat st {};
  // A failed stat is no fault yet: the report may not exist, and the folder checks below decide.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "it is a folder";
  if (!p.has_filename()) return "it names a folder";  // "out/"
  // A bare name such as "out.xml" has no parent path, so the working folder is checked.
  const std::string dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return "the folder " + dir + " does not exist";
    if (errno == ENOTDIR) return dir + " is not a folder";
    return SysError("stat", dir, errno).text();
  }
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  // The effective ids decide, as they do for the write itself.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "the folder " + dir + " is not writable";
  }
  return "";
}

Error CheckReportTargets(std::span<const ReportTarget> targets) {
  for (const ReportTarget& t : targets) {
    if (t.path.empty()) continue;
    if (std::string why = WriteFault(t.path); !why.empty()) {
      std::string text = "cannot write the report: ";
      text += t.flag + " " + t.path + ": " + why;
      return Error(std::move(text));
    }
  }
  return Error();
}

}  // namespace qel::gate
