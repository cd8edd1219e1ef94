/*
 * Turns the answer to a run listing into plain structs. ReadRunList parses the answer and finds
 * the list, RunOf reads its first element, and StepsOf and SecondsOf work on the execution data
 * inside it. Lookups that miss yield null, and the small converters turn null or a wrong type into
 * an empty value, so odd input needs no error path.
 */
#include "pkg/service/run-list.h"

#include "pkg/service/answer-json.h"
#include "pkg/text/decimal.h"

namespace qel::service {
namespace {

// A number, or a string holding one.
std::optional<double> NumberOf(const ordered_json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return text::NumberInText(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::string TextOf(const ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// finishedAt - startedAt of `object`, when both are numbers (or strings holding one) in order.
std::optional<double> SecondsOf(const ordered_json& object) {
  std::optional<double> started = NumberOf(Member(object, "startedAt"));
  std::optional<double> finished = NumberOf(Member(object, "finishedAt"));
  // Times out of order give no duration instead of a negative one; equal times give 0.
  if (started && finished && *finished >= *started) return *finished - *started;
  return std::nullopt;
}

ExecutionData FormOf(const ordered_json& execution_data) {
  if (execution_data.is_null()) return ExecutionData::kMissing;
  if (execution_data.is_string()) return ExecutionData::kText;
  if (execution_data.is_object()) return ExecutionData::kObject;
  return ExecutionData::kOther;
}

std::vector<Step> StepsOf(const ordered_json& nodes) {
  std::vector<Step> steps;
  if (!nodes.is_object()) return steps;
  // ordered_json iterates in the order of the answer, which the steps keep.
  for (const auto& [key, node] : nodes.items()) {
    const ordered_json& chaos = Member(node, "chaosData");
    // A node that is no object also ends up here, as its lookup yields null.
    if (chaos.is_null()) continue;
    steps.push_back(Step{.name = TextOf(Member(node, "name")),
                         .probe = NumberOf(Member(chaos, "probeSuccessPercentage")),
                         .seconds = SecondsOf(node),
                         .started_at = NumberOf(Member(node, "startedAt")),
                         .finished_at = NumberOf(Member(node, "finishedAt"))});
  }
  return steps;
}

ListedRun RunOf(const ordered_json& run) {
  const ordered_json& execution_data = Member(run, "executionData");
  const ExecutionData form = FormOf(execution_data);
  // Text that doesn't parse becomes null, so the lookups below find nothing and need no branch of
  // their own. For an object this is a copy.
  const ordered_json execution =
      form == ExecutionData::kText
          ? ParseJson(execution_data.get_ref<const std::string&>()).value_or(ordered_json())
          : execution_data;
  return ListedRun{
      .phase = TextOf(Member(run, "phase")),
      .resiliency_score = NumberOf(Member(run, "resiliencyScore")),
      .workflow_id = TextOf(Member(run, "workflowID")),
      .steps = StepsOf(Member(execution, "nodes")),
      .seconds = SecondsOf(execution),
      .object = run.is_object(),
      .execution_data = form,
      .nodes = execution.is_object() && execution.contains("nodes"),
  };
}

}  // namespace

RunList ReadRunList(std::string_view answer) {
  RunList out;
  std::optional<ordered_json> doc = ParseJson(answer);
  if (!doc) return out;
  out.json = true;
  out.error_message = FirstErrorMessage(*doc);
  const ordered_json& runs =
      Member(Member(Member(*doc, "data"), "listWorkflowRun"), "workflowRuns");
  out.listed = runs.is_array();
  // front() is undefined on an empty array, hence the check.
  if (out.listed && !runs.empty()) out.first = RunOf(runs.front());
  return out;
}

}  // namespace qel::service
