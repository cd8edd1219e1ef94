#include "gate/ci/azure.h"

#include <filesystem>
#include <system_error>

#include "gate/format.h"
#include "gate/report/values.h"

namespace qel::gate::ci {
namespace {

// Outside text as a command may carry it, before the runner's escaping.
std::string Safe(std::string_view text) { return CommandText(text, CommandSyntax::kAzure); }

}  // namespace

std::string AzureEscape(std::string_view text) {
  return ReplaceEach(text, {{'%', "%AZP25"}, {'\r', "%0D"}, {'\n', "%0A"}});
}

std::string AzureWriter::FoldOpen(std::string_view title) {
  return "##[group]" + Safe(title) + "\n";
}

void AzureWriter::Annotation(Level level, std::string_view title, std::string_view message) {
  if (level == Level::kNotice) return;  // the verdict line after the fold tells a pass
  log().WriteOwn(std::string("##vso[task.logissue type=") +
                 (level == Level::kError ? "error" : "warning") + "]" +
                 AzureEscape(Safe(std::string(title) + ": " + std::string(message))) + "\n");
}

Error AzureWriter::WriteOutputs(const SuiteReport& suite, const ReportPaths& paths) {
  std::string out;
  for (const Field& f : StepOutputs(suite, paths)) {
    out += "##vso[task.setvariable variable=" + VariableName(f.name) + ";isoutput=true]" +
           AzureEscape(Safe(f.value)) + "\n";
  }
  // The agent takes a file by its absolute path.
  // A summary that could not be written is not attached: the file may be missing, or an old one.
  if (const std::string& summary = paths.Of("summary"); !summary.empty() && !suite.write_failed) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(summary, ec);
    out += "##vso[task.uploadsummary]" + AzureEscape(Safe(ec ? summary : path.string())) + "\n";
  }
  log().WriteOwn(out);
  return Error();
}

}  // namespace qel::gate::ci
