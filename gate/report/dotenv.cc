#include "gate/report/dotenv.h"

#include <algorithm>
#include <vector>

#include "gate/format.h"
#include "gate/report/values.h"
#include "pkg/text/utf8.h"

namespace qel::gate {
namespace {

// A value by the one rule for values.
std::string Value(const std::string& value) {
  return CutText(OneLine(text::ToValidUtf8(value)), kDotenvValueBytes);
}

// The three lists, each whole when they fit in kDotenvListsBytes together; otherwise the room is
// shared out from the shortest list up, each taking no more than its share of what is left, so
// that a long list leaves the short ones whole.
std::vector<Field> Lists(const std::vector<ListField>& lists) {
  std::vector<std::vector<std::string>> items;  // each list's items by the rule for values
  std::vector<std::string> whole;
  for (const ListField& list : lists) {
    std::vector<std::string>& values = items.emplace_back();
    for (const std::string& item : list.items) values.push_back(Value(item));
    whole.push_back(RunList(values));
  }
  std::vector<std::size_t> order(lists.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, {}, [&whole](std::size_t i) { return whole[i].size(); });
  std::vector<Field> out;
  for (const ListField& list : lists) out.push_back({list.name, ""});
  std::size_t room = kDotenvListsBytes;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    const std::size_t share = room / (order.size() - k);
    out[i].value = whole[i].size() <= share ? whole[i] : RunList(items[i], share);
    room -= out[i].value.size();
  }
  return out;
}

}  // namespace

std::string DotenvReport(const SuiteReport& suite) {
  std::string out;
  for (const Field& f : RunFields(suite)) out += VariableName(f.name) + "=" + Value(f.value) + "\n";
  for (const Field& f : Lists(ListFields(suite)))
    out += VariableName(f.name) + "=" + f.value + "\n";
  return out;
}

}  // namespace qel::gate
