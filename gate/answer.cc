#include "gate/answer.h"

#include <nlohmann/json.hpp>

#include "gate/numbers.h"

namespace qel::gate {
namespace {

using nlohmann::ordered_json;

// `body` parsed, or nothing when it is not one JSON value.
std::optional<ordered_json> Parse(std::string_view body) {
  ordered_json doc = ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// The member `key` of `object`, or null when `object` is no object or lacks it.
const ordered_json& Member(const ordered_json& object, std::string_view key) {
  static const ordered_json null;
  if (!object.is_object()) return null;
  auto it = object.find(key);
  return it == object.end() ? null : *it;
}

// A number, or a string holding one.
std::optional<double> NumberOf(const ordered_json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return NumberInText(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::string TextOf(const ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Why an answer without the expected data has none: the first GraphQL error's message when the
// answer carries one, else `otherwise`.
Error Missing(const ordered_json& doc, std::string_view otherwise) {
  const ordered_json& errors = Member(doc, "errors");
  if (errors.is_array() && !errors.empty()) {
    const ordered_json& message = Member(errors.front(), "message");
    if (message.is_string()) return Error("the service said: " + message.get<std::string>());
  }
  return Error(std::string(otherwise));
}

// finishedAt - startedAt of `object`, when both are numbers (or strings holding one) in order.
std::optional<double> SecondsOf(const ordered_json& object) {
  std::optional<double> started = NumberOf(Member(object, "startedAt"));
  std::optional<double> finished = NumberOf(Member(object, "finishedAt"));
  if (started && finished && *finished >= *started) return *finished - *started;
  return std::nullopt;
}

// executionData, which the service sends as JSON text; an object is taken as it is.
ordered_json ExecutionOf(const ordered_json& execution_data) {
  if (!execution_data.is_string()) return execution_data;
  return Parse(execution_data.get_ref<const std::string&>()).value_or(ordered_json());
}

std::vector<Step> StepsOf(const ordered_json& execution) {
  std::vector<Step> steps;
  const ordered_json& nodes = Member(execution, "nodes");
  if (!nodes.is_object()) return steps;
  for (const auto& [key, node] : nodes.items()) {
    const ordered_json& chaos = Member(node, "chaosData");
    if (chaos.is_null()) continue;
    steps.push_back(Step{.name = TextOf(Member(node, "name")),
                         .probe = NumberOf(Member(chaos, "probeSuccessPercentage")),
                         .seconds = SecondsOf(node)});
  }
  return steps;
}

}  // namespace

Expected<std::string> ReadLaunchAnswer(std::string_view body) {
  std::optional<ordered_json> doc = Parse(body);
  if (!doc) return Fail(Error("the answer is not JSON"));
  const ordered_json& id = Member(Member(Member(*doc, "data"), "runChaosExperiment"), "notifyID");
  if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
    return Fail(Missing(*doc, "the answer names no run"));
  }
  return id.get<std::string>();
}

Expected<std::optional<RunState>> ReadListAnswer(std::string_view body) {
  std::optional<ordered_json> doc = Parse(body);
  if (!doc) return Fail(Error("the answer is not JSON"));
  const ordered_json& runs =
      Member(Member(Member(*doc, "data"), "listWorkflowRun"), "workflowRuns");
  if (!runs.is_array()) return Fail(Missing(*doc, "the answer holds no run list"));
  if (runs.empty()) return std::optional<RunState>();
  const ordered_json& run = runs.front();
  const ordered_json execution = ExecutionOf(Member(run, "executionData"));
  return std::optional<RunState>(RunState{
      .phase = TextOf(Member(run, "phase")),
      .resiliency_score = NumberOf(Member(run, "resiliencyScore")),
      .steps = StepsOf(execution),
      .seconds = SecondsOf(execution),
  });
}

}  // namespace qel::gate
