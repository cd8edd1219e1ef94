/*
 * Sets up a private folder tree, runs commands inside it, and then searches their output and
 * leftover files for a key. Create must succeed first, since Run uses the subfolders it makes.
 * KeyLeaks reads the folders as they are when called, so call it after the run and before the
 * workspace goes away.
 */
#include "tests/reliability/workspace.h"

#include <sys/stat.h>

#include "tests/reliability/files.h"

namespace qel::reliability {

Expected<Workspace> Workspace::Create() {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create("qel-reliability-");
  if (!dir) return Fail(dir.error());
  Workspace ws(std::move(*dir));
  for (const std::string& sub : {ws.work(), ws.tmp(), ws.tools().path()}) {
    if (::mkdir(sub.c_str(), 0700) != 0) return Fail(Error("mkdir " + sub + " failed"));
  }
  return ws;
}

Expected<ProcessResult> Workspace::Run(const std::vector<std::string>& command,
                                       const std::string& path,
                                       std::vector<std::pair<std::string, std::string>> env) const {
  // PATH and TMPDIR go ahead of the caller's variables.
  env.insert(env.begin(), {{"PATH", path}, {"TMPDIR", tmp()}});
  return RunProcess(command, {.cwd = work(), .env = std::move(env)});
}

std::vector<std::string> Workspace::KeyLeaks(const ProcessResult& r, std::string_view key,
                                             const std::string& script) const {
  std::vector<std::string> leaks;
  if (r.out.find(key) != std::string::npos) leaks.push_back("standard output");
  if (r.err.find(key) != std::string::npos) leaks.push_back("standard error");
  for (const std::string& name : FilesHolding(work(), key)) {
    if (name != script) {
      leaks.push_back("work/" + name);
    } else if (ModeOf(work() + "/" + name).value_or(0777) & 077) {
      leaks.push_back("work/" + name + ", which others may read");
    }
  }
  for (const std::string& name : FilesHolding(tmp(), key)) leaks.push_back("TMPDIR/" + name);
  return leaks;
}

}  // namespace qel::reliability
