#include "gate/report/dotenv.h"

#include "gate/format.h"
#include "pkg/text/utf8.h"

namespace qel::gate {

std::string DotenvReport(const Report& report) {
  const RunValues v = ValuesOf(report);
  const std::pair<const char*, const std::string*> lines[] = {
      {"QEL_NOTIFY_ID", &v.notify_id}, {"QEL_WORKFLOW_ID", &v.workflow_id},
      {"QEL_PHASE", &v.phase},         {"QEL_RESILIENCY_SCORE", &v.resiliency_score},
      {"QEL_PASSED", &v.passed},       {"QEL_STATUS", &v.status},
  };
  std::string out;
  for (const auto& [key, value] : lines) {
    out += key;
    out += '=';
    out += CutText(OneLine(text::ToValidUtf8(*value)), kDotenvValueBytes);
    out += '\n';
  }
  return out;
}

}  // namespace qel::gate
