/*
 * Turns a suite's outcome into named strings: fields about the run, lists over several runs, and
 * step outputs that join both with the report paths. Names and values are paired by position, so
 * the name tables and the code that fills them must change together. StepOutputNames gives the run
 * fields and report paths only; the names of the lists, which StepOutputs adds for a suite of
 * several runs, come from ListFieldNames.
 */
#include "gate/report/values.h"

#include "gate/format.h"

namespace qel::gate {
namespace {

// RunFields pairs these with its values by index and loops over this array's size, so a name added
// here needs a value at the same place there.
constexpr std::string_view kRunFieldNames[] = {
    "notify-id", "workflow-id", "phase", "resiliency-score", "passed", "status", "regressions"};

// How many values of the suite's runs dropped past --max-drop, failed or warned; "" when no run
// was held to --max-drop.
std::string Regressions(const SuiteReport& suite) {
  // Kept apart from the count, so that "0" (compared, no drop) differs from "" (not compared).
  bool held = false;
  std::size_t count = 0;
  for (const RunRecord& r : suite.runs) {
    held = held || r.bounds.max_drop.has_value();
    if (!r.outcome.verdict) continue;
    for (const Check& c : r.outcome.verdict->checks) {
      // Adds 0 or 1 for each check; a drop that only warned counts too.
      count +=
          c.kind == Check::Kind::kRegression && (c.result == Check::Result::kFailed || c.warned);
    }
  }
  return held ? std::to_string(count) : "";
}
constexpr std::string_view kListNames[] = {"runs", "failed-runs", "notify-ids"};

}  // namespace

std::vector<std::string_view> RunFieldNames() {
  return {std::begin(kRunFieldNames), std::end(kRunFieldNames)};
}

std::vector<std::string_view> ListFieldNames() {
  return {std::begin(kListNames), std::end(kListNames)};
}

std::vector<std::string_view> StepOutputNames() {
  std::vector<std::string_view> names = RunFieldNames();
  for (const ReportKind& kind : ReportKinds()) {
    if (!kind.step_output.empty()) names.push_back(kind.step_output);
  }
  return names;
}

std::vector<Field> RunFields(const SuiteReport& suite) {
  std::string notify_id, workflow_id, phase, score;
  // With several runs the id, workflow, phase and score stay empty, as no single run could fill
  // them.
  if (suite.alone()) {
    const RunRecord& r = suite.runs.front();
    notify_id = r.outcome.notify_id;
    workflow_id = r.workflow_id();
    if (r.outcome.run) {
      phase = r.outcome.run->phase;
      if (r.outcome.run->resiliency_score) score = FormatNumber(*r.outcome.run->resiliency_score);
    }
  }
  // A lone run gives its own status, unless a write failed: then the suite's status decides.
  const Status status =
      suite.alone() && !suite.write_failed ? suite.runs.front().outcome.status : SuiteStatus(suite);
  std::string values[] = {notify_id,
                          workflow_id,
                          phase,
                          score,
                          status == Status::kPassed ? "true" : "false",
                          std::string(StatusWord(status)),
                          Regressions(suite)};
  std::vector<Field> fields;
  for (std::size_t i = 0; i < std::size(kRunFieldNames); ++i) {
    fields.push_back({kRunFieldNames[i], std::move(values[i])});
  }
  return fields;
}

std::vector<ListField> ListFields(const SuiteReport& suite) {
  if (suite.alone()) return {};
  ListField runs{kListNames[0], {}}, failed{kListNames[1], {}}, notify_ids{kListNames[2], {}};
  for (const RunRecord& r : suite.runs) {
    runs.items.push_back(r.id());
    // Runs that could not be judged are listed as failed too.
    if (r.outcome.status == Status::kFailed || r.outcome.status == Status::kError) {
      failed.items.push_back(r.id());
    }
    // Runs without an id are passed over, so this list can be shorter than `runs` and must not be
    // matched to it by index.
    if (!r.outcome.notify_id.empty()) notify_ids.items.push_back(r.outcome.notify_id);
  }
  return {std::move(runs), std::move(failed), std::move(notify_ids)};
}

std::vector<Field> StepOutputs(const SuiteReport& suite, const ReportPaths& paths) {
  std::vector<Field> outputs = RunFields(suite);
  const auto kinds = ReportKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // `paths.paths` is read by the index of the kind, so it must follow the order of
    // ReportKinds().
    if (!kinds[i].step_output.empty()) outputs.push_back({kinds[i].step_output, paths.paths[i]});
  }
  for (const ListField& list : ListFields(suite)) {
    outputs.push_back({list.name, RunList(list.items)});
  }
  return outputs;
}

// Makes "notify-id" into "QEL_NOTIFY_ID".
std::string VariableName(std::string_view name) {
  std::string out = "QEL_";
  for (char c : name) {
    out += c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return out;
}

std::string RunList(const std::vector<std::string>& items, std::size_t max_bytes) {
  std::string out;
  for (const std::string& item : items) {
    if (item.empty()) continue;
    std::string word;
    for (char c : OneLine(item)) {
      // Spaces separate the items, so one inside an item is replaced to keep that item a single
      // word.
      if (c == ' ') {
        word += kReplacement;
      } else {
        word += c;
      }
    }
    const std::size_t size = out.size() + (out.empty() ? 0 : 1) + word.size();
    // Stops at the first item that does not fit, never cutting one: with 5 bytes, "ab", "cd" and
    // "e" give "ab cd".
    if (size > max_bytes) break;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace qel::gate
