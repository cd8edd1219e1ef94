/*
 * Builds the two marker lines around the collapsed section, each stamped with the clock's whole
 * seconds at the moment of the call.
 */
#include "gate/ci/gitlab.h"

#include "gate/format.h"

namespace qel::gate::ci {

std::string GitlabWriter::Seconds() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch())
          .count());
}

// The section name qel_gate must be the one FoldClose writes, since GitLab pairs the markers by
// it.
std::string GitlabWriter::FoldOpen(std::string_view title) {
  return "\x1b[0Ksection_start:" + Seconds() + ":qel_gate[collapsed=true]\r\x1b[0K" +
         OneLine(title) + "\n";
}

std::string GitlabWriter::FoldClose() {
  return "\x1b[0Ksection_end:" + Seconds() + ":qel_gate\r\x1b[0K\n";
}

}  // namespace qel::gate::ci
