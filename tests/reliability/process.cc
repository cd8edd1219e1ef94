/*
 * Looks up PATH afresh on each call and resolves tool names against it, so a changed environment
 * shows at once.
 */
#include "tests/reliability/process.h"

#include <cstdlib>
#include <filesystem>

#include "pkg/process/process.h"

namespace qel::reliability {

std::string HostPath() {
  const char* path = std::getenv("PATH");
  // Only an unset PATH gets the fallback; one set to nothing stays empty.
  return path ? path : "/usr/bin:/bin";
}

Expected<std::string> FindProgram(std::string_view program) {
  Expected<std::string> found = process::FindProgram(program, HostPath());
  if (!found) return Fail(Error(std::string(program) + " is not on PATH"));
  // PATH may hold relative entries; an absolute result still works for a child started in another
  // folder.
  return std::filesystem::absolute(*found).lexically_normal().string();
}

}  // namespace qel::reliability
