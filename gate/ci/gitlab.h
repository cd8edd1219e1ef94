// The writer for GitLab CI: the progress lines in a collapsed section of the job log,
//
//   ESC[0Ksection_start:UNIX_SECONDS:qel_gate[collapsed=true]CR ESC[0Kqel-gate: workflow W
//   qel-gate: version VERSION
//   ... the progress lines ...
//   ESC[0Ksection_end:UNIX_SECONDS:qel_gate CR ESC[0K
//
// The title's outside text goes through OneLine, so it can neither end the line nor carry the
// ESC and CR a section marker needs. No annotations; values for later jobs go in the dotenv
// report (--dotenv).
#ifndef QEL_GATE_CI_GITLAB_H_
#define QEL_GATE_CI_GITLAB_H_

#include "gate/ci/writer.h"

namespace qel::gate::ci {

class GitlabWriter final : public Writer {
 public:
  explicit GitlabWriter(const WriterEnv& env)
      : Writer(env, CommandSyntax::kColons), clock_(env.clock) {}

 private:
  std::string FoldOpen(std::string_view title) override;
  std::string FoldClose() override;
  std::string Seconds();

  Clock& clock_;
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_GITLAB_H_
