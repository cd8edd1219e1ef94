/*
 * Builds the map of workflows from compiled-in demonstrations and from JSON text. Parsing descends
 * from the array to its workflows and their steps, handing down a `where` string that opens each
 * error message, and the first error ends it. A catalogue file is parsed completely before its
 * entries touch the base map, so a bad file never yields a partly merged catalogue.
 */
#include "sandbox/catalog.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pkg/errors/sys-error.h"

namespace qel::sandbox {
namespace {

using nlohmann::json;

Step Plain(std::string name) {
  Step s;
  s.name = std::move(name);
  return s;
}

// Setting the percentage is what makes the step a chaos step; it is held as a JSON number.
Step Chaos(std::string name, int percentage) {
  Step s = Plain(std::move(name));
  s.probe_success_percentage = json(percentage);
  return s;
}

Workflow Demo(std::string id, std::string final_phase, std::vector<Step> chaos_steps) {
  Workflow w;
  // Assignment runs right to left: `name` takes the moved string, then `id` copies it, so both
  // hold the id.
  w.id = w.name = std::move(id);
  w.final_phase = std::move(final_phase);
  w.steps.push_back(Plain("install-chaos-faults"));
  for (Step& s : chaos_steps) w.steps.push_back(std::move(s));
  w.steps.push_back(Plain("cleanup-chaos-resources"));
  return w;
}

// Checks that `object` has no members besides `known`.
Error OnlyMembers(const json& object, std::initializer_list<std::string_view> known,
                  const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (std::string_view k : known) found = found || key == k;
    if (!found) return Error(where + ": unknown member \"" + key + "\"");
  }
  return Error();
}

Expected<Step> ParseStep(const json& j, const std::string& where) {
  if (!j.is_object()) return Fail(Error(where + ": a step must be an object"));
  // Unknown members are looked for first, so a misspelt "name" is reported as unknown rather than
  // as a missing name.
  if (Error e = OnlyMembers(j, {"name", "probeSuccessPercentage", "weightage"}, where)) {
    return Fail(e);
  }
  Step step;
  auto name = j.find("name");
  if (name == j.end() || !name->is_string() || name->get<std::string>().empty()) {
    return Fail(Error(where + ": \"name\" must be a non-empty string"));
  }
  step.name = name->get<std::string>();
  if (auto p = j.find("probeSuccessPercentage"); p != j.end()) {
    // The converted number serves only as a check. The JSON value itself is stored, so the string
    // "87.5" is not turned into a number.
    if (!PercentageValue(*p)) {
      return Fail(Error(where + ": \"probeSuccessPercentage\" must be a number or numeric string"));
    }
    step.probe_success_percentage = *p;
  }
  if (auto w = j.find("weightage"); w != j.end()) {
    // The type test comes first, so 10.0 is refused as a floating-point value. The upper limit
    // also keeps the later conversion to int in range.
    if (!w->is_number_integer() || w->get<long long>() < 0 || w->get<long long>() > 1000000) {
      return Fail(Error(where + ": \"weightage\" must be a whole number from 0 to 1000000"));
    }
    step.weightage = w->get<int>();
  }
  return step;
}

Expected<Workflow> ParseWorkflow(const json& j, const std::string& where) {
  if (!j.is_object()) return Fail(Error(where + ": a workflow must be an object"));
  if (Error e = OnlyMembers(j, {"id", "name", "finalPhase", "durationSeconds", "steps"}, where)) {
    return Fail(e);
  }
  Workflow w;
  // Reads an optional text member. An absent key is no error and leaves `into` as it was, which is
  // how the defaults survive.
  auto text = [&](const char* key, std::string& into) -> Error {
    auto it = j.find(key);
    if (it == j.end()) return Error();
    if (!it->is_string() || it->get<std::string>().empty()) {
      return Error(where + ": \"" + key + "\" must be a non-empty string");
    }
    into = it->get<std::string>();
    return Error();
  };
  // Needed because `text` accepts an absent key; without this test a workflow could end up with an
  // empty id.
  if (!j.contains("id")) return Fail(Error(where + ": \"id\" is missing"));
  if (Error e = text("id", w.id)) return Fail(e);
  // Must come after the id is read and before "name" is, so that the id serves as the default
  // name.
  w.name = w.id;
  if (Error e = text("name", w.name)) return Fail(e);
  if (Error e = text("finalPhase", w.final_phase)) return Fail(e);
  if (auto d = j.find("durationSeconds"); d != j.end()) {
    if (!d->is_number_integer() || d->get<long long>() < 0 || d->get<long long>() > 86400 * 365) {
      return Fail(Error(where + ": \"durationSeconds\" must be a whole number from 0 to 31536000"));
    }
    w.duration = std::chrono::seconds(d->get<long long>());
  }
  if (auto s = j.find("steps"); s != j.end()) {
    if (!s->is_array()) return Fail(Error(where + ": \"steps\" must be an array"));
    for (size_t i = 0; i < s->size(); ++i) {
      Expected<Step> step = ParseStep((*s)[i], where + " step " + std::to_string(i));
      if (!step) return Fail(step.error());
      w.steps.push_back(std::move(*step));
    }
  }
  return w;
}

}  // namespace

Catalog BuiltinCatalog() {
  Catalog c;
  for (Workflow w : {
           Demo("demo-complete", "Completed",
                {Chaos("pod-delete", 100), Chaos("pod-cpu-hog", 100)}),
           Demo("demo-probe-failure", "Completed_With_Probe_Failure",
                {Chaos("pod-delete", 100), Chaos("pod-network-latency", 50)}),
           Demo("demo-stopped", "Stopped", {Chaos("pod-memory-hog", 0)}),
           Demo("demo-never-ends", std::string(kRunningPhase), {Chaos("pod-delete", 100)}),
           Demo("demo-error", "Error", {Chaos("pod-io-stress", 0)}),
       }) {
    // The map entry's key is built before its value, so the id is copied before the workflow that
    // holds it is moved from.
    c.emplace(w.id, std::move(w));
  }
  return c;
}

Expected<Catalog> ParseCatalog(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value instead of being thrown.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Fail(Error("catalogue is not valid JSON"));
  if (!doc.is_array()) return Fail(Error("catalogue must be a JSON array of workflows"));
  Catalog catalog;
  for (size_t i = 0; i < doc.size(); ++i) {
    Expected<Workflow> w = ParseWorkflow(doc[i], "catalogue entry " + std::to_string(i));
    if (!w) return Fail(w.error());
    // Without this test emplace would silently keep the first of two entries with the same id.
    if (catalog.contains(w->id)) {
      return Fail(
          Error("catalogue entry " + std::to_string(i) + ": duplicate id \"" + w->id + "\""));
    }
    catalog.emplace(w->id, std::move(*w));
  }
  return catalog;
}

Expected<Catalog> LoadCatalogFile(const std::string& path, Catalog base) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(SysError("open", path, errno));
  std::stringstream text;
  // An empty file yields an empty string, which ParseCatalog then refuses as invalid JSON.
  text << in.rdbuf();
  if (in.bad()) return Fail(SysError("read", path, errno));
  Expected<Catalog> file = ParseCatalog(text.str());
  if (!file) return Fail(Error(path + ": " + file.error().text()));
  // A file entry replaces the whole workflow of the same id; nothing is merged. An entry that
  // gives only an id and a final phase drops the built-in steps.
  for (auto& [id, w] : *file) base.insert_or_assign(id, std::move(w));
  return base;
}

std::optional<double> PercentageValue(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  double d = 0;
  // from_chars ignores the locale and skips no leading white space. It does accept "inf" and
  // "nan", hence the isfinite test, and it stops quietly at trailing text, hence the comparison of
  // `end`: "1%" stops before the "%".
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) {
    return std::nullopt;
  }
  return d;
}

}  // namespace qel::sandbox
