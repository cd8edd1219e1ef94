/*
 * Sends requests one after another through Post; once a result is kStopped, the remaining places
 * get a copy of that NoReply unsent, so results still match requests by index.
 */
#include "gate/transport.h"

#include <optional>

namespace qel::gate {

std::vector<PostResult> Transport::PostAll(std::span<const Request> requests) {
  std::vector<PostResult> results;
  results.reserve(requests.size());
  std::optional<NoReply> stopped;
  for (const Request& request : requests) {
    if (stopped) {
      results.push_back(std::unexpected(*stopped));
      continue;
    }
    results.push_back(Post(request));
    if (!results.back() && results.back().error().kind == NoReply::Kind::kStopped) {
      stopped = results.back().error();
    }
  }
  return results;
}

}  // namespace qel::gate
