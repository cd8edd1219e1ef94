#include "gate/report/report.h"

namespace qel::gate {

std::string SuiteName(const Report& report) {
  const std::string& name = report.following ? report.outcome.notify_id : report.workflow_id;
  return name.empty() ? std::string("qel-gate") : name;
}

}  // namespace qel::gate
