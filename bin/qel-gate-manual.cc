// qel-gate-manual: a build tool, not installed. Prints the sections of the qel-gate(1) manual
// page that go beyond the program's help (gate/manual.h), in help2man's include format, for
// packaging/make-manpage.sh.
#include <cstdio>
#include <string>

#include "gate/manual.h"

int main() {
  const std::string text = qel::gate::ManualInclude(qel::gate::ManualSections());
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
