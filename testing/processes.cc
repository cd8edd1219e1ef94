#include "testing/processes.h"

#include <filesystem>
#include <sstream>

#include "testing/files.h"

namespace qel::testutil {

std::vector<ProcessInfo> Processes() {
  namespace fs = std::filesystem;
  std::vector<ProcessInfo> all;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The command name in /proc/PID/stat stands in parentheses and may hold any byte: what
    // follows the last ')' is the state and the parent.
    std::string stat = ReadFile(entry.path() / "stat").value_or("");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;  // gone meanwhile
    ProcessInfo p;
    p.pid = std::stoi(name);
    std::istringstream rest(stat.substr(close + 1));
    rest >> p.state >> p.parent;
    p.args = ReadFile(entry.path() / "cmdline").value_or("");
    all.push_back(std::move(p));
  }
  return all;
}

}  // namespace qel::testutil
