// qel-gate's process: the real side effects wired to the command line.
#ifndef QEL_GATE_EXECUTE_H_
#define QEL_GATE_EXECUTE_H_

namespace qel::gate {

// Installs the stop signals' handlers, looks up curl in PATH, runs the process's arguments with
// the standard streams, and ends the process with the status; after a stop signal, by that signal.
[[noreturn]] void Execute(int argc, const char* const* argv);

}  // namespace qel::gate

#endif  // QEL_GATE_EXECUTE_H_
