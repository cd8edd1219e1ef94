/*
 * Creates a uniquely named folder and deletes its whole tree when the owning object is destroyed
 * or assigned over. An empty path_ marks an object that owns nothing, which lets Remove run on
 * moved-from objects. WorkingDir separately swaps the current folder, which belongs to the process
 * and so changes for its other threads too.
 */
#include "testing/temp-dir.h"

#include <errno.h>
#include <stdlib.h>

#include <filesystem>

#include "pkg/errors/sys-error.h"

namespace qel::testutil {
namespace {

namespace fs = std::filesystem;

// Gives the owner full access to every folder below `root`, so that everything can be removed.
void OpenUp(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // permissions() follows links, so a link is skipped to leave the folder it points to alone.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
}

}  // namespace

Expected<TempDir> TempDir::Create(std::string_view prefix) {
  const char* tmp = ::getenv("TMPDIR");
  std::string pattern = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  std::string name = pattern;  // mkdtemp fills in the Xs even when it fails
  if (::mkdtemp(name.data()) == nullptr) return Fail(SysError("mkdtemp", pattern, errno));
  pattern = std::move(name);
  std::error_code ec;
  // Made absolute because $TMPDIR may be relative, and a later change of working folder would then
  // make Remove look in the wrong place.
  fs::path absolute = fs::absolute(pattern, ec);
  return TempDir(ec ? pattern : absolute.string());
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { Remove(); }

std::string TempDir::Join(std::string_view name) const {
  std::string p = path_;
  p += '/';
  p += name;
  return p;
}

void TempDir::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  if (fs::remove_all(path_, ec) == static_cast<std::uintmax_t>(-1) || ec) {
    // A folder without owner access can stop the first pass; the second runs after access is
    // restored.
    OpenUp(path_);
    fs::remove_all(path_, ec);
  }
  path_.clear();
}

WorkingDir::WorkingDir(const std::filesystem::path& path) : old_(fs::current_path()) {
  fs::current_path(path);
}

WorkingDir::~WorkingDir() {
  // The error_code overload, as a destructor must not throw.
  std::error_code ignored;
  fs::current_path(old_, ignored);
}

}  // namespace qel::testutil
