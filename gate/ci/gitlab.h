// The writer for GitLab CI: the progress lines in a collapsed section of the job log,
//
//   ESC[0Ksection_start:UNIX_SECONDS:qel_gate[collapsed=true]CR ESC[0Kqel-gate: workflow W
//   qel-gate: version VERSION
//   ... the progress lines ...
//   ESC[0Ksection_end:UNIX_SECONDS:qel_gate CR ESC[0K
//
// titled "qel-gate: N runs" for a suite.
// The title's outside text goes through OneLine, so it can neither end the line nor carry the
// ESC and CR a section marker needs. Values for later jobs go in the dotenv report (--dotenv).
#ifndef QEL_GATE_CI_GITLAB_H_
#define QEL_GATE_CI_GITLAB_H_

#include "gate/ci/guard.h"
#include "gate/ci/writer.h"

namespace qel::gate::ci {

class GitlabWriter final : public Writer {
 public:
  explicit GitlabWriter(const WriterEnv& env);

  Output& progress() override { return guard_; }
  void BeginProgress(bool following, std::string_view id) override;
  void BeginSuiteProgress(std::size_t runs) override;
  void EndProgress() override;
  using Writer::Annotate;
  void Annotate(const SuiteReport&, std::string_view) override {}
  using Writer::WriteOutputs;
  Error WriteOutputs(const SuiteReport&, const ReportFiles&) override { return Error(); }

 private:
  std::string Seconds();
  // Opens the section, titled `title` (made one line here).
  void Open(std::string_view title);

  GuardedOutput guard_;
  bool open_ = false;  // whether a fold is open
  Clock& clock_;
  const std::string version_;
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_GITLAB_H_
