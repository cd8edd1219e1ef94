/*
 * Turns statuses, check results, times and counts into the short texts and paints that the rest of
 * the report shows. The functions that switch on a status or a result end in one last return after
 * the switch, so a value outside the enum reads as an error or as not judged, never as passed.
 * Nothing here keeps state between calls.
 */
#include "gate/report/html-words.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "gate/format.h"
#include "gate/report/html-text.h"
#include "gate/report/html.h"

namespace qel::gate {
namespace {

constexpr std::string_view kPassMark = "\u2713";       // ✓
constexpr std::string_view kFailMark = "\u2717";       // ✗
constexpr std::string_view kErrorMark = "\u26A0";      // ⚠
constexpr std::string_view kSkipMark = "\u2298";       // ⊘
constexpr std::string_view kNotJudgedMark = "\u2013";  // –

std::string Marked(std::string_view mark, std::string_view word) {
  return std::string(mark) + " " + std::string(word);
}

}  // namespace

namespace {

// The symbol that goes with each status's word.
std::string_view MarkOf(Status status) {
  switch (status) {
    case Status::kPassed:
      return kPassMark;
    case Status::kFailed:
      return kFailMark;
    case Status::kSkipped:
      return kSkipMark;
    case Status::kError:
      break;
  }
  return kErrorMark;
}

}  // namespace

std::string VerdictPhrase(Status status) {
  std::string word = VerdictWord(status);
  // Passed and failed stand alone; the two outcomes without a judgement get a tail that says why.
  if (status == Status::kSkipped) word += ": not waited for";
  if (status == Status::kError) word += ": could not judge";
  return Marked(MarkOf(status), word);
}

std::string VerdictCell(Status status) {
  return Marked(MarkOf(status), status == Status::kSkipped ? "not waited for" : StatusWord(status));
}

std::string ResultCell(Check::Result result) {
  switch (result) {
    case Check::Result::kPassed:
      return Marked(kPassMark, "passed");
    case Check::Result::kFailed:
      return Marked(kFailMark, "failed");
    case Check::Result::kSkipped:
      break;
  }
  return Marked(kNotJudgedMark, "not judged");
}

Paint PaintOf(Status status) {
  switch (status) {
    case Status::kPassed:
      return Paint::kPassed;
    case Status::kFailed:
      return Paint::kFailed;
    case Status::kSkipped:
      return Paint::kSkipped;
    case Status::kError:
      break;
  }
  return Paint::kError;
}

Paint PaintOf(Check::Result result) {
  switch (result) {
    case Check::Result::kPassed:
      return Paint::kPassed;
    case Check::Result::kFailed:
      return Paint::kFailed;
    case Check::Result::kSkipped:
      break;
  }
  return Paint::kNotJudged;
}

std::string Thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for 1800, three are
    // left at i = 1, which gives 1,800. The i > 0 test keeps 100000 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string IsoTime(std::chrono::system_clock::time_point t) { return FormatUtc(t); }

// The limit of 4e9 seconds is 4e18 nanoseconds, which fits a signed 64-bit count (about 9.2e18).
// NaN and the infinities become 0, the epoch itself, since they cannot be converted to an integer.
std::string IsoTime(double epoch_seconds) {
  // Within what the clock holds: nanoseconds since the epoch, for a few centuries either way.
  epoch_seconds = std::isfinite(epoch_seconds) ? std::clamp(epoch_seconds, -4e9, 4e9) : 0;
  // floor rounds times before the epoch down as well: -0.5 becomes -1, where a plain cast would
  // give 0.
  return IsoTime(std::chrono::system_clock::time_point(
      std::chrono::seconds(static_cast<long long>(std::floor(epoch_seconds)))));
}

double SecondsOf(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// `one` and `many` go in as they are, so they must be HTML already; whole_list is escaped here. A
// `left` of 0 still writes a note, so the caller has to test for that first.
std::string LeftOutNote(std::size_t left, std::string_view one, std::string_view many,
                        std::string_view whole_list) {
  return "<p class=\"note\">" + Thousands(left) + " more " + std::string(left == 1 ? one : many) +
         (left == 1 ? " is" : " are") + " left out; " + HtmlText(whole_list) +
         " has them all.</p>\n";
}

std::string Shown(std::string_view text) { return HtmlShown(text, kMaxHtmlTextBytes); }

std::string ValueOr(std::string_view text) {
  return text.empty() ? std::string(kHtmlNone) : Shown(text);
}

std::string TimeToEnd(const Outcome& o) {
  // Tested before own_start, so a skipped run that did start still reads "not waited for" and
  // shows no wait.
  if (o.status == Status::kSkipped) return "not waited for";
  return o.own_start ? FormatElapsed(o.own_wait) : "not started";
}

}  // namespace qel::gate
