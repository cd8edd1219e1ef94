// kit: the layer's test tree (testing/cli/kit-tree.h) as a program, for completion in real shells
// and for trying the layer by hand. A command prints its path, then each flag given as
// NAME=VALUE and each positional argument as arg=VALUE, one per line.
#include <string>

#include "cli/execute.h"
#include "testing/cli/kit-tree.h"

namespace {

int Echo(const qel::cli::Call& call) {
  std::string out = call.command.path() + "\n";
  for (const qel::cli::FlagDef& f : call.command.flags()) {
    if (call.flags.Changed(f.name)) out += f.name + "=" + call.flags.Text(f.name) + "\n";
  }
  for (const std::string& a : call.args) out += "arg=" + a + "\n";
  call.io.out.Write(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto root = qel::cli::test::KitTree(Echo);
  qel::cli::Io io = qel::cli::StandardIo();
  qel::Expected<int> status = qel::cli::Run(*root, qel::cli::ArgsOf(argc, argv), io);
  if (!status) {
    io.err.Write("Error: " + status.error().text() + "\n");
    return 1;
  }
  return *status;
}
