// How the HTML report words verdicts, results and figures. A verdict is always a word and a
// symbol, never a colour alone.
#ifndef QEL_GATE_REPORT_HTML_WORDS_H_
#define QEL_GATE_REPORT_HTML_WORDS_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gate/judge.h"
#include "gate/report/html-palette.h"
#include "gate/run.h"
#include "gate/status.h"

namespace qel::gate {

// What a cell shows for a value not known: an em dash.
inline constexpr std::string_view kHtmlNone = "\u2014";

// "✓ PASSED", "✗ FAILED", "⚠ ERROR: could not judge", "⊘ SKIPPED: not waited for".
std::string VerdictPhrase(Status status);

// "✓ passed", "✗ failed", "⚠ error", "⊘ not waited for".
std::string VerdictCell(Status status);

// "✓ passed", "✗ failed", "– not judged".
std::string ResultCell(Check::Result result);

// The bar colours of each.
Paint PaintOf(Status status);
Paint PaintOf(Check::Result result);

// An outside text as the page shows it: up to kMaxHtmlTextBytes of it, through HtmlText.
std::string Shown(std::string_view text);
// The same, or kHtmlNone when it is empty.
std::string ValueOr(std::string_view text);

// How long a run took to its end: its own wait, "not waited for" (skipped) or "not started".
std::string TimeToEnd(const Outcome& outcome);

// "1,800".
std::string Thousands(std::size_t n);

// UTC, ISO 8601: "2026-01-02T03:04:05Z"; from seconds since the epoch, rounded down.
std::string IsoTime(std::chrono::system_clock::time_point t);
std::string IsoTime(double epoch_seconds);

double SecondsOf(std::chrono::nanoseconds d);

// The line that follows a list when `left` of its items are left out: "<p class="note">1,800
// more steps are left out; the JSON report has them all.</p>".
std::string LeftOutNote(std::size_t left, std::string_view one, std::string_view many,
                        std::string_view whole_list);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_HTML_WORDS_H_
