// Reading files back in tests.
#ifndef QEL_TESTING_FILES_H_
#define QEL_TESTING_FILES_H_

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qel::testutil {

// The whole contents of the file at `path`; empty when it can't be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The permission bits of `path` (following links); 0 when it does not exist.
inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace qel::testutil

#endif  // QEL_TESTING_FILES_H_
