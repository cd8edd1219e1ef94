/*
 * Keeps the longer prose of the manual as plain text and turns it into roff for help2man.
 * ManualSections gathers the fixed texts together with two made at the time of the call: the
 * reports paragraph, from the table of report kinds, and the CI paragraph, from ci::CiHelp.
 * ManualInclude then passes each paragraph and item text through RoffLines, which wraps it,
 * escapes it and sets flags in bold, in that order. No state is kept between calls.
 */
#include "gate/manual.h"

#include <cctype>
#include <cstddef>
#include <string_view>

#include "gate/ci/cis.h"
#include "gate/report/reports.h"
#include "pkg/escape/roff.h"
#include "pkg/text/wrap.h"

namespace qel::gate {
namespace {

// No roff belongs in these texts: they are escaped later, so a request or font change typed here
// would show up on the page as characters. The line breaks inside a literal carry no meaning
// either, since RoffLines wraps the text again.
constexpr char kWaitEnds[] =
    R"(The wait ends at the first phase that ends a run (Completed, Completed_With_Probe_Failure,
Stopped, Error, Timeout, Failed, Terminated, or one of --expect-phase), or when --timeout ends.
The run passes when its phase is one of --expect-phase, every chaos step's probe success
percentage is at least --min-probe, and its resiliency score at least --min-score; without
bounds the phase alone decides. With --min-probe given and no chaos step in the answer of a run
that ended, the run fails: a bound that checked nothing does not pass.)";

// The 60 s is written out in the prose, not taken from a constant, so it has to be kept in step
// with the waiting code by hand. Before jitter, --delay 10 reads as waits of 10, 20, 40, 60 and 60
// s, while --delay 90 stays at 90 s.
constexpr char kFaults[] =
    R"(Polls that meet a transient fault (no answer, HTTP 5xx, 408 or 429) are told on standard error
and tried again after --delay, then after twice, four times ... as long, up to 60 s (or --delay
when longer); a good answer brings the wait back to --delay. After HTTP 429 or 503 with a
Retry-After header, no request is sent before that wait is over; when it reaches past --timeout,
nothing more is sent and the wait ends at once as when --timeout ends. Each wait is spread at
random over --jitter percent of it either way (a Retry-After wait only lengthened), so that
pipelines started together do not poll in step.)";

constexpr char kLaunch[] =
    R"(A launch answered HTTP 429 was refused before anything started, so it is sent again after that
wait, within --timeout. Any other launch fault ends the wait: a launch is not idempotent, so one
that may have started a run is never sent twice.)";

// The limit of 8 polls at once is a literal in the prose too.
constexpr char kSuite[] =
    R"(A suite launches its runs first, one after another, those of --workflow-id in the order given;
a launch that fails makes that run an error and the others go on, but a refused API key ends the
suite at once. Then each round polls every run still going, at most 8 at once, and the suite
waits once before the next: a fault or a Retry-After on any request holds back the whole next
round. --timeout covers the whole suite, and each run is judged when it ends. With --fail-fast,
once a run has failed or could not be judged, the others are not waited for: they are reported
as skipped, and go on at the service (a launch not yet sent is not sent).)";

// "More than" is strict: with --max-drop 5 and a baseline of 90, a score of 85 still holds and
// 84.9 is a regression.
constexpr char kHistory[] =
    R"(With --history FILE, a JSON Lines file of earlier runs (created when missing, checked before
anything is sent as a report is), each run judged is recorded in it, one line appended under a
lock, and with --max-drop POINTS it is compared with its baseline: the median of each value over
the last --baseline-runs runs of the same server, account, project and workflow that passed and
did not regress. A run whose resiliency score, or a chaos step's probe success percentage, is
more than POINTS below its baseline fails (--regression fail) or is warned of (--regression
warn). With fewer such runs than --baseline-min there is no baseline yet, and the check is
skipped. --baseline-reset judges the run without a baseline; when it passes, its earlier runs
no longer count. A line of the file that cannot be read is skipped with a warning and kept.)";

constexpr char kDryRun[] =
    R"(With --dry-run, every local input is checked as a run checks it (the flags, the --config file,
that a key is there, the report and history paths, curl on PATH), and then the plan is printed
on standard output: each run, launched or followed, with the endpoint's scheme, host and port
(never a key, a user, a path or a query) and the run's bounds; the wait (--delay, --jitter,
--timeout, --fail-fast); the reports and the history file it would write; and the CI it writes
for. A --workflow-id given beside a --notify-id shows as the second run it is, one to be
launched. Nothing is sent and no file is written: no report, history line, step output,
annotation or other command of a CI. The status is 0, or 2 with the one line a run would end
on. Whether the service knows a workflow or takes the key is not asked: that takes a request.)";

constexpr char kRequestValues[] =
    R"(The request values are those of qel-cli: from the flags, or from the --config file's first
entry (its api, fileName and output keys are ignored); a flag given on the command line wins
over the file. The API key comes from --api-key, else from apiKey in the --config file, else
from the environment variable QEL_API_KEY. curl must be found through PATH; it gets the key on
its standard input, never among its arguments, follows no redirect and reads no .curlrc, but
takes from the environment a proxy (HTTPS_PROXY, NO_PROXY) and, without --cacert, the CA
certificates to trust (CURL_CA_BUNDLE, else SSL_CERT_FILE and SSL_CERT_DIR). A certificate
curl cannot verify is told as what failed and how to fix it, and is never tried again.)";

// The paragraph on the report files: the flags from the table of reports.
std::string ReportsText() {
  // For kinds with the flags a and b this becomes "--a, --b". The separator depends on whether
  // anything has been written yet, not on the position in the table, so a kind skipped at the
  // front leaves no stray comma.
  std::string flags;
  for (const ReportKind& kind : ReportKinds()) {
    // A kind without a flag takes its path from an environment variable (see ReadReportPaths), so
    // there is nothing to name here.
    if (kind.flag.empty()) continue;
    flags += (flags.empty() ? "--" : ", --") + std::string(kind.flag);
  }
  return "Every report file a flag names (" + flags +
         ") is checked before anything is sent: a missing or unwritable folder, or a path that is "
         "a folder, ends qel-gate at once with status 2. The Markdown summary is appended to "
         "$GITHUB_STEP_SUMMARY when --summary is not given.";
}

// The width of the roff source's lines: only what a reader of the file sees.
constexpr std::size_t kSourceWidth = 96;

// Lower-case letters and digits make up a flag's name; a capital or a punctuation mark ends it.
// The cast is needed because the cctype functions are undefined for a negative char, which a byte
// of non-ASCII text can be.
bool FlagChar(char c) {
  return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
}

// A line of roff (RoffText) with each flag that starts a word ("\-\-min\-probe") in bold.
std::string BoldFlags(const std::string& roff) {
  // RoffText has already turned each hyphen into the two characters "\-", so the two dashes of a
  // flag are four characters here, and all positions below count escaped text.
  constexpr std::string_view kDashes = "\\-\\-";
  std::string out;
  // The index moves by hand: by one for a character copied as it is, and past the whole name for a
  // flag.
  for (std::size_t i = 0; i < roff.size();) {
    const bool word_start = i == 0 || roff[i - 1] == ' ' || roff[i - 1] == '(';
    // The size is tested before the character after the dashes is read. That character must belong
    // to a name, so a bare "--" and "--X" are copied unchanged.
    if (!word_start || roff.compare(i, kDashes.size(), kDashes) != 0 ||
        i + kDashes.size() >= roff.size() || !FlagChar(roff[i + kDashes.size()])) {
      out += roff[i++];
      continue;
    }
    std::size_t end = i + kDashes.size();
    // For "\-\-min\-probe" the end starts at 4, runs over "min" to 7, steps over the hyphen to 9
    // and stops at 14, the end of the text.
    while (end < roff.size()) {
      if (FlagChar(roff[end])) {
        ++end;
      } else if (roff.compare(end, 2, "\\-") == 0 && end + 2 < roff.size() &&
                 FlagChar(roff[end + 2])) {
        // A hyphen belongs to the name only when a letter or digit follows it, so the last hyphen
        // of "--timeout-" stays outside the bold.
        end += 2;
      } else {
        break;
      }
    }
    out += "\\fB" + roff.substr(i, end - i) + "\\fR";
    i = end;
  }
  return out;
}

// One paragraph as filled lines of roff.
std::string RoffLines(std::string_view paragraph) {
  // The order matters. Wrapping comes first so that the width counts the characters of the prose
  // and not the added backslashes; an escaped line may therefore be longer than kSourceWidth. Bold
  // comes last, because RoffText would escape the backslashes of the font changes.
  return BoldFlags(escape::RoffText(text::Wrap(paragraph, kSourceWidth))) + "\n";
}

}  // namespace

std::vector<ManualSection> ManualSections() {
  // The exit statuses are items rather than prose, so each is set as a tag with its meaning. For a
  // suite 1 wins over 2: one failed run and one that could not be judged end as 1.
  return {
      {.title = "THE WAIT AND THE VERDICT", .paragraphs = {kWaitEnds, kFaults, kLaunch}},
      {.title = "SUITES", .paragraphs = {kSuite}},
      {.title = "REPORTS", .paragraphs = {ReportsText()}},
      {.title = "IN A CI", .paragraphs = {ci::CiHelp()}},
      {.title = "HISTORY", .paragraphs = {kHistory}},
      {.title = "DRY RUN", .paragraphs = {kDryRun}},
      {.title = "REQUEST VALUES", .paragraphs = {kRequestValues}},
      {.title = "EXIT STATUS",
       .paragraphs = {"For a suite: 1 when any run failed, else 2 when any could not be judged, "
                      "else 0. A dry run (--dry-run) ends 0 when every input is good, else 2."},
       .items =
           {{"0", "the run passed"},
            {"1",
             "the run failed: its phase is not expected, a probe or the score is below its bound, "
             "a step has no percentage under --min-probe (or no chaos step is there), or it was "
             "still going when --timeout ended (or when the service asked to wait past it)"},
            {"2",
             "qel-gate could not judge the run: bad usage or configuration, curl missing, a "
             "refused API key, a launch that failed, named no run or was refused (HTTP 429) until "
             "--timeout ended, a poll that failed for good (a redirect, a certificate curl cannot "
             "verify), a run never listed before --timeout ended, or a report (or a step output, "
             "or the history) that could not be written"},
            {"128+N", "stopped by signal N (SIGINT, SIGTERM or SIGHUP); no report is written"}}},
  };
}

// The title is written as it stands, while tags and texts are escaped. Each piece appended ends in
// a line feed, because roff takes a request such as .PP only at the start of a line. No sections
// give an empty string.
std::string ManualInclude(const std::vector<ManualSection>& sections) {
  std::string out;
  for (const ManualSection& section : sections) {
    out += "[" + section.title + "]\n";
    for (std::size_t i = 0; i < section.paragraphs.size(); ++i) {
      // The break goes between paragraphs only; the first one already starts under the section's
      // heading.
      out += (i == 0 ? "" : ".PP\n") + RoffLines(section.paragraphs[i]);
    }
    for (const ManualSection::Item& item : section.items) {
      // roff takes the line after .TP as the tag and what follows as its indented text, so the tag
      // needs a line of its own. It does not go through RoffLines, and so is neither wrapped nor
      // searched for flags.
      out += ".TP\n" + escape::RoffText(item.tag) + "\n" + RoffLines(item.text);
    }
  }
  return out;
}

}  // namespace qel::gate
