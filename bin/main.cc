// qel-cli: starts, monitors and validates chaos experiment runs on the experiment service.
#include "cmd/cmd.h"

int main(int argc, char** argv) { qel::cmd::Execute(argc, argv); }
