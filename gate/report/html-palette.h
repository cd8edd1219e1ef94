// The colours of the HTML report, in one table. Each entry is a text colour and the colour it is
// drawn on: the page, or the fill of a bar for the text written on that bar. Every pair has a
// contrast ratio of at least 4.5:1 (WCAG AA for text), and every bar's fill, or its hatching,
// at least 3:1 against the page. Colour never tells a verdict alone: every bar and row carries
// a word and a symbol too. The charts take their colours as SVG presentation attributes, so that
// they show under a Content-Security-Policy that blocks every style.
#ifndef QEL_GATE_REPORT_HTML_PALETTE_H_
#define QEL_GATE_REPORT_HTML_PALETTE_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace qel::gate {

// What a colour paints; the index of its entry in kHtmlPalette.
enum class Paint : std::size_t {
  kPage,       // text, axes and the bound line on the page
  kMuted,      // tick labels and notes on the page; the hatching of a bar not waited for
  kPassed,     // a bar that passed, and the text on it
  kFailed,     // a bar that failed
  kError,      // a bar of a run that could not be judged
  kNotJudged,  // a bar of a step whose check was skipped, or of a run not judged
  kSkipped,    // a bar of a run not waited for: hatched, its text always beside it
};

struct PaletteEntry {
  Paint paint;
  std::string_view use;
  std::string_view text;        // #rrggbb
  std::string_view background;  // #rrggbb
};

inline constexpr std::array kHtmlPalette = {
    PaletteEntry{Paint::kPage, "page text", "#1a1a1a", "#ffffff"},
    PaletteEntry{Paint::kMuted, "muted text", "#595959", "#ffffff"},
    PaletteEntry{Paint::kPassed, "passed bar", "#ffffff", "#1b6e2d"},
    PaletteEntry{Paint::kFailed, "failed bar", "#ffffff", "#b3261e"},
    PaletteEntry{Paint::kError, "error bar", "#ffffff", "#8a4600"},
    PaletteEntry{Paint::kNotJudged, "bar not judged", "#ffffff", "#5c5c5c"},
    PaletteEntry{Paint::kSkipped, "bar not waited for", "#1a1a1a", "#e0e0e0"},
};

constexpr const PaletteEntry& PaletteOf(Paint paint) {
  return kHtmlPalette[static_cast<std::size_t>(paint)];
}

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_HTML_PALETTE_H_
