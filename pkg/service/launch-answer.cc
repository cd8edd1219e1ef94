/*
 * Parses the answer once and picks three independent optional texts out of it; an answer that
 * doesn't parse leaves them all empty.
 */
#include "pkg/service/launch-answer.h"

#include "pkg/service/answer-json.h"

namespace qel::service {

LaunchAnswer ReadLaunchAnswer(std::string_view answer) {
  LaunchAnswer out;
  std::optional<ordered_json> doc = ParseJson(answer);
  if (!doc) return out;
  out.json = true;
  // A miss yields null, which the next Member accepts, so the chain needs no checks.
  const ordered_json& id = Member(Member(Member(*doc, "data"), "runChaosExperiment"), "notifyID");
  if (id.is_string() && !id.get_ref<const std::string&>().empty()) out.notify_id = id;
  out.error_message = FirstErrorMessage(*doc);
  if (const ordered_json& m = Member(*doc, "message"); m.is_string()) out.message = m;
  return out;
}

}  // namespace qel::service
