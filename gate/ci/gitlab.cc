#include "gate/ci/gitlab.h"

#include "gate/format.h"

namespace qel::gate::ci {

GitlabWriter::GitlabWriter(const WriterEnv& env)
    : guard_(env.err, /*brackets=*/false), clock_(env.clock), version_(env.version) {}

std::string GitlabWriter::Seconds() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch())
          .count());
}

void GitlabWriter::Open(std::string_view title) {
  EndProgress();
  open_ = true;
  guard_.WriteOwn("\x1b[0Ksection_start:" + Seconds() + ":qel_gate[collapsed=true]\r\x1b[0K" +
                  OneLine(title) + "\n");
  guard_.Write("qel-gate: version " + OneLine(version_) + "\n");
}

void GitlabWriter::BeginProgress(bool following, std::string_view id) {
  Open(std::string("qel-gate: ") + (following ? "run " : "workflow ") + std::string(id));
}

void GitlabWriter::BeginSuiteProgress(std::size_t runs) {
  Open("qel-gate: " + Count(runs, "run", "runs"));
}

void GitlabWriter::EndProgress() {
  if (!open_) return;
  open_ = false;
  guard_.WriteOwn("\x1b[0Ksection_end:" + Seconds() + ":qel_gate\r\x1b[0K\n");
}

}  // namespace qel::gate::ci
