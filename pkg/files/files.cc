/*
 * Writes files through raw descriptors and reports the first step that failed as an Error naming
 * the caller's path. The path writers share one course: CheckPath, open, WriteAll, close, with an
 * early error skipping the steps that depend on it but not the close. Replacement adds a temporary
 * file and a rename, and the locked append adds a lock and a rollback.
 */
#include "pkg/files/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pkg/errors/sys-error.h"

namespace qel::files {
namespace {

// The file-creation mask, read without changing it for good.
mode_t CurrentMask() {
  // umask tells the old mask only by setting a new one, so 077 is in force for the moment between
  // the two calls.
  mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

}  // namespace

bool WriteAll(int fd, std::string_view data) {
  // A write may take only part of the data: if 5 of 8 bytes go in, the next round writes the other
  // 3.
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Error CheckPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return SysError("open", path, EINVAL);
  return Error();
}

Error OverwriteFile(const std::string& path, std::string_view data, mode_t mode,
                    ExistingMode existing) {
  if (Error err = CheckPath(path)) return err;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return SysError("open", path, errno);
  Error err;
  struct stat st;
  // The bits are narrowed before any data goes in, so 0644 becomes 0600 while the file is still
  // empty. If that fails, nothing is written.
  if (existing == ExistingMode::kOwnerOnly && ::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 &&
      ::fchmod(fd, st.st_mode & 07700) != 0) {
    err = SysError("chmod", path, errno);
  }
  if (!err && !WriteAll(fd, data)) err = SysError("write", path, errno);
  // An earlier error is kept over one from close.
  if (::close(fd) != 0 && !err && errno != EINTR) err = SysError("close", path, errno);
  return err;
}

Error WriteOutputFile(const std::string& path, std::string_view data) {
  return OverwriteFile(path, data, 0644, ExistingMode::kKeep);
}

Error ReplaceFileAtomically(const std::string& path, std::string_view data) {
  if (Error err = CheckPath(path)) return err;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file is in the target's own folder because rename cannot cross file systems:
  // out/a.json is written first as out/.a.json.XXXXXX, with the X's filled in by mkstemp.
  std::string temp = dir + "." + base + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return SysError("open", path, errno);
  Error err;
  // mkstemp creates the file as 0600, so the usual mode is set by hand: a mask of 027 gives 0640.
  if (::fchmod(fd, 0644 & ~CurrentMask()) != 0) err = SysError("chmod", path, errno);
  if (!err && !WriteAll(fd, data)) err = SysError("write", path, errno);
  // Flushed before the rename, so that the new name does not reach the disk ahead of its contents.
  if (!err && ::fsync(fd) != 0) err = SysError("write", path, errno);
  if (::close(fd) != 0 && !err && errno != EINTR) err = SysError("write", path, errno);
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = SysError("rename", path, errno);
  if (err) ::unlink(temp.c_str());
  return err;
}

Error AppendToFile(const std::string& path, std::string_view data) {
  if (Error err = CheckPath(path)) return err;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return SysError("open", path, errno);
  Error err;
  if (!WriteAll(fd, data)) err = SysError("write", path, errno);
  if (::close(fd) != 0 && !err && errno != EINTR) err = SysError("write", path, errno);
  return err;
}

Error AppendLinesLocked(const std::string& path, const std::vector<std::string>& lines) {
  if (Error err = CheckPath(path)) return err;
  if (lines.empty()) return Error();
  // Opened for reading too, because pread has to look at the last byte.
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return SysError("open", path, errno);
  // Every return inside the lambda leads to the one close below.
  Error err = [&] {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return SysError("lock", path, errno);
    }
    struct stat st {};
    // The size is taken under the lock, as another appender may have changed it during the wait.
    // It is also the length to go back to on failure.
    if (::fstat(fd, &st) != 0) return SysError("stat", path, errno);
    const off_t old_size = st.st_size;
    bool whole = true;
    // Starting as '\n' means that an empty file gets no extra newline.
    char last = '\n';
    if (old_size > 0 && ::pread(fd, &last, 1, old_size - 1) != 1) whole = false;
    if (whole && last != '\n') whole = WriteAll(fd, "\n");
    for (size_t i = 0; whole && i < lines.size(); ++i) whole = WriteAll(fd, lines[i]);
    if (whole) return Error();
    // Built before ftruncate, which can overwrite errno.
    Error failed = SysError("write", path, errno);
    // What went in of this append comes out again: the file holds what it held before.
    while (::ftruncate(fd, old_size) != 0 && errno == EINTR) {
    }
    return failed;
  }();
  ::close(fd);  // releases the lock
  return err;
}

}  // namespace qel::files
