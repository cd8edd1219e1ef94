/*
 * Reads, writes and inspects files for tests, reporting failure through an empty optional or
 * false.
 */
#include "testing/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace qel::testutil {

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) != 0) {
    // A signal can interrupt a read before any bytes arrive; that is no failure, so the read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (n < 0) return std::nullopt;  // a folder, say
  return text;
}

bool WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so the check has to come after it to catch a late
  // write error.
  out.close();
  return static_cast<bool>(out);
}

std::optional<mode_t> ModeOf(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  // Drops the file type bits: 0100644 becomes 0644.
  return st.st_mode & 07777;
}

std::optional<std::string> ReadGolden(std::string_view path) {
  return ReadFile(std::filesystem::path(QEL_SOURCE_DIR) / path);
}

}  // namespace qel::testutil
