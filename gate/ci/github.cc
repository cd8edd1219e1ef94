#include "gate/ci/github.h"

#include <utility>
#include <vector>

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
  return StepOutputs(OneRun(report), files);
}

std::string StepOutputs(const SuiteReport& suite, const ReportFiles& files) {
  const RunValues v = ValuesOf(suite);
  std::vector<std::pair<std::string_view, std::string>> outputs = {
      {"notify-id", v.notify_id},
      {"workflow-id", v.workflow_id},
      {"phase", v.phase},
      {"resiliency-score", v.resiliency_score},
      {"passed", v.passed},
      {"status", v.status},
      {"junit-report", files.junit},
      {"json-report", files.json},
      {"summary-report", files.summary},
  };
  if (suite.runs.size() != 1) {
    const RunLists lists = ListsOf(suite);
    outputs.emplace_back("runs", RunList(lists.runs));
    outputs.emplace_back("failed-runs", RunList(lists.failed_runs));
    outputs.emplace_back("notify-ids", RunList(lists.notify_ids));
  }
  std::string out;
  for (const auto& [name, value] : outputs) out += std::string(name) + "=" + OneLine(value) + "\n";
  return out;
}

GithubWriter::GithubWriter(const WriterEnv& env)
    : guard_(env.err, /*brackets=*/true), version_(env.version), output_file_(env.github_output) {}

void GithubWriter::Open(std::string_view title) {
  EndProgress();
  open_ = true;
  guard_.WriteOwn("::group::" + ActionsMessage(Safe(title)) + "\n");
  guard_.Write("qel-gate: version " + OneLine(version_) + "\n");
}

void GithubWriter::BeginProgress(bool following, std::string_view id) {
  Open(std::string("qel-gate: ") + (following ? "run " : "workflow ") + std::string(id));
}

void GithubWriter::BeginSuiteProgress(std::size_t runs) {
  Open("qel-gate: " + Count(runs, "run", "runs"));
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

void GithubWriter::MoreReasons(std::size_t left, std::string_view whole_list) {
  Command("error", "more reasons",
          std::to_string(left) + (left == 1 ? " more reason is" : " more reasons are") +
              " left out; " + std::string(whole_list) + " has them all");
}

void GithubWriter::AnnotateRun(const Report& report, std::string_view whole_list) {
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
      MoreReasons(o.verdict->reasons.size() - written, whole_list);
      return;
    }
    Command("error", c.failure_type == "timeout" ? "timeout" : c.name, c.reason);
    ++written;
  }
}

void GithubWriter::Annotate(const SuiteReport& suite, std::string_view whole_list) {
  if (suite.runs.size() == 1) {
    AnnotateRun(suite.runs.front(), whole_list);
    return;
  }
  const std::vector<std::string> names = RunNames(suite);
  std::size_t written = 0, reasons = 0, passed = 0, skipped = 0;
  auto reason = [&](const std::string& name, std::string_view check, std::string_view message) {
    ++reasons;
    if (written == kMaxReasons) return;
    Command("error", name + ": " + std::string(check), message);
    ++written;
  };
  for (std::size_t i = 0; i < suite.runs.size(); ++i) {
    const Outcome& o = suite.runs[i].outcome;
    if (o.status == Outcome::Status::kSkipped) {
      ++skipped;
    } else if (!o.verdict) {
      reason(names[i], "error", o.error);
    } else if (o.verdict->passed) {
      ++passed;
    } else {
      for (const Check& c : o.verdict->checks) {
        if (c.result == Check::Result::kFailed) {
          reason(names[i], c.failure_type == "timeout" ? "timeout" : c.name, c.reason);
        }
      }
    }
  }
  if (reasons > written) MoreReasons(reasons - written, whole_list);
  if (skipped > 0) {
    Command("notice", "skipped",
            Count(skipped, "run was", "runs were") + " not waited for (--fail-fast)");
  }
  if (SuiteStatus(suite) == Outcome::Status::kPassed) {
    Command("notice", "passed",
            passed == suite.runs.size() ? "all " + Count(passed, "run", "runs") + " passed"
                                        : std::to_string(passed) + " of " +
                                              Count(suite.runs.size(), "run", "runs") + " passed");
  }
}

Error GithubWriter::WriteOutputs(const SuiteReport& suite, const ReportFiles& files) {
  if (output_file_.empty()) return Error();
  if (Error e = files::AppendToFile(output_file_, StepOutputs(suite, files))) {
    return Error("cannot write the step outputs: " + e.text());
  }
  return Error();
}

}  // namespace qel::gate::ci
