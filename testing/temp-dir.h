// A private temporary folder for one test, removed with everything in it when the owner goes.
//
//   Expected<TempDir> dir = TempDir::Create();
//   ASSERT_TRUE(dir) << dir.error().text();
//   std::string script = dir->Join("qel-api.sh");
#ifndef QEL_TESTING_TEMP_DIR_H_
#define QEL_TESTING_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "pkg/errors/error.h"

namespace qel::testutil {

class TempDir {
 public:
  // Makes a new folder, permission bits 0700, under $TMPDIR (or /tmp when that is unset or
  // empty), named `prefix` followed by a unique suffix.
  static Expected<TempDir> Create(std::string_view prefix = "qel-test-");

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Removes the folder and everything below it, also folders a test made unreadable or
  // unwritable. Symbolic links are removed, never followed.
  ~TempDir();

  // The folder's absolute path.
  const std::string& path() const { return path_; }

  // path() + "/" + name.
  std::string Join(std::string_view name) const;

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  void Remove();
  std::string path_;  // empty once moved from
};

// Makes `path` the process's working folder for the object's life, then goes back to the one
// before.
class WorkingDir {
 public:
  explicit WorkingDir(const std::filesystem::path& path);
  ~WorkingDir();
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_TEMP_DIR_H_
