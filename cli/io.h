// Where the command-line layer writes: the two output streams of a run.
//
// The layer and the handlers write whole messages through an Io: StandardIo() in the real
// program, StringOutput objects in tests.
#ifndef QEL_CLI_IO_H_
#define QEL_CLI_IO_H_

#include "pkg/env/output.h"

namespace qel::cli {

using qel::FdOutput;
using qel::Output;
using qel::StringOutput;

// The streams of one run. Both outputs must outlive the run.
struct Io {
  Output& out;  // standard output: help, completion scripts and answers, the handlers' results
  Output& err;  // standard error: the layer's error reports
};

// The process's standard output and standard error (file descriptors 1 and 2).
Io StandardIo();

}  // namespace qel::cli

#endif  // QEL_CLI_IO_H_
