// What qel-cli accepts of the launch answer: a run was started only when the answer names its
// notify id. The answer is read by pkg/service; this is qel-cli's rule and texts.
#include "pkg/service/launch-answer.h"

#include "apis/launch-chaos/lib/launch-chaos.h"
#include "pkg/text/one-line.h"

namespace qel::launch {
namespace {

// The service's message on one line: control characters become blanks, and a message longer
// than 200 bytes is cut at a character boundary and ends with "...".
constexpr text::OneLineRule kMessageLine{.replacement = " ", .max_bytes = 200, .cut_mark = "..."};

}  // namespace

Error CheckLaunchAnswer(std::string_view answer) {
  const service::LaunchAnswer read = service::ReadLaunchAnswer(answer);
  if (read.notify_id) return Error();
  const std::optional<std::string>& message =
      read.error_message ? read.error_message : read.message;
  if (message) return Error("the service started no run: " + text::OneLine(*message, kMessageLine));
  return Error("the service's answer carries no notify id");
}

}  // namespace qel::launch
