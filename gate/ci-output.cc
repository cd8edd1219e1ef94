#include "gate/ci-output.h"

#include "gate/report/writable.h"
#include "pkg/build/build-settings.h"

namespace qel::gate {
void DeclareCiFlags(cli::Command& command) {
  command
      .AddFlag(cli::TextFlag{
          .name = "ci",
          .default_value = "auto",
          .usage = "The CI to write for, by `name`: github, gitlab, plain, or auto (from "
                   "$GITHUB_ACTIONS, $GITLAB_CI)",
          .values = {"auto", "github", "gitlab", "plain"}})
      .AddFlag(cli::TextFlag{.name = "dotenv",
                             .usage = "Write a dotenv report (QEL_NOTIFY_ID=... lines) to this "
                                      "`file`",
                             .files = true})
      .AddFlag(cli::BoolFlag{.name = "version", .usage = "Print qel-gate's version and exit"});
}

std::string VersionLine() { return "qel-gate " + std::string(build::kVersion) + "\n"; }

Error CheckReportPaths(const ReportPaths& paths) {
  const ReportTarget targets[] = {{"--junit", paths.junit},
                                  {"--json", paths.json},
                                  {"--summary", paths.summary},
                                  {"--dotenv", paths.dotenv}};
  return CheckReportTargets(targets);
}

CiOutput::CiOutput(std::string_view ci, Output& err, Clock& clock, const Getenv& getenv, bool live)
    : mode_(ci::ChooseMode(ci, getenv)),
      writer_(ci::NewWriter(mode_ ? *mode_ : ci::Mode::kPlain,
                            ci::WriterEnv{.err = err,
                                          .clock = clock,
                                          .version = build::kVersion,
                                          .github_output = getenv("GITHUB_OUTPUT").value_or("")})),
      progress_(writer_->progress(), live) {
  progress_.BeforeVerdict([this] { writer_->EndProgress(); });
}

void CiOutput::Fail(const Error& error) {
  progress_.Failed(error.text());
  Report failed;
  failed.outcome.error = error.text();
  writer_->Annotate(failed, "");
}

int CiOutput::Finish(const SuiteReport& suite, const ReportPaths& paths) {
  writer_->Annotate(suite, WholeListIn(paths));
  bool write_failed = false;
  if (Error e = WriteReports(paths, suite)) {
    Fail(e);
    write_failed = true;
  }
  const ci::ReportFiles files{.junit = paths.junit, .json = paths.json, .summary = paths.summary};
  Error outputs;
  if (write_failed) {
    SuiteReport told = suite;
    told.write_failed = true;
    outputs = writer_->WriteOutputs(told, files);
  } else {
    outputs = writer_->WriteOutputs(suite, files);
  }
  if (outputs) {
    Fail(outputs);
    write_failed = true;
  }
  return write_failed ? static_cast<int>(Outcome::Status::kError)
                      : static_cast<int>(SuiteStatus(suite));
}

int CiOutput::Finish(const Report& report, const ReportPaths& paths) {
  return Finish(OneRun(report), paths);
}

}  // namespace qel::gate
