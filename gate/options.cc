/*
 * Declares the gate's flags and turns their values into checked settings. ReadSettings is the
 * centre: it reads the --config entry, merges it with the flags and the key from the environment,
 * parses each value, splits the result into runs and checks each run, stopping at the first error.
 * ReadReportPaths and ErrorSuiteOf work from the flags alone and so do not depend on ReadSettings
 * having succeeded. The declared defaults of the waits, the bounds and the baselines are taken
 * from the settings types, so the help shows the values those types hold.
 */
#include "gate/options.h"

#include "gate/ci/cis.h"
#include "gate/config-merge.h"
#include "pkg/build/build-settings.h"
#include "pkg/config-file/json-config.h"
#include "pkg/request-values/request-values.h"
#include "pkg/text/decimal.h"
#include "pkg/text/integer.h"
#include "pkg/text/quote.h"
#include "pkg/text/space.h"

namespace qel::gate {
namespace {

using text::Quote;

// Every default of the wait has its home in FollowSettings and ScheduleSettings.
const FollowSettings kDefaults{};

// Phase names as --expect-phase takes them: separated by commas.
std::string Joined(const std::vector<std::string>& phases) {
  // The reverse of ParsePhaseList: the phases A and B give "A,B". It is used to show the default
  // of --expect-phase as a user would type it.
  std::string out;
  for (const std::string& p : phases) out += (out.empty() ? "" : ",") + p;
  return out;
}

// Every default of the baselines has its home in BaselineRule.
const BaselineRule kBaselineDefaults{};

// The most runs a baseline may be the median of.
constexpr std::int64_t kMaxBaselineRuns = 1000;

// --baseline-runs and --baseline-min: a whole number of runs.
Expected<size_t> RunCount(const cli::FlagValues& flags, std::string_view flag) {
  const std::string text = flags.Text(flag);
  auto n = text::ParseInt64(text);
  // The range is tested while the number is still signed. Cast first, -1 would turn into a huge
  // count. A text that is no number ends in the same message.
  if (!n || *n < 1 || *n > kMaxBaselineRuns) {
    return Fail(Error("--" + std::string(flag) + " must be a whole number of runs from 1 to " +
                      std::to_string(kMaxBaselineRuns) + ", not " + Quote(text)));
  }
  return static_cast<size_t>(*n);
}

// The settings of --history, --max-drop, --baseline-runs, --baseline-min, --baseline-reset and
// --regression: none without --history. `max_drop` and `warn` are the bounds' part.
Expected<std::optional<HistorySettings>> HistoryOf(const cli::FlagValues& flags,
                                                   std::optional<double>& max_drop, bool& warn) {
  // Without the flag max_drop stays empty, which means no limit and differs from 0, where the
  // smallest drop counts.
  if (flags.Changed("max-drop")) {
    const std::string text = flags.Text("max-drop");
    max_drop = text::DecimalNumber(text);
    if (!max_drop || *max_drop > 100) {
      return Fail(
          Error("--max-drop must be a number of percentage points, a decimal number from 0 to 100, "
                "not " +
                Quote(text)));
    }
  }
  // The mode is checked whether or not there is a history, so a misspelt value is reported even
  // when nothing would be compared.
  const std::string regression = flags.Text("regression");
  if (regression != "fail" && regression != "warn") {
    return Fail(Error("--regression must be fail or warn, not " + Quote(regression)));
  }
  warn = regression == "warn";
  Expected<size_t> runs = RunCount(flags, "baseline-runs");
  if (!runs) return Fail(runs.error());
  Expected<size_t> needed = RunCount(flags, "baseline-min");
  if (!needed) return Fail(needed.error());
  // A baseline is drawn from at most --baseline-runs runs, so a higher minimum could never be met:
  // with 5 runs and a minimum of 6, the check would be skipped for good.
  if (*needed > *runs) {
    return Fail(Error("--baseline-min " + std::to_string(*needed) +
                      " may not exceed --baseline-runs " + std::to_string(*runs)));
  }
  // An empty --history counts as none. The two flags that make sense only with a history are then
  // refused, so that nobody believes a drop is being checked when it is not. --baseline-runs,
  // --baseline-min and --regression have defaults and are let through once their values are valid.
  if (!flags.Changed("history") || flags.Text("history").empty()) {
    for (const char* flag : {"max-drop", "baseline-reset"}) {
      if (flags.Changed(flag))
        return Fail(Error("--" + std::string(flag) + " needs --history FILE"));
    }
    // Success with nothing in it: no history was asked for. An error takes the other side of
    // Expected, so the caller can tell the two apart.
    return std::optional<HistorySettings>();
  }
  return HistorySettings{.path = flags.Text("history"),
                         .rule = {.runs = *runs, .needed = *needed},
                         .reset = flags.Bool("baseline-reset")};
}

// A year: long enough for any wait, short enough that no clock arithmetic overflows.
constexpr std::int64_t kMaxSeconds = 365 * 24 * 3600;

// The text is passed in, not read from the flags, because the delay and the timeout may come from
// the configuration file. The message names the flag in either case. Zero is refused, and the
// upper limit works out at 31536000 seconds.
Expected<std::chrono::seconds> Seconds(std::string_view flag, std::string_view text) {
  auto n = text::ParseInt64(text);
  if (!n || *n < 1 || *n > kMaxSeconds) {
    return Fail(Error("--" + std::string(flag) + " must be a whole number of seconds from 1 to " +
                      std::to_string(kMaxSeconds) + ", not " + Quote(text)));
  }
  return std::chrono::seconds(*n);
}

// An absent flag gives an empty optional, meaning no bound. That is not the same as 0: by the
// manual's account, --min-probe 0 still fails a finished run that has no chaos step. A value such
// as 100.5 is refused.
Expected<std::optional<double>> Percentage(const cli::FlagValues& flags, std::string_view flag) {
  if (!flags.Changed(flag)) return std::optional<double>();
  std::string text = flags.Text(flag);
  std::optional<double> value = text::DecimalNumber(text);
  if (!value || *value > 100) {
    return Fail(Error("--" + std::string(flag) +
                      " must be a percentage, a decimal number from 0 "
                      "to 100, not " +
                      Quote(text)));
  }
  return value;
}

// --jitter: a whole number of percent from 0 to 100.
Expected<int> JitterPercent(std::string_view text) {
  auto n = text::ParseInt64(text);
  // Unlike the delay, 0 is allowed here and turns the spread off. The cast to int below cannot
  // lose anything once the range is checked.
  if (!n || *n < 0 || *n > 100) {
    return Fail(
        Error("--jitter must be a whole number of percent from 0 to 100, not " + Quote(text)));
  }
  return static_cast<int>(*n);
}

// A value of nothing but white space counts as missing, just as an empty one does.
bool Blank(std::string_view value) { return text::TrimSpace(value).empty(); }

// A run's id given blank: it names no run.
Error BlankId(std::string_view flag, std::string_view id) {
  return Error("--" + std::string(flag) + " is blank: " + Quote(id));
}

// The entry of the --config file, or nothing without --config.
Expected<std::optional<JSONConfig>> ConfigEntry(const cli::FlagValues& flags) {
  // There are three outcomes: no --config gives an empty optional, a good file gives its entry,
  // and a file that cannot be opened or read, or that holds no entry, gives an error.
  if (!flags.Changed("config")) return std::optional<JSONConfig>();
  const std::string path = flags.Text("config");
  auto entry = ReadJSONConfig(path);
  if (!entry) {
    // The error of a failed open is passed on as it is; the other kinds get the file's path put in
    // front.
    if (entry.error().kind == JSONConfigError::Kind::kOpen) return Fail(entry.error().error);
    return Fail(Error("configuration file " + path + ": " + entry.error().error.text()));
  }
  if (!*entry) return Fail(Error("configuration file " + path + " holds no entry"));
  return std::optional<JSONConfig>(std::move(**entry));
}

// Returns the first thing found wrong with one run, or an Error that tests false when the run can
// be sent. ReadSettings relies on that test.
Error CheckRequest(const APIDetails& d) {
  // An empty notify id means a launch, and anything else means following a run. A notify id of
  // blanks is therefore not a launch and has to be refused here; it can still arrive from the
  // configuration file, which the check of the flags in ReadSettings does not see.
  const bool launch = d.NotifyID.empty();
  if (!launch && Blank(d.NotifyID)) return BlankId("notify-id", d.NotifyID);
  if (Blank(d.AccoundID))
    return Error("no account id: give --account-id, or accountId in the configuration file");
  if (Blank(d.ProjectID))
    return Error("no project id: give --project-id, or projectId in the configuration file");
  // Only a launch needs a workflow id. A followed run is found by its notify id, and RunsOf clears
  // the workflow id of those given by flag.
  if (launch && Blank(d.WorkflowID)) {
    return Error(
        "no workflow id: give --workflow-id (or workflowId in the configuration file), "
        "or --notify-id to follow a run");
  }
  if (Blank(d.ApiKey)) {
    return Error(
        "no API key: give --api-key, apiKey in the configuration file, or the "
        "environment variable " +
        std::string(kApiKeyVariable));
  }
  if (Blank(d.Server))
    return Error("no server: give --server, or server in the configuration file");
  // The remaining checks depend on the request that will be sent first: the launch itself, or the
  // listing that finds a run already started.
  return CheckRequestValues(
      d, launch ? qel::Request::kRunChaosExperiment : qel::Request::kListWorkflowRun);
}

// The runs: one per --workflow-id and one per --notify-id, in that order. Once either flag is
// given, the configuration file's workflowId and notifyId are not used; without them, the one run
// the merged values name.
std::vector<APIDetails> RunsOf(const cli::FlagValues& flags, const APIDetails& merged) {
  // With --workflow-id a, --workflow-id b and --notify-id n the result is three runs: a launched,
  // b launched, n followed. An id given twice gives two runs, as nothing removes duplicates.
  const std::vector<std::string> workflows = flags.Texts("workflow-id");
  const std::vector<std::string> notifies = flags.Texts("notify-id");
  if (workflows.empty() && notifies.empty()) return {merged};
  std::vector<APIDetails> runs;
  APIDetails run = merged;
  // The account, project, key and the other shared values stay in this copy. The notify id must
  // go, or one from the configuration file would turn each launch below into a followed run.
  run.NotifyID.clear();
  for (const std::string& workflow : workflows) {
    run.WorkflowID = workflow;
    runs.push_back(run);
  }
  // Otherwise the followed runs would carry the id of the last workflow launched, or the one from
  // the configuration file.
  run.WorkflowID.clear();
  for (const std::string& notify : notifies) {
    run.NotifyID = notify;
    runs.push_back(run);
  }
  return runs;
}

}  // namespace

void DeclareFlags(cli::Command& command) {
  // Numbers are declared as text flags, so that the functions above parse them and word the
  // errors. A default is turned into text here and goes through the same parsing and range checks
  // as a value that was typed. A new flag that takes a value needs its reading added in
  // ReadSettings or one of its helpers.
  command
      .AddFlag(cli::TextFlag{.name = "server",
                             .default_value = build::kDefaultServer,
                             .usage = "The service's query endpoint `url`"})
      .AddFlag(cli::TextFlag{.name = "account-id", .usage = "The account `id`"})
      .AddFlag(cli::TextFlag{
          .name = "org-id", .default_value = "default", .usage = "The organisation `id`"})
      .AddFlag(cli::TextFlag{.name = "project-id", .usage = "The project `id`"})
      .AddFlag(cli::TextFlag{
          .name = "workflow-id",
          .usage = "Launch a run of the workflow with this `id`; each one given is a run",
          .repeatable = true})
      .AddFlag(cli::TextFlag{.name = "notify-id",
                             .usage = "Follow the run with this notify `id`, launching none for "
                                      "it; each one given is a run",
                             .repeatable = true})
      .AddFlag(cli::TextFlag{.name = "api-key",
                             .usage = "The API `key`; else apiKey of --config, else $QEL_API_KEY"})
      .AddFlag(
          cli::TextFlag{.name = "config",
                        .usage = "Read the request values from this JSON `file`, as qel-cli does",
                        .files = true})
      .AddFlag(cli::TextFlag{.name = "delay",
                             .default_value = std::to_string(kDefaults.schedule.delay.count()),
                             .usage = "Wait this many `seconds` between polls"})
      .AddFlag(cli::TextFlag{.name = "timeout",
                             .default_value = std::to_string(kDefaults.timeout.count()),
                             .usage = "Give up after this many `seconds` in all"})
      .AddFlag(cli::TextFlag{
          .name = "jitter",
          .default_value = std::to_string(kDefaults.schedule.jitter_percent),
          .usage = "Spread each wait at random over this `percent` of it either way (0: none)"})
      .AddFlag(cli::TextFlag{.name = "expect-phase",
                             .default_value = Joined(Bounds{}.expect_phases),
                             .usage = "The `phases` a passing run ends in, separated by commas"})
      .AddFlag(cli::TextFlag{.name = "min-probe",
                             .usage = "Every chaos step's probe success must reach this `percent`"})
      .AddFlag(cli::TextFlag{.name = "min-score",
                             .usage = "The run's resiliency score must reach this `percent`"})
      .AddFlag(cli::TextFlag{
          .name = "history",
          .usage =
              "Compare each run with, and record it in, this JSON Lines `file` of earlier runs",
          .files = true})
      .AddFlag(cli::TextFlag{.name = "max-drop",
                             .usage = "Fail a run whose score or a step's probe success is more "
                                      "than these `points` below its baseline (needs --history)"})
      .AddFlag(
          cli::TextFlag{.name = "baseline-runs",
                        .default_value = std::to_string(kBaselineDefaults.runs),
                        .usage = "The baseline is the median of this many last passing `runs`"})
      .AddFlag(
          cli::TextFlag{.name = "baseline-min",
                        .default_value = std::to_string(kBaselineDefaults.needed),
                        .usage = "With fewer passing `runs` than this, there is no baseline yet"})
      .AddFlag(
          cli::BoolFlag{.name = "baseline-reset",
                        .usage = "Judge without a baseline; a run that passes starts a new one"})
      .AddFlag(cli::TextFlag{
          .name = "regression",
          .default_value = "fail",
          .usage = "What a drop past --max-drop does to the run (`mode`): fail it, or warn",
          .values = {"fail", "warn"}})
      .AddFlag(cli::TextFlag{.name = "cacert",
                             .usage = "Trust the CA certificates in this PEM `file` for HTTPS, "
                                      "instead of those curl's environment names",
                             .files = true})
      .AddFlag(cli::BoolFlag{
          .name = "fail-fast",
          .usage = "Stop waiting for the other runs once one has failed or could not be judged"})
      .AddFlag(cli::TextFlag{
          .name = "ci", .default_value = "auto", .usage = ci::CiUsage(), .values = ci::CiValues()})
      .AddFlag(cli::BoolFlag{
          .name = "dry-run",
          .usage = "Check every input and print the plan; send nothing, write no file"})
      .AddFlag(cli::BoolFlag{.name = "version", .usage = "Print qel-gate's version and exit"});
  // The report flags come from the same table as the manual's paragraph on reports, so a kind
  // added there with a flag appears in both. Kinds without a flag are set by an environment
  // variable and are not declared.
  for (const ReportKind& kind : ReportKinds()) {
    if (kind.flag.empty()) continue;
    command.AddFlag(cli::TextFlag{
        .name = std::string(kind.flag), .usage = std::string(kind.usage), .files = true});
  }
}

ReportPaths ReadReportPaths(const cli::FlagValues& flags, const Getenv& getenv) {
  ReportPaths paths;
  const auto kinds = ReportKinds();
  // The index ties a path to its kind: paths[i] belongs to the i-th entry of ReportKinds, so the
  // order of that table must be the same wherever the paths are used.
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const ReportKind& kind = kinds[i];
    if (!kind.flag.empty()) {
      paths.paths[i] = flags.Text(kind.flag);
    } else if (!flags.Changed(kind.unless_flag)) {
      // The variable counts only when the flag that replaces it was not given, as with
      // $GITHUB_STEP_SUMMARY and --summary. A variable that is not set gives an empty path.
      paths.paths[i] = getenv(kind.variable).value_or("");
    }
  }
  return paths;
}

SuiteReport ErrorSuiteOf(const cli::FlagValues& flags, std::string error,
                         std::chrono::system_clock::time_point now) {
  // Names the runs by the flags only; ids in the configuration file are not looked at, as that
  // file may be the very thing that could not be read.
  return ErrorSuite(flags.Text("workflow-id"), flags.Text("notify-id"), flags.Changed("notify-id"),
                    std::move(error), now);
}

// Splits at commas and trims blanks and tabs around each name, keeping order and duplicates. "A,
// B" gives A from position 0, then " B" from position 2, trimmed to B. The names are not compared
// with a list of known phases.
Expected<std::vector<std::string>> ParsePhaseList(std::string_view text) {
  std::vector<std::string> phases;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    // After the last comma the position is npos, and substr cuts the oversized length down to what
    // is left of the text.
    std::string_view name = text.substr(start, comma - start);
    size_t first = name.find_first_not_of(" \t");
    name = first == std::string_view::npos
               ? std::string_view()
               : name.substr(first, name.find_last_not_of(" \t") - first + 1);
    // This refuses an empty text, two commas in a row and a comma at the end: "A," leaves an empty
    // second name.
    if (name.empty())
      return Fail(Error("--expect-phase holds an empty phase name: " + Quote(text)));
    phases.emplace_back(name);
    if (comma == std::string_view::npos) break;
    // The next start is at most the size of the text, which substr accepts and answers with an
    // empty name.
    start = comma + 1;
  }
  return phases;
}

Expected<GateSettings> ReadSettings(const cli::FlagValues& flags,
                                    const std::vector<cli::FlagDef>& declared,
                                    const Getenv& getenv) {
  // The entry has to be read before anything else, because the merge takes a pointer to it and the
  // delay and timeout are known only after the merge.
  Expected<std::optional<JSONConfig>> entry = ConfigEntry(flags);
  if (!entry) return Fail(entry.error());
  // The delay and the timeout may come from the configuration file too, so they are read from
  // the merged values, once.
  const APIDetails merged = MergeRequestValues(
      flags, declared, entry->has_value() ? &**entry : nullptr, getenv(kApiKeyVariable));
  Expected<std::chrono::seconds> delay = Seconds("delay", merged.Delay);
  if (!delay) return Fail(delay.error());
  Expected<std::chrono::seconds> timeout = Seconds("timeout", merged.Timeout);
  if (!timeout) return Fail(timeout.error());
  Expected<int> jitter = JitterPercent(flags.Text("jitter"));
  if (!jitter) return Fail(jitter.error());
  Expected<std::vector<std::string>> phases = ParsePhaseList(flags.Text("expect-phase"));
  if (!phases) return Fail(phases.error());
  Expected<std::optional<double>> min_probe = Percentage(flags, "min-probe");
  if (!min_probe) return Fail(min_probe.error());
  Expected<std::optional<double>> min_score = Percentage(flags, "min-score");
  if (!min_score) return Fail(min_score.error());
  std::optional<double> max_drop;
  bool warn_regression = false;
  // Besides its result this fills max_drop and warn_regression, so it has to run before the bounds
  // are put together.
  Expected<std::optional<HistorySettings>> history = HistoryOf(flags, max_drop, warn_regression);
  if (!history) return Fail(history.error());
  // Ids given by flag are checked before they are turned into runs. An empty --notify-id would
  // otherwise look like a launch without a workflow, and the user would be told that the workflow
  // id is missing.
  for (const char* name : {"workflow-id", "notify-id"}) {
    for (const std::string& id : flags.Texts(name)) {
      if (Blank(id)) return Fail(BlankId(name, id));
    }
  }
  const std::vector<APIDetails> runs = RunsOf(flags, merged);
  // All runs are checked before any settings are returned, so one bad run refuses the whole suite.
  for (const APIDetails& run : runs) {
    if (Error e = CheckRequest(run)) return Fail(e);
  }
  // One set of bounds serves the whole suite; each run is given the same one.
  const Bounds bounds{.expect_phases = std::move(*phases),
                      .min_probe = *min_probe,
                      .min_score = *min_score,
                      .max_drop = max_drop,
                      .warn_regression = warn_regression};
  GateSettings s{.follow = {.schedule = {.delay = *delay, .jitter_percent = *jitter},
                            .timeout = *timeout,
                            .fail_fast = flags.Bool("fail-fast"),
                            .history = std::move(*history)},
                 .ca_bundle = flags.Text("cacert")};
  // The runs keep the order of RunsOf, launches before followed ones. Whether a run is followed is
  // decided by its notify id, the same test that CheckRequest makes, and the two must stay in
  // agreement.
  for (const APIDetails& run : runs)
    s.suite.runs.push_back(NewRun(run, !run.NotifyID.empty(), bounds));
  return s;
}

}  // namespace qel::gate
