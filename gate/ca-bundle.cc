#include "gate/ca-bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "pkg/errors/sys-error.h"
#include "pkg/files/files.h"

namespace qel::gate {
namespace {

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";

// Closes a descriptor when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Error CheckCaBundle(const std::string& path) {
  if (path.empty()) return Error("--cacert needs a file");
  const std::string flag = "--cacert " + path;
  if (files::CheckPath(path)) return Error(flag + ": " + SystemDescription(EINVAL));
  // Opened first, so that what is checked is what was opened.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return Error(flag + ": " + SystemDescription(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return Error(flag + ": " + SystemDescription(errno));
  if (S_ISDIR(st.st_mode)) return Error(flag + " is a folder, not a file of CA certificates");
  if (!S_ISREG(st.st_mode)) return Error(flag + " is not a regular file");
  // Read in blocks until the first certificate shows, keeping enough of each block's end for a
  // marker that straddles two.
  std::string window;
  char block[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error(flag + ": " + SystemDescription(errno));
    if (n == 0) break;
    window.append(block, static_cast<size_t>(n));
    if (window.find(kPemCertificate) != std::string::npos) return Error();
    window.erase(0, window.size() - std::min(window.size(), kPemCertificate.size() - 1));
  }
  return Error(flag + " holds no PEM certificate (\"" + std::string(kPemCertificate) + "\")");
}

}  // namespace qel::gate
