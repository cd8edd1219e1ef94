#include "gate/answer.h"

#include "pkg/service/launch-answer.h"

namespace qel::gate {
namespace {

// Why an answer without the expected data has none: the first GraphQL error's message when the
// answer carries one, else `otherwise`.
Error Missing(const std::optional<std::string>& error_message, std::string_view otherwise) {
  if (error_message) return Error("the service said: " + *error_message);
  return Error(std::string(otherwise));
}

}  // namespace

Expected<std::string> ReadLaunchAnswer(std::string_view body) {
  service::LaunchAnswer answer = service::ReadLaunchAnswer(body);
  if (!answer.json) return Fail(Error("the answer is not JSON"));
  if (!answer.notify_id) return Fail(Missing(answer.error_message, "the answer names no run"));
  return std::move(*answer.notify_id);
}

Expected<std::optional<RunState>> ReadListAnswer(std::string_view body) {
  service::RunList list = service::ReadRunList(body);
  if (!list.json) return Fail(Error("the answer is not JSON"));
  if (!list.listed) return Fail(Missing(list.error_message, "the answer holds no run list"));
  return std::move(list.first);
}

}  // namespace qel::gate
