// cli-demo: the demo tree (cli/demo-tree.h) as a program, to try help, errors and shell
// completion. `generate` prints each flag that was given as NAME=VALUE, then each positional
// argument as arg=VALUE, one per line.
#include <string>

#include "cli/demo-tree.h"
#include "cli/execute.h"

namespace {

int Generate(const qel::cli::Call& call) {
  std::string out;
  for (const qel::cli::FlagDef& f : call.command.flags()) {
    if (call.flags.Changed(f.name)) out += f.name + "=" + call.flags.Text(f.name) + "\n";
  }
  for (const std::string& a : call.args) out += "arg=" + a + "\n";
  call.io.out.Write(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto root = qel::cli::demo::Tree(Generate);
  qel::cli::Io io = qel::cli::StandardIo();
  qel::Expected<int> status = qel::cli::Run(*root, qel::cli::ArgsOf(argc, argv), io);
  if (!status) {
    io.err.Write("Error: " + status.error().text() + "\n");
    return 1;
  }
  return *status;
}
