#include "gate/plan.h"

#include <algorithm>
#include <vector>

#include "gate/format.h"
#include "gate/history.h"
#include "gate/status.h"

namespace qel::gate {
namespace {

// What a run must reach to pass: "phase Completed; every probe at least 90%; ...".
std::string BoundsText(const Bounds& b) {
  std::vector<std::string> phases;
  for (const std::string& p : b.expect_phases) phases.push_back(OneLine(p));
  std::vector<std::string> parts = {(phases.size() == 1 ? "phase " : "phase one of ") +
                                    ci::ListText(phases, "or")};
  if (b.min_probe) {
    parts.push_back("every probe at least " + FormatPercent(*b.min_probe));
  }
  if (b.min_score) parts.push_back("resiliency score at least " + FormatPercent(*b.min_score));
  if (b.max_drop) {
    parts.push_back("no value more than " + FormatNumber(*b.max_drop) +
                    " points below its baseline" +
                    (b.warn_regression ? " (else a warning, --regression warn)" : ""));
  }
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
  return out;
}

std::string RunLines(const RunRecord& run, std::size_t number, std::size_t followed) {
  const APIDetails& r = run.request;
  std::string head = run.followed ? "follow run " + OneLine(r.NotifyID) + ", launching none"
                                  : "launch workflow " + OneLine(r.WorkflowID);
  if (!run.followed && followed > 0) {
    head += ", a new run beside the " + Count(followed, "run", "runs") + " followed";
  }
  return "  " + std::to_string(number) + ". " + head +
         "\n     endpoint: " + OneLine(ServerOf(r.Server)) + ", account " + OneLine(r.AccoundID) +
         ", project " + OneLine(r.ProjectID) + "\n     passes when: " + BoundsText(run.bounds) +
         "\n";
}

std::string WaitLines(const FollowSettings& f) {
  const int jitter = f.schedule.jitter_percent;
  return "Wait: polls " + FormatSeconds(f.schedule.delay) + " apart, " +
         (jitter == 0 ? std::string("exactly")
                      : "spread " + std::to_string(jitter) + "% either way") +
         "; at most " + FormatSeconds(f.timeout) + " in all\n" +
         (f.fail_fast ? "  --fail-fast: once a run has failed or could not be judged, the others "
                        "are not waited for\n"
                      : "");
}

std::string ReportLines(const ReportPaths& paths) {
  std::string out;
  const auto kinds = ReportKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string& path = paths.paths[i];
    if (path.empty()) continue;
    const ReportKind& k = kinds[i];
    const std::string named = k.flag.empty() ? std::string(k.variable) : std::string(k.flag);
    out.append(k.flag.empty() ? "  $" : "  --").append(named).append(" ").append(OneLine(path));
    out.append(k.append ? " (appended to)\n" : "\n");
  }
  return out.empty() ? "Reports: none\n" : "Reports:\n" + out;
}

// `compared`: whether runs are compared with their baselines (--max-drop).
std::string HistoryLines(const std::optional<HistorySettings>& h, std::size_t earlier,
                         bool compared) {
  if (!h) return "History: none\n";
  std::string out = "History: " + OneLine(h->path) + " (" + Count(earlier, "run", "runs") +
                    " on record); one line appended per run judged\n";
  if (compared && h->reset) {
    out += "  baseline: none (--baseline-reset); a run that passes starts a new one\n";
  } else if (compared) {
    out += "  baseline: the median of a run's last " + std::to_string(h->rule.runs) +
           " passing runs; none with fewer than " + std::to_string(h->rule.needed) + "\n";
  }
  return out;
}

}  // namespace

std::string PlanText(const PlanInput& plan) {
  const std::vector<RunRecord>& runs = plan.settings.suite.runs;
  const auto followed = static_cast<std::size_t>(
      std::ranges::count_if(runs, [](const RunRecord& r) { return r.followed; }));
  std::string out = "qel-gate dry run: nothing is sent, and no file is written.\n";
  out += runs.size() == 1 ? std::string("Run:\n")
                          : "Runs (" + std::to_string(runs.size()) + ": " +
                                std::to_string(runs.size() - followed) + " to launch, " +
                                std::to_string(followed) + " to follow):\n";
  for (std::size_t i = 0; i < runs.size(); ++i) out += RunLines(runs[i], i + 1, followed);
  out += WaitLines(plan.settings.follow);
  if (!plan.settings.ca_bundle.empty()) {
    out += "HTTPS: trusts the CA certificates in " + OneLine(plan.settings.ca_bundle) +
           " (--cacert), not those curl's environment names\n";
  }
  out += ReportLines(plan.paths);
  out += HistoryLines(plan.settings.follow.history, plan.earlier_runs,
                      !runs.empty() && runs.front().bounds.max_drop.has_value());
  return out + "CI: " + std::string(plan.ci.name) + " (" + std::string(plan.ci.title) + ")\n";
}

}  // namespace qel::gate
