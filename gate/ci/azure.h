// The writer for Azure Pipelines. The agent reads its logging commands from standard output, so
// in this mode everything meant for the log goes there, commands and progress in one order.
//
//   ##[group]qel-gate: workflow W ... ##[endgroup]   the fold (writer.h), a collapsed group
//   ##vso[task.logissue type=error]TITLE: TEXT       each reason, or the error, under the cap of
//                                                    writer.h: an error on the run's summary page
//                                                    and in the job's issues; a pass gets none
//   ##vso[task.setvariable variable=NAME;isoutput=true]VALUE
//                                                    each step output (values.h), named as the
//                                                    dotenv report names it (QEL_STATUS, ...)
//   ##vso[task.uploadsummary]PATH                    the --summary file, attached to the run's
//                                                    summary page, when --summary names one
//
// Outside text goes first through OneLine, then the "##[" and "##vso[" rule (guard.h), then the
// agent's escaping (AzureEscape): it cannot end a command's line, start a command of its own, or
// change what the agent reads back.
#ifndef QEL_GATE_CI_AZURE_H_
#define QEL_GATE_CI_AZURE_H_

#include <string>
#include <string_view>

#include "gate/ci/writer.h"

namespace qel::gate::ci {

// A logging command's message (the text after its "]") as the agent reads it back: '%' -> %AZP25
// (first, so that no code can be forged), CR -> %0D, LF -> %0A. qel-gate puts no outside text in
// a command's properties, whose ';' and ']' would need %3B and %5D too.
std::string AzureEscape(std::string_view text);

class AzureWriter final : public Writer {
 public:
  explicit AzureWriter(const WriterEnv& env) : Writer(env, CommandSyntax::kAzure) {}

  // Writes the step outputs as output variables and attaches the summary; never fails.
  Error WriteOutputs(const SuiteReport& suite, const ReportPaths& paths) override;

 private:
  std::string FoldOpen(std::string_view title) override;
  std::string FoldClose() override { return "##[endgroup]\n"; }
  void Annotation(Level level, std::string_view title, std::string_view message) override;
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_AZURE_H_
