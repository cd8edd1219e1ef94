/*
 * Keeps one ordered table of the CIs and derives from it the choice of a writer, the accepted --ci
 * values, the usage line and the manual page's paragraph, so that a new row shows up in all of
 * them. ChooseCi takes a row by its name or, for auto, by the environment, and hands back a
 * pointer into the table, whose make then builds the writer. The position of the rows carries
 * meaning: earlier rows win under auto, and the last one is the fallback.
 */
#include "gate/ci/cis.h"

#include <array>
#include <vector>

#include "gate/ci/azure.h"
#include "gate/ci/github.h"
#include "gate/ci/gitlab.h"
#include "gate/ci/plain.h"
#include "gate/report/values.h"
#include "pkg/text/quote.h"

namespace qel::gate::ci {
namespace {

// Gives each writer class a plain function of one signature, which is what a row's make can point
// to; the caller owns the writer returned.
template <typename W>
std::unique_ptr<Writer> Make(const WriterEnv& env) {
  return std::make_unique<W>(env);
}

std::string Names(const std::vector<std::string_view>& names) {
  return ListText(std::vector<std::string>(names.begin(), names.end()));
}

// The fields' variables (VariableName), as a list, or with commas alone.
std::vector<std::string> Variables(const std::vector<std::string_view>& names) {
  std::vector<std::string> out;
  for (std::string_view name : names) out.push_back(VariableName(name));
  return out;
}
std::string Commas(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

std::string AzureHelp() {
  return "On Azure Pipelines the log goes to standard output, where the agent reads its commands: "
         "each reason or the error becomes an error issue (task.logissue) under the same cap, "
         "the step outputs are output variables named QEL_ and the output's name in capitals "
         "(QEL_STATUS), as --dotenv names its variables, and the --summary "
         "file is attached to the run's summary (task.uploadsummary).";
}

// The cap and the output names are read when the text is built, so the manual follows kMaxReasons
// and StepOutputNames without an edit here.
std::string GithubHelp() {
  return "On GitHub Actions each reason of a failed run (at most " + std::to_string(kMaxReasons) +
         " in all, each naming its run in a suite, then how many are left out) or the error "
         "becomes an error annotation, a pass a notice, and the step outputs " +
         Names(StepOutputNames()) + " are appended to $GITHUB_OUTPUT.";
}

// Keep plain last: PlainCi and AutoText both take back() as the fallback. The array's size follows
// from its rows. A row that leaves out stream gets kErr, and one that leaves out help or guard
// adds nothing to CiHelp.
const std::array kCis = {
    CiKind{.name = "github",
           .title = "GitHub Actions",
           .variable = "GITHUB_ACTIONS",
           .value = "true",
           .make = Make<GithubWriter>,
           .help = GithubHelp,
           .guard = "the '[' of \"##[\""},
    CiKind{.name = "gitlab",
           .title = "GitLab CI",
           .variable = "GITLAB_CI",
           .value = "true",
           .make = Make<GitlabWriter>},
    CiKind{.name = "azure",
           .title = "Azure Pipelines",
           .variable = "TF_BUILD",
           .value = "True",
           .stream = CiKind::Stream::kOut,
           .make = Make<AzureWriter>,
           .help = AzureHelp,
           .guard = "the '[' of \"##[\" and of \"##vso[\""},
    CiKind{.name = "plain", .title = "no CI", .make = Make<PlainWriter>},
};

// How `auto` chooses: "auto means github when GITHUB_ACTIONS=true, else gitlab when
// GITLAB_CI=true, else plain".
std::string AutoText() {
  std::string out = "auto means ";
  for (const CiKind& ci : kCis) {
    // A row with no variable can't be detected, so it has no "when" part; the last row's name
    // closes the sentence instead.
    if (ci.variable.empty()) continue;
    out += std::string(ci.name) + " when " + std::string(ci.variable) + "=" +
           std::string(ci.value) + ", else ";
  }
  return out + std::string(kCis.back().name);
}

}  // namespace

std::span<const CiKind> CiKinds() { return kCis; }

const CiKind& PlainCi() { return kCis.back(); }

std::vector<std::string> CiValues() {
  std::vector<std::string> values = {"auto"};
  for (const CiKind& ci : kCis) values.emplace_back(ci.name);
  return values;
}

Expected<const CiKind*> ChooseCi(std::string_view value, const Getenv& getenv) {
  // Names are tried before the environment, so --ci gitlab holds even where GITHUB_ACTIONS=true.
  for (const CiKind& ci : kCis) {
    if (value == ci.name) return &ci;
  }
  if (value != "auto") {
    return Fail(
        Error("--ci must be " + ListText(CiValues(), "or") + ", not " + text::Quote(value)));
  }
  for (const CiKind& ci : kCis) {
    // The match is exact, case included: TF_BUILD=true does not choose azure, whose value is
    // "True". An unset variable equals no value.
    if (!ci.variable.empty() && getenv(ci.variable) == std::string(ci.value)) return &ci;
  }
  return &PlainCi();
}

std::string CiUsage() {
  std::string names, variables;
  for (const CiKind& ci : kCis) {
    names += std::string(ci.name) + ", ";
    if (ci.variable.empty()) continue;
    variables += (variables.empty() ? "$" : ", $") + std::string(ci.variable);
  }
  return "The CI to write for, by `name`: " + names + "or auto (from " + variables + ")";
}

std::string ListText(const std::vector<std::string>& items, std::string_view last, Comma comma) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before an item, so a list of one has none and an empty list gives an
    // empty string. Of three items, i = 1 takes this branch and i = 2 the next.
    if (i > 0 && i + 1 < items.size()) {
      out += ", ";
    } else if (i > 0) {
      out += (comma == Comma::kBeforeLast ? ", " : " ") + std::string(last) + " ";
    }
    out += items[i];
  }
  return out;
}

std::string CiHelp() {
  std::string out = "In a CI (--ci; " + AutoText() +
                    ") the progress lines sit in a collapsed group or section of the job log whose "
                    "first line names qel-gate's version, and the verdict follows it.";
  std::vector<std::string> guarded = {"the second ':' of a leading \"::\""};
  for (const CiKind& ci : kCis) {
    if (ci.help != nullptr) out += " " + ci.help();
    if (!ci.guard.empty())
      guarded.push_back("on " + std::string(ci.title) + " " + std::string(ci.guard));
  }
  // The comma before the last item sets it off from the "and" inside Azure's own guard text.
  const std::string guards = ListText(guarded, "and", Comma::kBeforeLast);
  return out +
         " Text from the service that a runner could take for a command shows U+FFFD in its "
         "place: " +
         guards + ". --dotenv writes " + ListText(Variables(RunFieldNames())) +
         " for a later job (GitLab's artifacts:reports:dotenv), in any mode. For a suite, the "
         "outputs and variables that name one run are empty, passed and status are the suite's, "
         "and " +
         Names(ListFieldNames()) + " (" + Commas(Variables(ListFieldNames())) +
         ") list the runs' workflows (or notify ids when followed), those that failed or could "
         "not be judged, and the runs' notify ids, separated by spaces.";
}

}  // namespace qel::gate::ci
