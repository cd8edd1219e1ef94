/*
 * Lets tests run the kit tree in memory or a real program as a child, and fetch the texts they
 * compare with. Failures come back as values rather than ending the test: a missing golden file as
 * a placeholder text, a program that could not be run as status -1.
 */
#include "testing/cli/test-util.h"

#include "cli/execute.h"
#include "cli/io.h"
#include "testing/cli/kit-tree.h"
#include "testing/files.h"
#include "testing/subprocess.h"

namespace qel::cli::test {

std::string Golden(const std::string& name) {
  const std::string path = "cli/testdata/" + name;
  return testutil::ReadGolden(path).value_or("<no golden file " + path + ">");
}

std::string UsageOf(const std::string& help) {
  std::size_t at = help.find("Usage:\n");
  return at == std::string::npos ? help : help.substr(at);
}

KitRun RunKit(const std::vector<std::string>& args) {
  // Outlives the handler that fills it, which is called inside Run below; it stays empty when no
  // handler is reached.
  std::optional<KitCall> recorded;
  auto root = KitTree([&recorded](const Call& call) {
    KitCall c{call.command.path(), {}, {call.args.begin(), call.args.end()}};
    for (const FlagDef& f : call.command.flags()) {
      if (call.flags.Changed(f.name)) c.given.emplace_back(f.name, call.flags.Text(f.name));
    }
    recorded = std::move(c);
    return 7;
  });
  StringOutput out, err;
  Io io{out, err};
  Expected<int> result = Run(*root, args, io);
  return KitRun{out.text(), err.text(), std::move(result), std::move(recorded)};
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::filesystem::path& dir) {
  // env -i gives the program exactly `env` and looks it up in that PATH.
  std::vector<std::string> command = {"/usr/bin/env", "-i"};
  // env takes leading NAME=VALUE words as variables and the first other word as the program, so
  // `env` has to go before `argv`.
  command.insert(command.end(), env.begin(), env.end());
  command.insert(command.end(), argv.begin(), argv.end());
  Expected<testutil::RunOutput> r = testutil::RunProgram(command, {.cwd = dir.string()});
  if (!r) return ProcessResult{.status = -1, .out = "", .err = r.error().text()};
  return ProcessResult{.status = r->exit_code, .out = std::move(r->out), .err = std::move(r->err)};
}

}  // namespace qel::cli::test
