#include "gate/report/junit.h"

#include <cstdio>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

#include "gate/format.h"
#include "pkg/text/utf8.h"

namespace qel::gate {
namespace {

std::string Seconds(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", seconds < 0 ? 0 : seconds);
  return buf;
}

std::string Seconds(std::chrono::nanoseconds d) {
  return Seconds(std::chrono::duration<double>(d).count());
}

// The start as the JUnit schema writes it: YYYY-MM-DDTHH:MM:SS, in UTC, with no zone.
std::string Timestamp(std::chrono::system_clock::time_point t) {
  std::string utc = FormatUtc(t);
  utc.pop_back();  // the "Z"
  return utc;
}

void Set(pugi::xml_node node, const char* name, std::string_view value) {
  node.append_attribute(name).set_value(XmlText(value).c_str());
}

void Property(pugi::xml_node properties, std::string_view name, std::string_view value) {
  pugi::xml_node p = properties.append_child("property");
  Set(p, "name", name);
  Set(p, "value", value);
}

// Whether a result element repeats its message as its text, for readers that show only the text.
enum class Text { kRepeated, kNone };

void AddResult(pugi::xml_node testcase, const char* element, std::string_view message,
               std::string_view type, Text text) {
  pugi::xml_node node = testcase.append_child(element);
  Set(node, "message", message);
  if (!type.empty()) Set(node, "type", type);
  if (text == Text::kRepeated) node.text().set(XmlText(message).c_str());
}

}  // namespace

std::string XmlText(std::string_view text) {
  std::string valid = text::ToValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += kReplacement;
    } else if (c == 0xEF && valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
               (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
      out += kReplacement;  // U+FFFE or U+FFFF
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

struct Counts {
  int tests = 0, failures = 0, errors = 0, skipped = 0;
};

// Appends the <testsuite> of `report`, named `name`, to `suites`, and adds its counts to `total`.
void AddSuite(pugi::xml_node suites, const RunRecord& report, const std::string& name,
              Counts& total) {
  const gate::Outcome& o = report.outcome;
  const std::string classname = "qel-gate." + name;
  pugi::xml_node suite = suites.append_child("testsuite");

  Counts counts;
  pugi::xml_node properties = suite.append_child("properties");
  if (!o.notify_id.empty()) Property(properties, "notifyID", o.notify_id);
  if (!report.workflow_id().empty()) Property(properties, "workflowID", report.workflow_id());
  if (o.run) {
    Property(properties, "phase", o.run->phase);
    if (o.run->resiliency_score) {
      Property(properties, "resiliencyScore", FormatNumber(*o.run->resiliency_score));
    }
  }
  if (properties.first_child().empty()) suite.remove_child(properties);

  const bool skipped = o.status == Status::kSkipped;
  const bool judged = o.verdict && !skipped;
  std::vector<std::string> names;
  if (judged) {
    for (const Check& check : o.verdict->checks) names.push_back(XmlText(check.name));
  }
  names = UniqueNames(names);

  auto add_case = [&](std::string_view case_name, double seconds) {
    pugi::xml_node c = suite.append_child("testcase");
    Set(c, "name", case_name);
    Set(c, "classname", classname);
    Set(c, "time", Seconds(seconds));
    ++counts.tests;
    return c;
  };
  if (judged) {
    for (size_t i = 0; i < o.verdict->checks.size(); ++i) {
      const Check& check = o.verdict->checks[i];
      double seconds =
          check.kind == Check::Kind::kPhase && o.run ? o.run->seconds.value_or(0) : check.seconds;
      pugi::xml_node c = add_case(names[i], seconds);
      if (check.result == Check::Result::kFailed) {
        AddResult(c, "failure", check.reason, FailureWord(check.failure), Text::kRepeated);
        ++counts.failures;
      } else if (check.result == Check::Result::kSkipped) {
        AddResult(c, "skipped", check.reason, "", Text::kNone);
        ++counts.skipped;
      } else if (check.warned) {
        // JUnit has no warning: the case passes, and its output tells the drop.
        c.append_child("system-out").text().set(XmlText(check.reason).c_str());
      }
    }
  } else if (skipped) {
    AddResult(add_case("qel-gate", 0), "skipped", kSkippedReason, "", Text::kNone);
    ++counts.skipped;
  } else {
    AddResult(add_case("qel-gate", 0), "error", o.error, "error", Text::kRepeated);
    ++counts.errors;
  }

  Set(suite, "name", name);
  Set(suite, "tests", std::to_string(counts.tests));
  Set(suite, "failures", std::to_string(counts.failures));
  Set(suite, "errors", std::to_string(counts.errors));
  Set(suite, "skipped", std::to_string(counts.skipped));
  Set(suite, "time", Seconds(o.elapsed));
  Set(suite, "timestamp", Timestamp(o.started));
  total.tests += counts.tests;
  total.failures += counts.failures;
  total.errors += counts.errors;
  total.skipped += counts.skipped;
}

// A document of its declaration and an empty <testsuites name="qel-gate">.
pugi::xml_node NewDocument(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node suites = doc.append_child("testsuites");
  Set(suites, "name", "qel-gate");
  return suites;
}

// The totals of <testsuites>: the counts, with the skipped cases when `skipped`, and the wait.
void Totals(pugi::xml_node suites, const Counts& total, std::chrono::nanoseconds elapsed,
            bool skipped) {
  Set(suites, "tests", std::to_string(total.tests));
  Set(suites, "failures", std::to_string(total.failures));
  Set(suites, "errors", std::to_string(total.errors));
  if (skipped) Set(suites, "skipped", std::to_string(total.skipped));
  Set(suites, "time", Seconds(elapsed));
}

std::string Saved(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

}  // namespace

std::string JunitReport(const SuiteReport& suite) {
  pugi::xml_document doc;
  pugi::xml_node suites = NewDocument(doc);
  Counts total;
  if (suite.alone()) {
    // One run: its own start and wait, and no count of skipped cases on the whole.
    const RunRecord& run = suite.runs.front();
    AddSuite(suites, run, run.name, total);
    Totals(suites, total, run.outcome.elapsed, /*skipped=*/false);
    return Saved(doc);
  }
  // The runs' names, made unique as XML shows them: two names that differ only in what XML
  // cannot hold must not become one.
  std::vector<std::string> names;
  for (const RunRecord& r : suite.runs) names.push_back(XmlText(r.name));
  names = UniqueNames(names);
  for (size_t i = 0; i < suite.runs.size(); ++i) AddSuite(suites, suite.runs[i], names[i], total);
  Totals(suites, total, suite.elapsed, /*skipped=*/true);
  return Saved(doc);
}

}  // namespace qel::gate
