// Fuzzes the reading of the service's answers (gate/answer.h over pkg/service): the launch answer
// and the ListWorkflowRun answer, with any executionData.
//
// The input is read three ways:
//   - as a whole answer to either request: read without a crash, a leak or an exception;
//   - as the text of executionData, in a list answer whose run is otherwise known: the run is
//     listed with its phase, score and workflow, and its chaos steps are those of a reference
//     reading of the same text by the other JSON type (nlohmann::json, whose objects are maps):
//     one step per member of "nodes" whose "chaosData" is there and not null, with its name and,
//     where the answer gives a number, its probe success percentage; none when the text is not
//     JSON or its "nodes" is not an object. The same value given as JSON rather than as text
//     (an object) gives the same run;
//   - as the notify id of a launch answer: read back as it was sent, or, empty, as no run.
// Text that is not UTF-8 is sent as the JSON writer replaces it, and the reading is held to what
// was sent. A difference aborts with both readings printed, so libFuzzer keeps the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "gate/answer.h"

namespace {

using Ordered = nlohmann::ordered_json;
using Reference = nlohmann::json;
using qel::gate::RunState;

std::string Dump(const Ordered& value) {
  return value.dump(-1, ' ', true, Ordered::error_handler_t::replace);
}

// A step as both readings can tell it: its name and its percentage.
using Seen = std::tuple<std::string, std::optional<double>>;

// The steps the reference reads in `execution` (the parsed executionData): those whose
// percentage is given as a number or not at all in `exact`, those whose percentage is a string
// (read by rules of the product's own, pkg/text/decimal.h) in `named`, by name alone.
struct ReferenceSteps {
  std::vector<Seen> exact;
  std::vector<std::string> named;
};

ReferenceSteps ReadReference(const Reference& execution) {
  ReferenceSteps steps;
  if (!execution.is_object() || !execution.contains("nodes")) return steps;
  const Reference& nodes = execution["nodes"];
  if (!nodes.is_object()) return steps;
  for (const auto& [key, node] : nodes.items()) {
    if (!node.is_object() || !node.contains("chaosData") || node["chaosData"].is_null()) continue;
    const Reference& chaos = node["chaosData"];
    const std::string name =
        node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>() : "";
    const Reference* probe = chaos.is_object() && chaos.contains("probeSuccessPercentage")
                                 ? &chaos["probeSuccessPercentage"]
                                 : nullptr;
    if (probe != nullptr && probe->is_string()) {
      steps.named.push_back(name);
    } else if (probe != nullptr && probe->is_number()) {
      steps.exact.emplace_back(name, probe->get<double>());
    } else {
      steps.exact.emplace_back(name, std::nullopt);
    }
  }
  std::sort(steps.exact.begin(), steps.exact.end());
  return steps;
}

// Whether the product's steps are the reference's: the same names, and the percentages where the
// reference knows them.
bool SameSteps(const RunState& run, const ReferenceSteps& reference) {
  std::vector<Seen> got;
  std::vector<std::string> got_names, want_names = reference.named;
  for (const qel::gate::Step& s : run.steps) {
    got.emplace_back(s.name, s.probe);
    got_names.push_back(s.name);
  }
  for (const Seen& s : reference.exact) want_names.push_back(std::get<0>(s));
  std::sort(got.begin(), got.end());
  std::sort(got_names.begin(), got_names.end());
  std::sort(want_names.begin(), want_names.end());
  return got_names == want_names &&
         std::includes(got.begin(), got.end(), reference.exact.begin(), reference.exact.end());
}

std::string Show(const std::vector<Seen>& steps) {
  std::string out = "[";
  for (const auto& [name, probe] : steps) {
    out += Dump(Ordered(name)) + ":" + (probe ? std::to_string(*probe) : "-") + " ";
  }
  return out + "]";
}

[[noreturn]] void Differ(const char* what, const std::string& answer, const std::string& got,
                         const std::string& want) {
  std::fprintf(stderr, "%s\n  answer: %s\n  got:    %s\n  want:   %s\n", what, answer.c_str(),
               got.c_str(), want.c_str());
  std::abort();
}

Ordered ListAnswer(Ordered execution_data) {
  return {
      {"data",
       {{"listWorkflowRun",
         {{"totalNoOfWorkflowRuns", 1},
          {"workflowRuns", Ordered::array({{{"workflowID", "w-1"},
                                            {"phase", "Running"},
                                            {"resiliencyScore", 50},
                                            {"executionData", std::move(execution_data)}}})}}}}}};
}

// Reads `answer`, which lists the known run; fails unless it is that run.
RunState ReadKnownRun(const std::string& answer) {
  qel::Expected<std::optional<RunState>> read = qel::gate::ReadListAnswer(answer);
  if (!read || !*read) {
    Differ("the run was not read", answer, read ? "no run" : read.error().text(), "the run");
  }
  const RunState& run = **read;
  if (run.phase != "Running" || run.resiliency_score != 50.0 || run.workflow_id != "w-1" ||
      !run.object) {
    Differ("the run's own members read wrong", answer, run.phase + " " + run.workflow_id,
           "Running w-1");
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)qel::gate::ReadLaunchAnswer(bytes);
  (void)qel::gate::ReadListAnswer(bytes);

  // executionData as text: the input as the JSON writer sends it, read back as sent.
  const std::string with_text = Dump(ListAnswer(bytes));
  const std::string text =
      Reference::parse(with_text)["data"]["listWorkflowRun"]["workflowRuns"][0]["executionData"];
  const RunState run = ReadKnownRun(with_text);
  const Reference execution = Reference::parse(text, nullptr, /*allow_exceptions=*/false);
  const ReferenceSteps want =
      execution.is_discarded() ? ReferenceSteps{} : ReadReference(execution);
  if (!SameSteps(run, want)) {
    std::vector<Seen> got;
    for (const qel::gate::Step& s : run.steps) got.emplace_back(s.name, s.probe);
    std::vector<Seen> shown = want.exact;
    for (const std::string& name : want.named) shown.emplace_back(name + " (text)", std::nullopt);
    Differ("the steps differ from the reference", with_text, Show(got), Show(shown));
  }
  for (const qel::gate::Step& s : run.steps) {
    if (s.seconds && !(*s.seconds >= 0)) {
      Differ("a step took less than no time", with_text, std::to_string(*s.seconds), ">= 0");
    }
  }

  // The same as an object: the same run.
  if (!execution.is_discarded() && execution.is_object()) {
    const std::string with_object = Dump(ListAnswer(Ordered::parse(text)));
    const RunState again = ReadKnownRun(with_object);
    std::vector<Seen> first, second;
    for (const qel::gate::Step& s : run.steps) first.emplace_back(s.name, s.probe);
    for (const qel::gate::Step& s : again.steps) second.emplace_back(s.name, s.probe);
    if (first != second || run.seconds != again.seconds || run.nodes != again.nodes) {
      Differ("executionData as an object read otherwise than as text", with_object, Show(second),
             Show(first));
    }
  }

  // The input as a launch's notify id.
  const std::string launch =
      Dump(Ordered{{"data", {{"runChaosExperiment", {{"notifyID", bytes}}}}}});
  const std::string sent = Reference::parse(launch)["data"]["runChaosExperiment"]["notifyID"];
  qel::Expected<std::string> notify = qel::gate::ReadLaunchAnswer(launch);
  if (sent.empty() ? notify.has_value() : !notify || *notify != sent) {
    Differ("the notify id read wrong", launch, notify ? *notify : notify.error().text(), sent);
  }
  return 0;
}
