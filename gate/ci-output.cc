#include "gate/ci-output.h"

#include "pkg/build/build-settings.h"

namespace qel::gate {
namespace {

const ci::CiKind& Chosen(const Expected<const ci::CiKind*>& ci) {
  return ci ? **ci : ci::PlainCi();
}

}  // namespace

CiOutput::CiOutput(std::string_view ci, const Env& env, Live live)
    : ci_(ci::ChooseCi(ci, env.getenv)),
      writer_(Chosen(ci_).make(
          ci::WriterEnv{.log = Chosen(ci_).stream == ci::CiKind::Stream::kOut ? env.out : env.err,
                        .clock = env.clock,
                        .version = build::kVersion,
                        .getenv = env.getenv})),
      progress_(writer_->progress(),
                Chosen(ci_).stream == ci::CiKind::Stream::kOut ? live.out : live.err) {
  progress_.BeforeVerdict([this] { writer_->EndProgress(); });
}

void CiOutput::Fail(const Error& error) {
  progress_.Failed(error.text());
  writer_->AnnotateError(error.text());
}

int CiOutput::Finish(SuiteReport suite, const ReportPaths& paths) {
  writer_->Annotate(suite, WholeListIn(paths));
  if (Error e = WriteReports(paths, suite)) {
    Fail(e);
    suite.write_failed = true;
  }
  if (Error e = writer_->WriteOutputs(suite, paths)) {
    Fail(e);
    suite.write_failed = true;
  }
  return ExitStatusOf(SuiteStatus(suite));
}

}  // namespace qel::gate
