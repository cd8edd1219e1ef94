#include "gate/report/dotenv.h"

#include <algorithm>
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

// The three lists, each whole when they fit in kDotenvListsBytes together; otherwise the room is
// shared out from the shortest list up, each taking no more than its share of what is left, so
// that a long list leaves the short ones whole.
std::vector<std::string> Lists(const RunLists& lists) {
  std::vector<std::vector<std::string>> items;  // each list's items by the rule for values
  std::vector<std::string> whole;
  for (const std::vector<std::string>* list :
       {&lists.runs, &lists.failed_runs, &lists.notify_ids}) {
    std::vector<std::string>& values = items.emplace_back();
    for (const std::string& item : *list) values.push_back(Value(item));
    whole.push_back(RunList(values));
  }
  std::vector<std::size_t> order = {0, 1, 2};
  std::ranges::sort(order, {}, [&whole](std::size_t i) { return whole[i].size(); });
  std::vector<std::string> out(whole.size());
  std::size_t room = kDotenvListsBytes;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    const std::size_t share = room / (order.size() - k);
    out[i] = whole[i].size() <= share ? whole[i] : RunList(items[i], share);
    room -= out[i].size();
  }
  return out;
}

}  // namespace

std::string DotenvReport(const Report& report) { return Lines(ValuesOf(report)); }

std::string DotenvReport(const SuiteReport& suite) {
  if (suite.runs.size() == 1) return DotenvReport(suite.runs.front());
  const std::vector<std::string> lists = Lists(ListsOf(suite));
  return Lines(ValuesOf(suite)) + "QEL_RUNS=" + lists[0] + "\n" + "QEL_FAILED_RUNS=" + lists[1] +
         "\n" + "QEL_NOTIFY_IDS=" + lists[2] + "\n";
}

}  // namespace qel::gate
