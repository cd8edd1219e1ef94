// qel-gate: gates a CI pipeline on a chaos experiment run: launches or follows the run, waits for
// it, judges it and writes reports.
#include "gate/execute.h"

int main(int argc, char** argv) { qel::gate::Execute(argc, argv); }
