/*
 * Turns the command-line words into an Options value and hands it to the caller's `serve`, whose
 * result becomes the exit status. NewCommand declares the one command with its flags and limits,
 * and cli::Run parses the words against it. Once they are accepted, the handler has OptionsOf read
 * the flags by name and TlsPair test the one rule that spans two of them. A refusal comes either
 * from the layer or from the handler, and both end in kBadCommandLine without a call to `serve`.
 */
#include "sandbox/options.h"

#include <memory>
#include <string_view>

#include "cli/command.h"
#include "cli/execute.h"
#include "cli/help.h"
#include "sandbox/rate-limit.h"

namespace qel::sandbox {
namespace {

// Ten years of 365 days, 315360000 seconds: the upper limit of --lifetime and --run-seconds. It
// keeps time sums in range: the lifetime is added to a steady_clock time, and in nanoseconds it is
// about 3.2e17, well below the 9.2e18 that a signed 64-bit count holds.
constexpr long long kMaxSeconds = 10LL * 365 * 86400;

// A raw string ends at the first closing parenthesis followed by a double quote, so the text must
// not contain that pair. Its modes, ranges and defaults are written out by hand: a change to the
// parser or the constants needs one here too.
constexpr char kDescription[] =
    R"(qel-sandbox: a local stand-in for the chaos experiment service's GraphQL query endpoint.

It listens on 127.0.0.1 only, prints its endpoint URL as the first line of standard output
once it accepts connections, e.g.
  http://127.0.0.1:PORT/gateway/chaos/manager/api/query
(https://... with --tls-cert and --tls-key: it then speaks HTTPS only) and answers POST
requests there until it gets SIGINT or SIGTERM, or its lifetime ends.
A request must carry the header x-api-key with the configured key and the query key
accountIdentifier with the configured account (else 401), and its variables.identifiers must
name the configured account, organisation and project. Operations:
  mutation RunChaosExperiment  starts a run of variables.workflowID; answers its notifyID
  query ListWorkflowRun        answers the run named by variables.request.notifyIDs[0]

Built-in workflows (each runs 3 seconds):
  demo-complete         ends "Completed", every probe at 100
  demo-probe-failure    ends "Completed_With_Probe_Failure", probes at 100 and 50
  demo-stopped          ends "Stopped"
  demo-error            ends "Error"
  demo-never-ends       stays "Running"

Catalogue file: a JSON array of workflows, for example
  [{"id": "my-workflow", "name": "My workflow", "finalPhase": "Completed",
    "durationSeconds": 3,
    "steps": [{"name": "install-chaos-faults"},
              {"name": "pod-delete", "probeSuccessPercentage": 100, "weightage": 10}]}]
Only "id" is required. "finalPhase" defaults to "Completed"; "Running" means the run never
ends. "durationSeconds" defaults to 3. A step with "probeSuccessPercentage" (a number, or a
string holding one) is a chaos step; the value is reported exactly as written, so a number
prints bare and a string prints quoted through jq.

Run phase: "Running" until the run's duration has passed, then the workflow's final phase.
executionData is JSON text whose "nodes" hold one node per step; finished chaos steps carry
chaosData.probeSuccessPercentage.

Under load: --rate-limit N shares a bucket of N tokens among all clients, refilled at N per
second; a request that finds it empty is answered 429 with a JSON error and a Retry-After
header (the whole seconds until a token is free, at least 1), and starts nothing.

Faults (--fault MODE):
  http-500             status 500, a plain-text body
  http-400             status 400, a JSON error
  http-429[:SECONDS]   status 429, a JSON error, and Retry-After: SECONDS when given (0-86400)
  http-429:date:SECONDS  the same, its Retry-After the HTTP date SECONDS ahead
  http-503[:SECONDS]   status 503, a JSON error, and Retry-After: SECONDS when given
  http-503:date:SECONDS  the same, its Retry-After the HTTP date SECONDS ahead
  html                 status 200, an HTML error page
  empty                status 200, an empty body
  truncated-json       status 200, the answer cut after half of its bytes
  slow:MILLISECONDS    the answer, after that delay (0-600000)
  close                the connection dropped without an answer
  every:N:MODE         MODE for every Nth ListWorkflowRun answer only
  first:N:MODE         MODE for the first N answers of any request, launches included

Request log (--log FILE): one JSON object per line and request, with time_ms (milliseconds
since the sandbox started), the request as received, operation (RunChaosExperiment or
ListWorkflowRun), workflow_id and notify_id (which tie a request to its client), status and
retry_after (the status and the Retry-After seconds answered, in either form; null when
there were none).)";

// Applies to values that were given, not to defaults: --log= is refused, while leaving out --log
// passes with an empty path. An empty path in Options therefore means that the flag was absent.
Error NotEmpty(std::string_view value) {
  return value.empty() ? Error("must not be empty") : Error();
}

// Parses the mode only to learn whether it is valid, and passes on the parser's own message. The
// Fault is thrown away, since a check can return just an error; OptionsOf parses the text again.
Error FaultMode(std::string_view value) {
  Expected<Fault> fault = ParseFault(value);
  return fault ? Error() : fault.error();
}

// Relies on the flags having passed their checks. The names must match those declared in
// NewCommand.
Options OptionsOf(const cli::FlagValues& flags) {
  Options o;
  o.port = static_cast<int>(flags.Int("port"));
  o.lifetime = std::chrono::seconds(flags.Int("lifetime"));
  o.credentials = {.api_key = flags.Text("api-key"),
                   .account_id = flags.Text("account-id"),
                   .org_id = flags.Text("org-id"),
                   .project_id = flags.Text("project-id")};
  o.catalog_path = flags.Text("catalog");
  // Zero is a valid length here, so it cannot stand for "not given": --run-seconds 0 stores 0, and
  // without the flag the optional stays empty.
  if (flags.Changed("run-seconds")) o.run_seconds = std::chrono::seconds(flags.Int("run-seconds"));
  o.log_path = flags.Text("log");
  // FaultMode has already accepted this text, so the fallback to an empty Fault only satisfies the
  // type.
  if (flags.Changed("fault")) o.fault = ParseFault(flags.Text("fault")).value_or(Fault{});
  // The flag refuses negative numbers, which this cast would turn into huge limits.
  o.rate_limit = static_cast<std::uint64_t>(flags.Int("rate-limit"));
  o.tls_cert = flags.Text("tls-cert");
  o.tls_key = flags.Text("tls-key");
  return o;
}

// A certificate needs its key, and a key its certificate.
Error TlsPair(const Options& o) {
  // True when both are given or neither is. Past this line exactly one is empty, so looking at the
  // certificate alone tells which flag is missing.
  if (o.tls_cert.empty() == o.tls_key.empty()) return Error();
  return Error(o.tls_cert.empty() ? "--tls-key needs --tls-cert" : "--tls-cert needs --tls-key");
}

// The handler keeps a reference to `serve`, not a copy, so the command must not be run after the
// caller's function is gone. RunCommandLine keeps to this by using the command within its own
// call.
std::unique_ptr<cli::Command> NewCommand(const std::function<int(const Options&)>& serve) {
  auto root = std::make_unique<cli::Command>(cli::CommandDecl{
      .use = "qel-sandbox",
      .long_text = kDescription,
      .args = cli::Args::kNoneCounted,
      .handler =
          [&serve](const cli::Call& call) {
            Options options = OptionsOf(call.flags);
            // Refused as the layer refuses a command line, usage and all.
            if (Error e = TlsPair(options)) {
              // The message goes before and after the usage, in the same form that the tests
              // expect of the layer's refusals. Everything is written here because the status
              // returned below counts as a normal result, for which RunCommandLine prints nothing
              // more.
              const std::string line = "Error: " + e.text() + "\n";
              call.io.err.Write(line + cli::UsageText(call.command, /*with_help_flag=*/true) +
                                "\n" + line);
              return kBadCommandLine;
            }
            return serve(options);
          },
  });
  // A word in backquotes inside `usage` becomes the placeholder in the help, as in "--catalog
  // file". Number flags take 0 up to `max`, and those without a default start at 0, which
  // OptionsOf passes on as "any port", "no lifetime" or "no limit".
  root
      ->AddFlag(cli::IntFlag{
          .name = "port", .max = 65535, .usage = "the port to listen on; 0 picks a free one"})
      .AddFlag(cli::IntFlag{.name = "lifetime",
                            .max = kMaxSeconds,
                            .usage = "stop by itself after this many `seconds`; 0 means never"})
      .AddFlag(cli::TextFlag{.name = "api-key",
                             .default_value = std::string(kDefaultApiKey),
                             .usage = "the API `key` requests must carry",
                             .check = NotEmpty})
      .AddFlag(cli::TextFlag{.name = "account-id",
                             .default_value = std::string(kDefaultAccountId),
                             .usage = "the account",
                             .check = NotEmpty})
      .AddFlag(cli::TextFlag{.name = "org-id",
                             .default_value = std::string(kDefaultOrgId),
                             .usage = "the organisation",
                             .check = NotEmpty})
      .AddFlag(cli::TextFlag{.name = "project-id",
                             .default_value = std::string(kDefaultProjectId),
                             .usage = "the project",
                             .check = NotEmpty})
      .AddFlag(cli::TextFlag{
          .name = "catalog",
          .usage = "add workflows from `file`, replacing built-in ones with the same id",
          .check = NotEmpty})
      .AddFlag(cli::IntFlag{.name = "run-seconds",
                            .max = kMaxSeconds,
                            .usage = "every run lasts this many `seconds`, whatever its workflow "
                                     "says;\n0 means a run has ended by the first look"})
      .AddFlag(cli::TextFlag{
          .name = "log",
          .usage = "append one JSON line per request to `file`, created owner-only (0600)",
          .check = NotEmpty})
      .AddFlag(cli::TextFlag{.name = "fault",
                             .usage = "make every answer misbehave in this `mode`: http-500, "
                                      "http-400,\nhttp-429[:[date:]SECONDS], "
                                      "http-503[:[date:]SECONDS], html, empty,\n"
                                      "truncated-json, slow:MILLISECONDS or close; every:N:MODE "
                                      "only\nevery Nth ListWorkflowRun answer; first:N:MODE only "
                                      "the first N\nanswers",
                             .check = FaultMode})
      .AddFlag(cli::IntFlag{.name = "rate-limit",
                            .max = static_cast<long long>(kMaxRateLimit),
                            .usage = "answer 429 beyond `N` requests a second from all clients "
                                     "together\n(a bucket of N, refilled at N a second); 0 "
                                     "means no limit"})
      .AddFlag(cli::TextFlag{.name = "tls-cert",
                             .usage = "serve HTTPS with the PEM certificate chain in `file` (needs "
                                      "--tls-key)",
                             .files = true,
                             .check = NotEmpty})
      .AddFlag(cli::TextFlag{.name = "tls-key",
                             .usage = "the certificate's PEM private key `file`",
                             .files = true,
                             .check = NotEmpty});
  return root;
}

}  // namespace

int RunCommandLine(std::span<const std::string> args, const cli::Io& io,
                   const std::function<int(const Options&)>& serve) {
  std::unique_ptr<cli::Command> root = NewCommand(serve);
  Expected<int> status = cli::Run(*root, args, io);
  // No value means that the layer refused the words and the handler did not run. Help and the
  // handler's own refusal do yield a value, 0 and 2, and leave by the last return.
  if (!status) {
    io.err.Write("Error: " + status.error().text() + "\n");
    return kBadCommandLine;
  }
  return *status;
}

}  // namespace qel::sandbox
