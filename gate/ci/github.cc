/*
 * Turns the writer's fold, annotations and step outputs into the text GitHub Actions reads.
 * Commands go to the log as lines that start with "::", while outputs go as name=value lines to
 * the file the runner names. Outside text in a command is guarded for the command syntax first and
 * escaped for its place second.
 */
#include "gate/ci/github.h"

#include "gate/format.h"
#include "gate/report/values.h"
#include "pkg/files/files.h"

namespace qel::gate::ci {
namespace {

// Outside text as a command may carry it, before the runner's escaping.
std::string Safe(std::string_view text) { return CommandText(text, CommandSyntax::kGithub); }

}  // namespace

std::string ActionsMessage(std::string_view text) {
  return ReplaceEach(text, {{'%', "%25"}, {'\r', "%0D"}, {'\n', "%0A"}});
}

std::string ActionsProperty(std::string_view text) {
  return ReplaceEach(text,
                     {{'%', "%25"}, {'\r', "%0D"}, {'\n', "%0A"}, {':', "%3A"}, {',', "%2C"}});
}

std::string StepOutputLines(const SuiteReport& suite, const ReportPaths& paths) {
  std::string out;
  for (const Field& f : StepOutputs(suite, paths)) {
    out += std::string(f.name) + "=" + OneLine(f.value) + "\n";
  }
  return out;
}

// Both a missing getenv and an unset GITHUB_OUTPUT end as an empty path, which WriteOutputs takes
// as nothing to write and no error.
GithubWriter::GithubWriter(const WriterEnv& env)
    : Writer(env, CommandSyntax::kGithub),
      output_file_(env.getenv ? env.getenv("GITHUB_OUTPUT").value_or("") : "") {}

std::string GithubWriter::FoldOpen(std::string_view title) {
  return "::group::" + ActionsMessage(Safe(title)) + "\n";
}

void GithubWriter::Annotation(Level level, std::string_view title, std::string_view message) {
  const char* command = level == Level::kError     ? "::error"
                        : level == Level::kWarning ? "::warning"
                                                   : "::notice";
  // A "::" left in the title would end the properties early, so its colons are escaped; the
  // message runs to the end of the line and keeps its own.
  log().WriteOwn(std::string(command) + " title=" + ActionsProperty(Safe(title)) +
                 "::" + ActionsMessage(Safe(message)) + "\n");
}

Error GithubWriter::WriteOutputs(const SuiteReport& suite, const ReportPaths& paths) {
  if (output_file_.empty()) return Error();
  if (Error e = files::AppendToFile(output_file_, StepOutputLines(suite, paths))) {
    return Error("cannot write the step outputs: " + e.text());
  }
  return Error();
}

}  // namespace qel::gate::ci
