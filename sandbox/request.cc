#include "sandbox/request.h"

#include <strings.h>

#include "sandbox/bytes.h"

namespace qel::sandbox {
namespace {

std::optional<std::string> Single(const Pairs& pairs, std::string_view key, bool fold_case) {
  std::optional<std::string> found;
  int count = 0;
  for (const auto& [k, v] : pairs) {
    bool same = fold_case
                    ? k.size() == key.size() && ::strncasecmp(k.data(), key.data(), key.size()) == 0
                    : k == key;
    if (!same) continue;
    ++count;
    found = v;
  }
  if (count != 1) return std::nullopt;
  return found;
}

}  // namespace

Target ParseTarget(std::string_view target) {
  Target t;
  size_t q = target.find('?');
  t.path = PercentDecode(target.substr(0, q));
  if (q == std::string_view::npos) return t;
  std::string_view rest = target.substr(q + 1);
  while (true) {
    size_t amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    size_t eq = item.find('=');
    if (!item.empty()) {
      t.query.emplace_back(PercentDecode(item.substr(0, eq)),
                           eq == std::string_view::npos ? "" : PercentDecode(item.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return t;
}

std::optional<std::string> SingleHeader(const Pairs& headers, std::string_view name) {
  return Single(headers, name, /*fold_case=*/true);
}

std::optional<std::string> SingleQueryValue(const Pairs& query, std::string_view key) {
  return Single(query, key, /*fold_case=*/false);
}

}  // namespace qel::sandbox
