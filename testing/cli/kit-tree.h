// A small command tree of its own for the command-line layer's tests, unlike any program's:
//
//   kit            "Keeps a kit of notes"; no handler
//     add          --title, --tag `label` (default "inbox"; completes home, inbox, work),
//                  --from (completes file names), the bool flag --pin; an example
//     show [pattern]  --format (default "plain"; completes plain, json)
//     purge        hidden; takes no arguments
//
// Every command with a handler runs `handler`.
#ifndef QEL_TESTING_CLI_KIT_TREE_H_
#define QEL_TESTING_CLI_KIT_TREE_H_

#include <memory>

#include "cli/command.h"

namespace qel::cli::test {

std::unique_ptr<Command> KitTree(const Handler& handler);

}  // namespace qel::cli::test

#endif  // QEL_TESTING_CLI_KIT_TREE_H_
