#include "gate/process-spawner.h"

#include "pkg/process/process.h"

namespace qel::gate {

Expected<ProgramResult> ProcessSpawner::Run(const ProgramCall& call) {
  Expected<process::Result> r = process::Run({.program = call.program,
                                              .argv = call.argv,
                                              .input = call.input,
                                              .capture = process::Capture::kSeparate,
                                              .own_group = true},
                                             {.stop = stop_, .grace = grace_});
  if (!r) return Fail(r.error());
  return ProgramResult{.exit_code = r->status.exit_code,
                       .signal = r->status.signal,
                       .stopped_by = r->stopped_by,
                       .out = std::move(r->out),
                       .err = std::move(r->err)};
}

}  // namespace qel::gate
