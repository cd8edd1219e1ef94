// Fuzzes what the gate writes from the service's text: every CI writer (gate/ci/cis.h) and every
// report (gate/report/reports.h), through the whole gate (gate::Run) against a stand-in service.
//
// The input's first byte names the CI (a row of CiKinds()); the rest makes a suite of one to four
// runs (qel::fuzz::NextValue and NextNumber): workflow ids and followed notify ids on the command
// line, and for each run the service's answers, whose notify ids, phases, step names, messages
// and bodies come from the fuzzer: a launch answered with a notify id, a GraphQL error or HTTP
// 400; perhaps a first poll answered HTTP 500 or with a GraphQL error; then the phases, one a
// poll, the last one kept; steps with their percentages; the bounds and --fail-fast. Text is
// first made valid UTF-8 (invalid bytes dropped, and control characters in what a request
// carries: the ids), since the service's JSON carries nothing else; in the ids on the command
// line, white space is made blanks (Blanked).
//
// The same suite is run twice for that CI: as given, and as its twin, whose every text from the
// fuzzer is made harmless by Tame (letters but x, digits, "_" and blanks kept, every other byte
// written as "x" and two hex digits). Tame is one-to-one and keeps every phase name the gate
// knows, so both runs take the same way; only the text differs. For any input:
//   - both end with the same exit status;
//   - the log has as many lines (split at LF and at CR, as runners split them) as the twin's;
//   - in every mode no line is a command other than the gate's own, read as the runners read
//     them: the lines that begin, after the white space .NET trims, with "::", and their command
//     names and property keys, are those of the twin; on GitHub Actions no line holds "##["; on
//     Azure Pipelines every "##vso[" (in any case) and "##[" stands at a line's start, and those
//     commands, up to their "]", are the twin's;
//   - each GitHub annotation's title and message, unescaped as the runner does, hold no line
//     break;
//   - the step outputs (GitHub Actions) and the dotenv file hold exactly their names, one line
//     each, in the twin's order; the dotenv file exactly its variables (values.h: those of a
//     run, and the lists for a suite of several);
//   - the JUnit file parses (pugixml) and holds only characters XML allows, with the twin's
//     elements and attributes;
//   - the JSON report parses;
//   - the HTML report parses as HTML5 (gumbo) with no more parse errors than the twin's and the
//     very same elements with the same attribute names: no element the gate did not write.
// A difference aborts with the input's runs printed, so libFuzzer keeps the input.
#include <gumbo.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/checks.h"
#include "fuzz/fuzz-input.h"
#include "gate/ci/cis.h"
#include "gate/command.h"
#include "gate/report/reports.h"
#include "gate/report/values.h"
#include "gate/transport.h"
#include "testing/fake-env.h"

namespace {

using Json = nlohmann::ordered_json;
using qel::gate::PostResult;
using qel::gate::Reply;

// ---- The suite the input makes --------------------------------------------------------------

struct StepPlan {
  std::string name;
  std::optional<int> probe;
};

struct RunPlan {
  bool followed = false;
  std::string id;  // the workflow id, or the notify id followed
  enum class Launch { kStarted, kGraphqlError, kHttp400 } launch = Launch::kStarted;
  std::string notify;       // the notify id the launch answer names
  std::string launch_text;  // the error message or body of a launch that fails
  // A first poll that fails: answered HTTP 500 with this body, or with a GraphQL error of this
  // message when failed_as_graphql.
  std::optional<std::string> failed_poll;
  bool failed_as_graphql = false;
  std::vector<std::string> phases;  // one a poll, the last one kept; none: never listed
  std::vector<StepPlan> steps;
  int score = 0;
};

struct SuitePlan {
  std::vector<RunPlan> runs;
  bool min_probe = false, min_score = false, fail_fast = false;
};

// `text` with its invalid UTF-8 dropped, and its control characters too when `controls` is set.
std::string Valid(std::string_view text, bool controls) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    while (len <= 4 && i + len <= text.size() && !qel::fuzz::IsUtf8(text.substr(i, len))) ++len;
    if (len > 4 || i + len > text.size()) {
      ++i;  // no character starts here
      continue;
    }
    if (!(controls && len == 1 && qel::fuzz::IsControl(static_cast<unsigned char>(text[i])))) {
      out += text.substr(i, len);
    }
    i += len;
  }
  return out;
}

// `id` with each character of Unicode's White_Space made a blank: the gate refuses an id on the
// command line that is only white space, and a blank is what Tame keeps, so that an id is refused
// exactly when its twin is.
std::string Blanked(std::string_view id) {
  static constexpr std::string_view kSpaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001",
                                                 "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                 "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                                                 "\u2029", "\u202F", "\u205F", "\u3000"};
  std::string out;
  while (!id.empty()) {
    const auto space = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                                    [&](std::string_view s) { return id.starts_with(s); });
    out += space == std::end(kSpaces) ? id.front() : ' ';
    id.remove_prefix(space == std::end(kSpaces) ? 1 : space->size());
  }
  return out;
}

constexpr const char* kPhases[] = {"Running", "Completed", "Completed_With_Probe_Failure", "Error",
                                   "Stopped"};

SuitePlan Plan(std::string_view input) {
  using qel::fuzz::NextNumber;
  using qel::fuzz::NextValue;
  SuitePlan plan;
  const unsigned shape = static_cast<unsigned>(NextNumber(input, 1));
  const size_t launched = shape % 3 + (shape & 0x80 ? 0 : 1);  // 0 to 3
  const size_t followed = launched == 0 || shape & 0x40 ? 1 : 0;
  plan.min_probe = shape & 0x08;
  plan.min_score = shape & 0x10;
  plan.fail_fast = shape & 0x20;
  for (size_t i = 0; i < launched + followed; ++i) {
    RunPlan run;
    run.followed = i >= launched;
    // Each notify id its own, so that the stand-in service knows which run a poll asks about.
    const std::string suffix = "#" + std::to_string(i);
    run.id = Blanked(Valid(NextValue(input), true));
    if (run.followed) run.id += suffix;
    const unsigned how = static_cast<unsigned>(NextNumber(input, 1));
    run.launch = how % 8 == 1   ? RunPlan::Launch::kGraphqlError
                 : how % 8 == 2 ? RunPlan::Launch::kHttp400
                                : RunPlan::Launch::kStarted;
    if (run.launch == RunPlan::Launch::kStarted) {
      run.notify = Valid(NextValue(input), true) + suffix;  // polled with it: a request value
    } else {
      run.launch_text = Valid(NextValue(input), false);
    }
    if (how & 0x10) run.failed_poll = Valid(NextValue(input), false);
    run.failed_as_graphql = how & 0x20;
    const size_t phases = NextNumber(input, 1) % 4;
    for (size_t p = 0; p < phases; ++p) {
      const unsigned pick = static_cast<unsigned>(NextNumber(input, 1));
      run.phases.push_back(pick < 5 * 40 ? kPhases[pick % 5] : Valid(NextValue(input), false));
    }
    const size_t steps = NextNumber(input, 1) % 4;
    for (size_t s = 0; s < steps; ++s) {
      StepPlan step{.name = Valid(NextValue(input), false), .probe = std::nullopt};
      const unsigned probe = static_cast<unsigned>(NextNumber(input, 1));
      if (probe <= 100) step.probe = static_cast<int>(probe);
      run.steps.push_back(std::move(step));
    }
    run.score = static_cast<int>(NextNumber(input, 1) % 101);
    plan.runs.push_back(std::move(run));
  }
  return plan;
}

// One-to-one and harmless: letters but 'x', digits, '_' and blanks kept, any other byte "x" and
// its two hex digits. The phase names the gate knows hold no 'x', so a text is one of them exactly
// when its tamed text is; and a text is only blanks exactly when its tamed text is.
std::string Tame(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z' && c != 'x') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        c == '_' || c == ' ') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", c);
      out += hex;
    }
  }
  return out;
}

SuitePlan Twin(SuitePlan plan) {
  for (RunPlan& run : plan.runs) {
    for (std::string* text : {&run.id, &run.notify, &run.launch_text}) *text = Tame(*text);
    if (run.failed_poll) run.failed_poll = Tame(*run.failed_poll);
    for (std::string& phase : run.phases) phase = Tame(phase);
    for (StepPlan& step : run.steps) step.name = Tame(step.name);
  }
  return plan;
}

std::string Show(const SuitePlan& plan) {
  Json runs = Json::array();
  for (const RunPlan& r : plan.runs) {
    Json steps = Json::array();
    for (const StepPlan& s : r.steps) {
      steps.push_back({{"name", s.name}, {"probe", s.probe ? Json(*s.probe) : Json()}});
    }
    runs.push_back({{"followed", r.followed},
                    {"id", r.id},
                    {"launch", static_cast<int>(r.launch)},
                    {"notify", r.notify},
                    {"launch_text", r.launch_text},
                    {"failed_poll", r.failed_poll ? Json(*r.failed_poll) : Json()},
                    {"failed_as_graphql", r.failed_as_graphql},
                    {"phases", r.phases},
                    {"steps", steps},
                    {"score", r.score}});
  }
  return Json{{"runs", runs},
              {"min_probe", plan.min_probe},
              {"min_score", plan.min_score},
              {"fail_fast", plan.fail_fast}}
      .dump(-1, ' ', true, Json::error_handler_t::replace);
}

// ---- The stand-in service -------------------------------------------------------------------

std::string Text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply Ok(const Json& body) { return {.status = 200, .body = Text(body)}; }

// Answers each request as the plan says; a request takes 50 ms on the clock.
class Service final : public qel::gate::Transport {
 public:
  Service(const SuitePlan& plan, qel::testutil::FakeClock& clock) : plan_(plan), clock_(clock) {
    for (const RunPlan& run : plan.runs) {
      if (!run.followed) launch_order_.push_back(&run);
    }
  }

  PostResult Post(const qel::gate::Request& request) override {
    clock_.Advance(std::chrono::milliseconds(50));
    const Json body = Json::parse(request.body, nullptr, false);
    const Json variables = body.is_object() ? body.value("variables", Json()) : Json();
    if (variables.is_object() && variables.contains("workflowID")) return Launch();
    if (!variables.is_object()) return Ok(Json::object());
    const Json ids = variables.value("request", Json::object()).value("notifyIDs", Json::array());
    const std::string id = ids.is_array() && !ids.empty() && ids[0].is_string() ? ids[0] : "";
    for (const RunPlan& run : plan_.runs) {
      if ((run.followed ? run.id : run.notify) == id) return Poll(run);
    }
    return Ok(ListOf(Json::array()));
  }

 private:
  PostResult Launch() {
    if (launches_ >= launch_order_.size()) return Ok(Json::object());
    const RunPlan& run = *launch_order_[launches_++];
    switch (run.launch) {
      case RunPlan::Launch::kStarted:
        return Ok({{"data", {{"runChaosExperiment", {{"notifyID", run.notify}}}}}});
      case RunPlan::Launch::kGraphqlError:
        return Ok({{"errors", Json::array({{{"message", run.launch_text}}})}});
      case RunPlan::Launch::kHttp400:
        return Reply{.status = 400, .body = run.launch_text};
    }
    return Ok(Json::object());
  }

  static Json ListOf(Json runs) {
    return {{"data", {{"listWorkflowRun", {{"workflowRuns", std::move(runs)}}}}}};
  }

  PostResult Poll(const RunPlan& run) {
    size_t& polls = polls_[&run];
    size_t i = polls++;
    if (run.failed_poll) {
      if (i == 0 && run.failed_as_graphql) {
        return Ok({{"errors", Json::array({{{"message", *run.failed_poll}}})}});
      }
      if (i == 0) return Reply{.status = 500, .body = *run.failed_poll};
      --i;
    }
    if (run.phases.empty()) return Ok(ListOf(Json::array()));
    Json nodes = Json::object();
    for (size_t s = 0; s < run.steps.size(); ++s) {
      const StepPlan& step = run.steps[s];
      nodes["node-" + std::to_string(s)] = {
          {"name", step.name},
          {"startedAt", std::to_string(100 + s)},
          {"finishedAt", std::to_string(102 + s)},
          {"chaosData", {{"probeSuccessPercentage", step.probe ? Json(*step.probe) : Json()}}}};
    }
    const Json execution = {{"nodes", nodes}, {"startedAt", "100"}, {"finishedAt", "110"}};
    return Ok(ListOf(Json::array({{{"workflowID", run.followed ? run.id : ""},
                                   {"phase", run.phases[std::min(i, run.phases.size() - 1)]},
                                   {"resiliencyScore", run.score},
                                   {"executionData", Text(execution)}}})));
  }

  const SuitePlan& plan_;
  qel::testutil::FakeClock& clock_;
  std::vector<const RunPlan*> launch_order_;
  size_t launches_ = 0;
  std::map<const RunPlan*, size_t> polls_;
};

// ---- One run of the gate --------------------------------------------------------------------

std::string g_dir;  // private folder of this process

std::string PathOf(std::string_view name) { return g_dir + "/" + std::string(name); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

struct Written {
  int status = 0;
  std::string log;                           // the stream the CI reads
  std::map<std::string, std::string> files;  // by flag; "github-output" for the step outputs
};

Written RunGate(const SuitePlan& plan, const qel::gate::ci::CiKind& ci) {
  std::vector<std::string> args = {"--server=http://127.0.0.1:9/q",
                                   "--account-id=a",
                                   "--project-id=p",
                                   "--delay=1",
                                   "--timeout=20",
                                   "--jitter=0",
                                   "--ci=" + std::string(ci.name)};
  for (const RunPlan& run : plan.runs) {
    args.push_back((run.followed ? "--notify-id=" : "--workflow-id=") + run.id);
  }
  if (plan.min_probe) args.push_back("--min-probe=50");
  if (plan.min_score) args.push_back("--min-score=50");
  if (plan.fail_fast) args.push_back("--fail-fast");
  std::vector<std::string> flags;
  for (const qel::gate::ReportKind& kind : qel::gate::ReportKinds()) {
    if (kind.flag.empty()) continue;
    flags.emplace_back(kind.flag);
    ::unlink(PathOf(kind.flag).c_str());
    args.push_back("--" + std::string(kind.flag) + "=" + PathOf(kind.flag));
  }
  const std::string outputs = PathOf("github-output");
  std::ofstream(outputs, std::ios::trunc).close();

  qel::testutil::FakeEnv f;
  f.vars["QEL_API_KEY"] = "k";
  f.vars["GITHUB_OUTPUT"] = outputs;
  Service service(plan, f.clock);
  const qel::Env env = f.env();
  Written w;
  w.status = qel::gate::Run(args, env, {.transport = &service});
  w.log = ci.stream == qel::gate::ci::CiKind::Stream::kOut ? f.out.text() : f.err.text();
  for (const std::string& flag : flags) w.files[flag] = ReadAll(PathOf(flag));
  w.files["github-output"] = ReadAll(outputs);
  return w;
}

// ---- How CI runners and readers see what was written ----------------------------------------

[[noreturn]] void Fault(const SuitePlan& plan, std::string_view ci, const std::string& what,
                        std::string_view detail) {
  std::fprintf(
      stderr, "%s (--ci %s)\n  suite: %s\n  %s\n", what.c_str(), std::string(ci).c_str(),
      Show(plan).c_str(),
      Json(std::string(detail)).dump(-1, ' ', true, Json::error_handler_t::replace).c_str());
  std::abort();
}

// The lines of a log as a runner reads them: split at LF, and at CR too.
std::vector<std::string_view> Lines(std::string_view log) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n' || log[i] == '\r') {
      lines.push_back(log.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < log.size()) lines.push_back(log.substr(start));
  return lines;
}

// What .NET's String.TrimStart() takes off: the characters Char.IsWhiteSpace is true of.
std::string_view TrimStart(std::string_view line) {
  for (;;) {
    const unsigned char c = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      line.remove_prefix(1);
      continue;
    }
    char32_t cp = 0;
    size_t len = 0;
    if (c >= 0xC2 && c < 0xE0 && line.size() >= 2) {
      cp = (c & 0x1F) << 6 | (line[1] & 0x3F);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && line.size() >= 3) {
      cp = (c & 0x0F) << 12 | (line[1] & 0x3F) << 6 | (line[2] & 0x3F);
      len = 3;
    }
    const bool white = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                       cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    if (len == 0 || !white) return line;
    line.remove_prefix(len);
  }
}

// A GitHub Actions runner's value unescaped: %0D, %0A (and in a property %3A, %2C), then %25.
std::string Unescape(std::string text, bool property) {
  std::vector<std::pair<std::string, std::string>> codes = {{"%0D", "\r"}, {"%0A", "\n"}};
  if (property) codes.insert(codes.end(), {{"%3A", ":"}, {"%2C", ","}});
  codes.push_back({"%25", "%"});
  for (const auto& [from, to] : codes) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The commands of `log` as runners read them, each as "NAME key,key" ("::" commands) or the
// text up to its "]" ("##[" and "##vso[" commands); the log fails the rules above otherwise.
std::vector<std::string> Commands(const SuitePlan& plan, const qel::gate::ci::CiKind& ci,
                                  std::string_view log) {
  const bool github = ci.name == "github", azure = ci.name == "azure";
  std::vector<std::string> commands;
  for (std::string_view line : Lines(log)) {
    const std::string_view trimmed = TrimStart(line);
    if (trimmed.starts_with("::")) {
      if (trimmed.size() != line.size()) Fault(plan, ci.name, "a command after white space", line);
      const size_t end = trimmed.find("::", 2);
      const std::string_view info =
          trimmed.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
      const size_t blank = info.find(' ');
      std::string command(info.substr(0, blank));
      if (blank != std::string_view::npos) {
        std::string_view properties = info.substr(blank + 1);
        while (!properties.empty()) {
          const size_t comma = properties.find(',');
          const std::string_view p = properties.substr(0, comma);
          const size_t eq = p.find('=');
          command += ' ';
          command += p.substr(0, eq);
          const std::string_view value = p.substr(eq == std::string_view::npos ? p.size() : eq + 1);
          if (github &&
              Unescape(std::string(value), true).find_first_of("\r\n") != std::string::npos) {
            Fault(plan, ci.name, "a property that unescapes to a line break", line);
          }
          properties = comma == std::string_view::npos ? "" : properties.substr(comma + 1);
        }
      }
      if (github && end != std::string_view::npos &&
          Unescape(std::string(trimmed.substr(end + 2)), false).find_first_of("\r\n") !=
              std::string::npos) {
        Fault(plan, ci.name, "a message that unescapes to a line break", line);
      }
      commands.push_back(command);
    }
    if (github && line.find("##[") != std::string_view::npos) {
      Fault(plan, ci.name, "a line holding ##[", line);
    }
    if (azure) {
      std::string lower(line);
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      for (const char* marker : {"##vso[", "##["}) {
        for (size_t at = lower.find(marker); at != std::string::npos;
             at = lower.find(marker, at + 1)) {
          if (at != 0) Fault(plan, ci.name, std::string("a ") + marker + " inside a line", line);
          commands.emplace_back(line.substr(0, line.find(']')));
        }
      }
    }
  }
  return commands;
}

// The names of "NAME=VALUE" lines, each line LF-ended and without CR; a line without "=" fails.
std::vector<std::string> NamesOfLines(const SuitePlan& plan, std::string_view ci,
                                      std::string_view file, const char* what) {
  if (file.find('\r') != std::string_view::npos)
    Fault(plan, ci, std::string(what) + ": a CR", file);
  if (!file.empty() && file.back() != '\n')
    Fault(plan, ci, std::string(what) + ": no LF at the end", file);
  std::vector<std::string> names;
  for (size_t start = 0; start < file.size();) {
    const size_t end = file.find('\n', start);
    const std::string_view line = file.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      Fault(plan, ci, std::string(what) + ": a line that is no NAME=VALUE", line);
    }
    names.emplace_back(line.substr(0, eq));
    start = end + 1;
  }
  return names;
}

// Whether `text` holds only characters XML 1.0 allows.
bool XmlChars(std::string_view text) {
  if (!qel::fuzz::IsUtf8(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      return false;
    }
  }
  return true;
}

// The elements of an XML document in order, each with its attributes' names.
std::string XmlShape(pugi::xml_node node) {
  std::string out;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    out += '<';
    out += child.name();
    for (pugi::xml_attribute a : child.attributes()) {
      out += ' ';
      out += a.name();
    }
    out += '>';
    out += XmlShape(child);
    out += "</>";
  }
  return out;
}

// The elements of an HTML document as an HTML5 parser builds them, each with its attributes'
// names; and the count of parse errors.
struct HtmlShape {
  std::string elements;
  unsigned errors = 0;
};

void Elements(const GumboNode* node, std::string& out) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
  const GumboElement& e = node->v.element;
  if (e.tag == GUMBO_TAG_UNKNOWN) {
    GumboStringPiece tag = e.original_tag;
    gumbo_tag_from_original_text(&tag);
    out += "<" + std::string(tag.data, tag.length);
  } else {
    out += std::string("<") + gumbo_normalized_tagname(e.tag);
  }
  std::vector<std::string> names;
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    names.emplace_back(static_cast<const GumboAttribute*>(e.attributes.data[i])->name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) out += " " + n;
  out += ">";
  for (unsigned i = 0; i < e.children.length; ++i) {
    Elements(static_cast<const GumboNode*>(e.children.data[i]), out);
  }
  out += "</>";
}

HtmlShape ParseHtml(const std::string& text) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 1000;
  GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
  HtmlShape shape;
  Elements(output->root, shape.elements);
  shape.errors = output->errors.length;
  gumbo_destroy_output(&options, output);
  return shape;
}

void Check(const SuitePlan& plan, const qel::gate::ci::CiKind& ci, const Written& got,
           const Written& twin) {
  const std::string_view name = ci.name;
  if (got.status != twin.status) {
    Fault(plan, name, "the exit status differs from the twin's",
          std::to_string(got.status) + " vs " + std::to_string(twin.status) + "\n" + got.log);
  }
  if (Lines(got.log).size() != Lines(twin.log).size()) {
    Fault(plan, name, "the log has more or fewer lines than the twin's", got.log);
  }
  if (Commands(plan, ci, got.log) != Commands(plan, ci, twin.log)) {
    Fault(plan, name, "the log's commands differ from the twin's", got.log);
  }
  const std::string& outputs = got.files.at("github-output");
  if (NamesOfLines(plan, name, outputs, "step outputs") !=
      NamesOfLines(plan, name, twin.files.at("github-output"), "the twin's step outputs")) {
    Fault(plan, name, "the step outputs differ from the twin's", outputs);
  }

  const std::string& dotenv = got.files.at("dotenv");
  std::vector<std::string> variables;
  for (std::string_view field : qel::gate::RunFieldNames()) {
    variables.push_back(qel::gate::VariableName(field));
  }
  // A suite of several runs lists them too; a gate that stopped before it read its runs has one.
  std::vector<std::string> with_lists = variables;
  for (std::string_view field : qel::gate::ListFieldNames()) {
    with_lists.push_back(qel::gate::VariableName(field));
  }
  const std::vector<std::string> names = NamesOfLines(plan, name, dotenv, "dotenv");
  if ((names != variables && names != with_lists) ||
      names != NamesOfLines(plan, name, twin.files.at("dotenv"), "the twin's dotenv")) {
    Fault(plan, name, "the dotenv file holds other than its variables", dotenv);
  }

  const std::string& junit = got.files.at("junit");
  pugi::xml_document doc, twin_doc;
  if (!doc.load_buffer(junit.data(), junit.size()) || !XmlChars(junit)) {
    Fault(plan, name, "the JUnit file does not parse", junit);
  }
  twin_doc.load_buffer(twin.files.at("junit").data(), twin.files.at("junit").size());
  if (XmlShape(doc) != XmlShape(twin_doc)) {
    Fault(plan, name, "the JUnit file's elements differ from the twin's", junit);
  }

  const std::string& json = got.files.at("json");
  if (!nlohmann::json::accept(json)) Fault(plan, name, "the JSON report does not parse", json);

  const std::string& html = got.files.at("html");
  const HtmlShape shape = ParseHtml(html), twin_shape = ParseHtml(twin.files.at("html"));
  if (shape.errors > twin_shape.errors) {
    Fault(plan, name, "the HTML report has more parse errors than the twin's", html);
  }
  if (shape.elements != twin_shape.elements) {
    Fault(plan, name, "the HTML report's elements differ from the twin's", html);
  }
}

void RemoveFolder() {
  for (const qel::gate::ReportKind& kind : qel::gate::ReportKinds()) {
    if (!kind.flag.empty()) ::unlink(PathOf(kind.flag).c_str());
  }
  ::unlink(PathOf("github-output").c_str());
  ::rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-ci-fuzz-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  g_dir = dir;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cis = qel::gate::ci::CiKinds();
  const qel::gate::ci::CiKind& ci = cis[qel::fuzz::NextNumber(input, 1) % cis.size()];
  const SuitePlan plan = Plan(input);
  const SuitePlan twin = Twin(plan);
  Check(plan, ci, RunGate(plan, ci), RunGate(twin, ci));
  return 0;
}
