// The writer for no CI in particular: the progress lines as they are, under the leading-"::" rule
// of guard.h (which no line qel-gate writes itself can meet), and nothing else.
#ifndef QEL_GATE_CI_PLAIN_H_
#define QEL_GATE_CI_PLAIN_H_

#include "gate/ci/writer.h"

namespace qel::gate::ci {

class PlainWriter final : public Writer {
 public:
  explicit PlainWriter(const WriterEnv& env) : Writer(env, CommandSyntax::kColons) {}
};

}  // namespace qel::gate::ci

#endif  // QEL_GATE_CI_PLAIN_H_
