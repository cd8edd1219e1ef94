#include "gate/ci/github.h"

#include "gate/format.h"
#include "pkg/files/files.h"

namespace qel::gate::ci {
namespace {

// Outside text as a command may carry it, before the runner's escaping.
std::string Safe(std::string_view text) { return NoBracketCommands(OneLine(text)); }

std::string Escape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Verdict(const Report& report) {
  const Outcome& o = report.outcome;
  std::string text = "run " + o.notify_id;
  if (o.run) {
    text += " ended in phase " + o.run->phase;
    if (o.run->resiliency_score) {
      text += ", resiliency score " + FormatNumber(*o.run->resiliency_score) + "%";
    }
  }
  return text;
}

}  // namespace

std::string ActionsMessage(std::string_view text) { return Escape(text, false); }

std::string ActionsProperty(std::string_view text) { return Escape(text, true); }

std::string StepOutputs(const Report& report, const ReportFiles& files) {
  const RunValues v = ValuesOf(report);
  const std::pair<const char*, const std::string*> outputs[] = {
      {"notify-id", &v.notify_id},
      {"workflow-id", &v.workflow_id},
      {"phase", &v.phase},
      {"resiliency-score", &v.resiliency_score},
      {"passed", &v.passed},
      {"status", &v.status},
      {"junit-report", &files.junit},
      {"json-report", &files.json},
      {"summary-report", &files.summary},
  };
  std::string out;
  for (const auto& [name, value] : outputs) out += std::string(name) + "=" + OneLine(*value) + "\n";
  return out;
}

GithubWriter::GithubWriter(const WriterEnv& env)
    : guard_(env.err, /*brackets=*/true), version_(env.version), output_file_(env.github_output) {}

void GithubWriter::BeginProgress(bool following, std::string_view id) {
  EndProgress();
  open_ = true;
  guard_.WriteOwn("::group::" +
                  ActionsMessage(Safe(std::string("qel-gate: ") +
                                      (following ? "run " : "workflow ") + std::string(id))) +
                  "\n");
  guard_.Write("qel-gate: version " + OneLine(version_) + "\n");
}

void GithubWriter::EndProgress() {
  if (open_) guard_.WriteOwn("::endgroup::\n");
  open_ = false;
}

void GithubWriter::Command(std::string_view name, std::string_view title,
                           std::string_view message) {
  guard_.WriteOwn("::" + std::string(name) +
                  " title=" + ActionsProperty(Safe("qel-gate: " + std::string(title))) +
                  "::" + ActionsMessage(Safe(message)) + "\n");
}

void GithubWriter::Annotate(const Report& report, std::string_view whole_list) {
  const Outcome& o = report.outcome;
  if (!o.verdict) {
    Command("error", "error", o.error);
    return;
  }
  if (o.verdict->passed) {
    Command("notice", "passed", Verdict(report));
    return;
  }
  std::size_t written = 0;
  for (const Check& c : o.verdict->checks) {
    if (c.result != Check::Result::kFailed) continue;
    if (written == kMaxReasons) {
      const std::size_t left = o.verdict->reasons.size() - written;
      Command("error", "more reasons",
              std::to_string(left) + (left == 1 ? " more reason is" : " more reasons are") +
                  " left out; " + std::string(whole_list) + " has them all");
      return;
    }
    Command("error", c.failure_type == "timeout" ? "timeout" : c.name, c.reason);
    ++written;
  }
}

Error GithubWriter::WriteOutputs(const Report& report, const ReportFiles& files) {
  if (output_file_.empty()) return Error();
  if (Error e = files::AppendToFile(output_file_, StepOutputs(report, files))) {
    return Error("cannot write the step outputs: " + e.text());
  }
  return Error();
}

}  // namespace qel::gate::ci
