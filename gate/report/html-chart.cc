/*
 * Draws a bar chart as one SVG string, built from front to back with no state kept between calls.
 * ChartSvg first settles the axis and the height, then writes the background, each row, and last
 * the bound's label and the axis. SVG paints later elements over earlier ones, so within a row the
 * order is name, bar, bound line, mark, box, text. Axis::X turns values into x positions, and
 * PlaceText uses those and an estimated text width to choose where a bar's text stands.
 */
#include "gate/report/html-chart.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "gate/format.h"
#include "gate/report/html-text.h"
#include "pkg/text/utf8.h"

namespace qel::gate {
namespace {

// The layout, in the viewBox's units.
constexpr double kLeft = 2;
constexpr double kRight = kChartWidth - 2;
constexpr double kRow = 50;     // a bar's name line and the bar
constexpr double kBarTop = 20;  // from the row's top
constexpr double kBarHeight = 22;
constexpr double kBoundRoom = 20;  // above the rows, for the bound's label
constexpr double kNameSize = 14;   // font sizes
constexpr double kBarTextSize = 13;
constexpr double kTickSize = 12;
constexpr double kPad = 6;  // between a bar's end and its text

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  return s == "-0" ? "0" : s;
}

// About how wide `text` is drawn at `size`: sans-serif letters average well under 0.62 em.
double Width(std::string_view text, double size) {
  // Counts characters, not bytes, so a three-byte symbol counts once. Ten characters at size 13
  // come to 10 * 0.62 * 13 = 80.6 units.
  return static_cast<double>(text::RuneCount(text)) * 0.62 * size;
}

std::string Colour(Paint paint, bool text) {
  const PaletteEntry& e = PaletteOf(paint);
  return std::string(text ? e.text : e.background);
}

// `ink` names the palette entry whose text colour is used, so text on a bar takes the bar's own
// paint. The anchor is left out when it is "start", SVG's default.
std::string Text(double x, double y, double size, Paint ink, std::string_view text,
                 std::string_view anchor = "start") {
  std::string out = "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(size) +
                    "\" fill=\"" + Colour(ink, true) + "\"";
  if (anchor != "start") out += " text-anchor=\"" + std::string(anchor) + "\"";
  return out + ">" + HtmlText(text) + "</text>\n";
}

// A "nice" step for ticks on a seconds axis up to `end`: at most five steps.
double TickStep(double end) {
  // In rising order, so the first step that fits is the smallest: for 42 s, 5 would need 8.4
  // steps, and 10 needs 4.2.
  constexpr std::array kSteps = {0.1,  0.2,   0.5,   1.0,   2.0,   5.0,    10.0,   15.0,  30.0,
                                 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0};
  for (double step : kSteps) {
    if (end / step <= 5) return step;
  }
  // Reached past 36000 s. For 100000 s the step doubles from 7200 to 14400 and 28800, which needs
  // 3.5 steps. An infinite `end` would never leave the loop; AxisOf lets only finite ones through.
  double step = 7200;
  while (end / step > 5) step *= 2;
  return step;
}

// The defaults are the percentage axis, 0 to 100 with a tick each 25; AxisOf returns them
// untouched for kPercent.
struct Axis {
  double end = 100;
  double step = 25;
  double X(double v) const {
    // Values off the axis are held at its edges, so nothing is drawn outside it. On the percentage
    // axis 50 lands at 2 + 0.5 * 356 = 180.
    const double f = end > 0 ? std::clamp(v / end, 0.0, 1.0) : 0;
    return kLeft + f * (kRight - kLeft);
  }
  std::string Label(double v, ChartAxis kind) const {
    return kind == ChartAxis::kPercent ? FormatPercent(v) : SecondsText(v);
  }
};

Axis AxisOf(const Chart& chart) {
  if (chart.axis == ChartAxis::kPercent) return {};
  // A missing, negative or non-finite end becomes 1, so that TickStep ends and the divisions below
  // have a positive divisor.
  double end = std::isfinite(chart.end) && chart.end > 0 ? chart.end : 1;
  const double step = TickStep(end);
  // Rounds the end up to a whole number of steps, so that the last tick closes the axis: 42 s with
  // a step of 10 gives 50. The 1e-9 keeps a rounding error just above a whole number from adding a
  // step.
  return {.end = std::ceil(end / step - 1e-9) * step, .step = step};
}

// Where a bar's text goes: on the bar where it fits and may stand, else beside it; never across
// the bound. Where neither fits, on the bar in a box of the page's colours.
struct Placed {
  // The left edge of the text. `on` tells the caller which ink to use and whether to paint a box
  // first.
  double x;
  enum class On { kBar, kPage, kBox } on;
};

// Example: a bar from 2 to 180 with a text 80.6 wide puts it at 8. With the bound at 37.6 that
// place would be crossed, so the text moves to the bar's far end, 180 - 6 - 80.6 = 93.4.
Placed PlaceText(double x0, double x1, double width, bool may_be_on, std::optional<double> bound) {
  using On = Placed::On;
  const bool fits_on = x1 - x0 >= width + 2 * kPad;
  struct Candidate {
    double x;
    On on;
    bool ok;
  };
  // In order of preference: on the bar at its start or its end, beside it to the right or the
  // left, past the bound, and last in a box on the bar.
  const std::vector<Candidate> candidates = {
      {x0 + kPad, On::kBar, may_be_on && fits_on},
      {x1 - kPad - width, On::kBar, may_be_on && fits_on},
      {x1 + kPad, On::kPage, x1 + kPad + width <= kRight},
      {x0 - kPad - width, On::kPage, x0 - kPad - width >= kLeft},
      {bound.value_or(0) + kPad, On::kPage,
       bound && *bound + kPad >= x1 && *bound + kPad + width <= kRight},
      {x0 + kPad, On::kBox, fits_on},
      {x1 - kPad - width, On::kBox, fits_on},
  };
  // Three units of room on either side, as the width is only an estimate.
  auto crosses = [&](double x) { return bound && *bound >= x - 3 && *bound <= x + width + 3; };
  for (const Candidate& c : candidates) {
    if (c.ok && !crosses(c.x)) return {c.x, c.on};
  }
  // No place that fits is clear of the bound, so the first that fits is taken all the same.
  for (const Candidate& c : candidates) {
    if (c.ok) return {c.x, c.on};
  }
  // A text wider than the chart starts at kLeft; the inner max keeps the upper limit from falling
  // below the lower one, which std::clamp does not allow.
  return {std::clamp(x0 + kPad, kLeft, std::max(kLeft, kRight - width)), On::kBox};
}

}  // namespace

std::string SecondsText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (seconds >= 1e9) return FormatNumber(std::round(seconds)) + "s";  // past what a wait holds
  // Rounded before the choice below, so 59.97 becomes 60 and is shown as a minute, not as "60s" in
  // tenths. From a minute on, tenths are dropped: 75.4 is shown as 75 seconds.
  const double tenths = std::round(seconds * 10) / 10;
  if (tenths >= 60 || tenths == std::floor(tenths)) {
    return FormatElapsed(std::chrono::seconds(static_cast<long long>(std::round(tenths))));
  }
  return FormatNumber(tenths) + "s";
}

std::string ChartSvg(const Chart& chart) {
  const Axis axis = AxisOf(chart);
  const double top = 6 + (chart.bound ? kBoundRoom : 0);
  // Four bars with a bound: top is 26, the axis lies at 26 + 200 + 2 = 228 and the height is 270.
  // The 42 units below the axis hold the tick labels and the axis name.
  const double axis_y = top + static_cast<double>(chart.bars.size()) * kRow + 2;
  const double height = axis_y + 42;
  // Prefix of the title, desc and hatch ids, so it must differ between charts on one page, or
  // their references would meet.
  const std::string id = HtmlText(chart.id);
  const bool hatched = std::ranges::any_of(
      chart.bars, [](const ChartBar& b) { return b.paint == Paint::kSkipped && b.from; });

  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" role=\"img\" id=\"" +
                    id + "\" aria-labelledby=\"" + id + "-title " + id + "-desc\" viewBox=\"0 0 " +
                    Num(kChartWidth) + " " + Num(height) +
                    "\" width=\"100%\" font-family=\"sans-serif\">\n";
  out += "<title id=\"" + id + "-title\">" + HtmlText(chart.title) + "</title>\n";
  out += "<desc id=\"" + id + "-desc\">" + HtmlText(chart.desc) + "</desc>\n";
  if (hatched) {
    out += "<defs><pattern id=\"" + id +
           "-hatch\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\" "
           "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"" +
           Colour(Paint::kSkipped, false) + "\"/><rect width=\"3\" height=\"8\" fill=\"" +
           Colour(Paint::kMuted, true) + "\"/></pattern></defs>\n";
  }
  out += "<rect width=\"" + Num(kChartWidth) + "\" height=\"" + Num(height) + "\" fill=\"" +
         Colour(Paint::kPage, false) + "\"/>\n";

  const std::optional<double> bound_x =
      chart.bound ? std::optional<double>(axis.X(*chart.bound)) : std::nullopt;
  for (std::size_t i = 0; i < chart.bars.size(); ++i) {
    const ChartBar& bar = chart.bars[i];
    const double y = top + static_cast<double>(i) * kRow;
    const std::string name = CutText(bar.label, kChartLabelBytes);
    out += Text(kLeft, y + 15, kNameSize, Paint::kPage, name);

    double x0 = kLeft, x1 = kLeft;
    const bool drawn = bar.from && bar.to;
    if (drawn) {
      // The two ends may come in either order.
      x0 = axis.X(std::min(*bar.from, *bar.to));
      x1 = std::max(axis.X(std::max(*bar.from, *bar.to)), x0 + 2);  // a zero bar still shows
      const std::string fill =
          bar.paint == Paint::kSkipped ? "url(#" + id + "-hatch)" : Colour(bar.paint, false);
      out += "<rect class=\"bar\" x=\"" + Num(x0) + "\" y=\"" + Num(y + kBarTop) + "\" width=\"" +
             Num(x1 - x0) + "\" height=\"" + Num(kBarHeight) + "\" fill=\"" + fill + "\"";
      if (bar.paint == Paint::kSkipped) out += " stroke=\"" + Colour(Paint::kMuted, true) + "\"";
      out += "/>\n";
    }
    if (bound_x) {
      // The bound's line, through the bar's band, and through the name's line where the name
      // does not reach it.
      const bool clear = kLeft + Width(name, kNameSize) < *bound_x - 4;
      // Each piece runs down to the next row's top, so the pieces join into one line, broken only
      // where a name is in the way.
      const double from = clear ? y : y + kBarTop - 2;
      out += "<line x1=\"" + Num(*bound_x) + "\" y1=\"" + Num(from) + "\" x2=\"" + Num(*bound_x) +
             "\" y2=\"" + Num(y + kRow) + "\" stroke=\"" + Colour(Paint::kPage, true) +
             "\" stroke-width=\"2\" stroke-dasharray=\"5 3\"/>\n";
    }
    if (bar.mark) {
      // The mark, a solid line across the bar's band and a little beyond it.
      const double x = axis.X(*bar.mark);
      out += "<line class=\"mark\" x1=\"" + Num(x) + "\" y1=\"" + Num(y + kBarTop - 3) +
             "\" x2=\"" + Num(x) + "\" y2=\"" + Num(y + kBarTop + kBarHeight + 3) + "\" stroke=\"" +
             Colour(Paint::kPage, true) + "\" stroke-width=\"3\"/>\n";
    }
    const double width = Width(bar.text, kBarTextSize);
    // Without a bar, both ends are set kPad left of the margin, so the place "right of the bar"
    // comes out at kLeft itself.
    const Placed at = drawn ? PlaceText(x0, x1, width, bar.paint != Paint::kSkipped, bound_x)
                            : PlaceText(kLeft - kPad, kLeft - kPad, width, false, bound_x);
    // Painted after the bar and both lines, so it hides them behind the text. It is 8% wider than
    // the estimate, for texts that draw wider.
    if (at.on == Placed::On::kBox) {
      out += "<rect class=\"box\" x=\"" + Num(at.x - 3) + "\" y=\"" + Num(y + kBarTop + 2) +
             "\" width=\"" + Num(width * 1.08 + 6) + "\" height=\"" + Num(kBarHeight - 4) +
             "\" fill=\"" + Colour(Paint::kPage, false) + "\"/>\n";
    }
    out += Text(at.x, y + kBarTop + 15.5, kBarTextSize,
                at.on == Placed::On::kBar ? bar.paint : Paint::kPage, bar.text);
  }

  if (bound_x) {
    const double w = Width(chart.bound_label, kTickSize);
    // Centred on the bound but kept inside the axis: a bound at 100% would push half the label off
    // the chart.
    const double x = std::clamp(*bound_x - w / 2, kLeft, kRight - w);
    out += Text(x, top - 8, kTickSize, Paint::kPage, chart.bound_label);
  }
  // The axis, its ticks and its name.
  out += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(axis_y) + "\" x2=\"" + Num(kRight) +
         "\" y2=\"" + Num(axis_y) + "\" stroke=\"" + Colour(Paint::kMuted, true) + "\"/>\n";
  // Rounded, since the quotient may miss a whole number slightly. The loop runs to `ticks`
  // inclusive: 100 / 25 = 4 gives five ticks, both ends among them.
  const int ticks = static_cast<int>(std::lround(axis.end / axis.step));
  for (int t = 0; t <= ticks; ++t) {
    const double v = axis.step * t;
    const double x = axis.X(v);
    out += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(axis_y) + "\" x2=\"" + Num(x) + "\" y2=\"" +
           Num(axis_y + 4) + "\" stroke=\"" + Colour(Paint::kMuted, true) + "\"/>\n";
    // The first label starts at its tick and the last ends at it, as centred ones would run over
    // the chart's edges.
    out += Text(x, axis_y + 17, kTickSize, Paint::kMuted, axis.Label(v, chart.axis),
                t == 0       ? "start"
                : t == ticks ? "end"
                             : "middle");
  }
  out += Text(kChartWidth / 2, axis_y + 34, kTickSize, Paint::kMuted, chart.axis_label, "middle");
  out += "</svg>\n";
  return out;
}

}  // namespace qel::gate
