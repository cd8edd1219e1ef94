#include "gate/report/dotenv.h"

#include <utility>
#include <vector>

#include "gate/format.h"
#include "pkg/text/utf8.h"

namespace qel::gate {
namespace {

// A value by the one rule for values.
std::string Value(const std::string& value) {
  return CutText(OneLine(text::ToValidUtf8(value)), kDotenvValueBytes);
}

// The lines of `values`, in order.
std::string Lines(const RunValues& v) {
  const std::pair<const char*, const std::string*> lines[] = {
      {"QEL_NOTIFY_ID", &v.notify_id}, {"QEL_WORKFLOW_ID", &v.workflow_id},
      {"QEL_PHASE", &v.phase},         {"QEL_RESILIENCY_SCORE", &v.resiliency_score},
      {"QEL_PASSED", &v.passed},       {"QEL_STATUS", &v.status},
  };
  std::string out;
  for (const auto& [key, value] : lines) {
    out += key;
    out += '=';
    out += Value(*value);
    out += '\n';
  }
  return out;
}

std::string List(const std::vector<std::string>& items) {
  std::vector<std::string> values;
  values.reserve(items.size());
  for (const std::string& item : items) values.push_back(Value(item));
  return RunList(values, kDotenvListBytes);
}

}  // namespace

std::string DotenvReport(const Report& report) { return Lines(ValuesOf(report)); }

std::string DotenvReport(const SuiteReport& suite) {
  if (suite.runs.size() == 1) return DotenvReport(suite.runs.front());
  const RunLists lists = ListsOf(suite);
  return Lines(ValuesOf(suite)) + "QEL_RUNS=" + List(lists.runs) + "\n" +
         "QEL_FAILED_RUNS=" + List(lists.failed_runs) + "\n" +
         "QEL_NOTIFY_IDS=" + List(lists.notify_ids) + "\n";
}

}  // namespace qel::gate
