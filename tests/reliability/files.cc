/*
 * Lists and searches what a run left in a folder tree, and finds a loopback port for tests that
 * want no server behind it. FilesHolding filters the list ListTree makes, so its results keep that
 * sorted order.
 */
#include "tests/reliability/files.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace qel::reliability {

namespace fs = std::filesystem;

std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads end the walk at the first failure, so a folder that cannot be opened
  // gives an empty list.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(fs::relative(it->path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FilesHolding(const std::string& dir, std::string_view needle) {
  std::vector<std::string> found;
  for (const std::string& name : ListTree(dir)) {
    std::string path = dir + "/" + name;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
    std::optional<std::string> text = ReadFile(path);
    if (text && text->find(needle) != std::string::npos) found.push_back(name);
  }
  return found;
}

int UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  // sin_port stays 0, which makes bind pick a free port; getsockname then tells which. Any failure
  // returns 0.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace qel::reliability
