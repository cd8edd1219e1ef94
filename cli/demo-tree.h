// A command tree shaped like the real program's, for the layer's tests and cli-demo: the root
// "qel-cli" ("CLI to generate api", no handler) with "generate" and its text flags.
// Completion hints: --api offers the operation names; --config, --file-name and --output offer
// file names.
#ifndef QEL_CLI_DEMO_TREE_H_
#define QEL_CLI_DEMO_TREE_H_

#include <memory>
#include <string_view>

#include "cli/command.h"

namespace qel::cli::demo {

// The default of --server in this tree.
inline constexpr std::string_view kServer = "https://chaos.example.test/api/query";

// The tree; `generate` is the handler of "generate".
std::unique_ptr<Command> Tree(Handler generate);

}  // namespace qel::cli::demo

#endif  // QEL_CLI_DEMO_TREE_H_
