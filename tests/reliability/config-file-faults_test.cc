// Configuration files that are not what they should be: a folder, unreadable, missing, 10 MB long,
// nested a million levels deep, holding a 10 MB value. Run through the built qel-cli (launch)
// against a running sandbox.
//
// None may crash the tool or overflow its stack. A file that cannot be read or decoded ends the
// run with exit status 1, one line on standard output ("open ..." or "Error decoding JSON: ...")
// and nothing written; a file that decodes to a usable entry runs the launch as usual.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sandbox/credentials.h"
#include "testing/sandbox.h"
#include "tests/reliability/files.h"
#include "tests/reliability/parallel.h"
#include "tests/reliability/qel-cli.h"
#include "tests/reliability/workspace.h"

namespace qel::reliability {
namespace {

using testutil::Sandbox;

constexpr std::string_view kKey = "config-suite-secret-51d0e2";
constexpr size_t k10MB = 10 * 1024 * 1024;

struct ConfigCase {
  std::string name;
  // Makes the configuration at `path`; `entry` is one usable entry, as JSON text.
  std::function<void(const std::string& path, const std::string& entry)> make;
  int exit_code;
  // What standard output starts with; "{" for the service's answer.
  std::string output_start;
};

// The entry as an object, for cases that build around it.
std::string Members(const std::string& entry) { return entry.substr(1, entry.size() - 2); }

std::vector<ConfigCase> ConfigCases(const std::string& name_of_file) {
  auto text = [](std::function<std::string(const std::string& entry)> content) {
    return [content](const std::string& path, const std::string& entry) {
      WriteFile(path, content(entry));
    };
  };
  std::vector<ConfigCase> cases = {
      {"a folder", [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0700); },
       1, "Error decoding JSON: read " + name_of_file + ": is a directory\n"},
      {"missing", [](const std::string&, const std::string&) {}, 1,
       "open " + name_of_file + ": no such file or directory\n"},
      {"empty", text([](const std::string&) { return ""; }), 1, "Error decoding JSON: EOF\n"},
      {"10 MB of white space before the entry",
       text([](const std::string& e) { return std::string(k10MB, ' ') + "[" + e + "]"; }), 0, "{"},
      {"10 MB of garbage after the entry",
       text([](const std::string& e) { return "[" + e + "]" + std::string(k10MB, '{'); }), 0, "{"},
      {"10 MB of further entries", text([](const std::string& e) {
         std::string s = "[" + e;
         while (s.size() < k10MB) s += ",null,{\"apiKey\":\"other\"}";
         return s + "]";
       }),
       0, "{"},
      {"10 MB of open brackets", text([](const std::string&) { return std::string(k10MB, '['); }),
       1, "Error decoding JSON: unexpected EOF\n"},
      {"a million levels under an ignored key", text([](const std::string& e) {
         return "[{\"deep\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "," +
                Members(e) + "}]";
       }),
       0, "{"},
      {"a million levels as a value", text([](const std::string& e) {
         return "[{" + Members(e) + ",\"delay\":" + std::string(1'000'000, '[') +
                std::string(1'000'000, ']') + "}]";
       }),
       1,
       "Error decoding JSON: cannot use array as the value of \"delay\": want a string or null\n"},
      // The body of the request is one argument of curl: the kernel refuses one over 128 KB.
      {"a 10 MB workflow id", text([](const std::string& e) {
         return "[{" + Members(e) + ",\"workflowId\":\"" + std::string(k10MB, 'w') + "\"}]";
       }),
       1, "Error: exit status 126\n"},
  };
  if (::geteuid() != 0) {  // permission bits do not stop root
    cases.push_back({"unreadable",
                     [](const std::string& path, const std::string& entry) {
                       WriteFile(path, "[" + entry + "]");
                       ::chmod(path.c_str(), 0);
                     },
                     1, "open " + name_of_file + ": permission denied\n"});
  }
  return cases;
}

TEST(ConfigFileFaultsTest, NeverCrashAndFailCleanly) {
  Expected<Sandbox> sandbox = Sandbox::Start({"--api-key", std::string(kKey)});
  ASSERT_TRUE(sandbox) << sandbox.error().text();
  const std::string entry = nlohmann::json{
      {"api", "launch-experiment"},
      {"accountId", sandbox::kDefaultAccountId},
      {"organizationId", sandbox::kDefaultOrgId},
      {"projectId", sandbox::kDefaultProjectId},
      {"workflowId", "demo-complete"},
      {"apiKey", kKey},
      {"server",
       sandbox->url()}}.dump();
  // The file sits in the working folder and is named relative to it.
  const std::string name = "config.json";
  const std::vector<ConfigCase> cases = ConfigCases(name);

  std::vector<std::vector<std::string>> results = ParallelMap<
      std::vector<std::string>>(cases.size(), 4, [&](size_t i) {
    const ConfigCase& c = cases[i];
    Expected<Workspace> ws = Workspace::Create();
    if (!ws) return std::vector<std::string>{ws.error().text()};
    c.make(ws->work() + "/" + name, entry);
    Expected<ProcessResult> r = ws->Run({QelCliPath(), "generate", "--config", name}, HostPath());
    if (!r) return std::vector<std::string>{r.error().text()};
    std::vector<std::string> problems;
    if (r->signal != 0) problems.push_back("died of signal " + std::to_string(r->signal));
    if (r->exit_code != c.exit_code)
      problems.push_back("exit status " + std::to_string(r->exit_code));
    if (!r->out.starts_with(c.output_start)) problems.push_back("printed " + r->out.substr(0, 300));
    if (!r->err.empty()) problems.push_back("standard error: " + r->err.substr(0, 300));
    if (c.exit_code == 1 && c.output_start.starts_with("Error decoding") &&
        ListTree(ws->work()) != std::vector<std::string>{name}) {
      problems.push_back("wrote files although the configuration was refused");
    }
    if (!ListTree(ws->tmp()).empty()) problems.push_back("left files in TMPDIR");
    for (const std::string& leak : ws->KeyLeaks(*r, kKey, "qel-api.sh")) {
      if (leak != "work/" + name) problems.push_back("the key shows in " + leak);
    }
    return problems;
  });
  for (size_t i = 0; i < cases.size(); ++i) {
    for (const std::string& problem : results[i]) ADD_FAILURE() << cases[i].name << ": " << problem;
  }
}

}  // namespace
}  // namespace qel::reliability
