// The charts of the HTML report: horizontal bars on one axis, as inline SVG. One row per bar: a
// line that names it, then the bar, with its figure, verdict word and symbol written on it (or
// beside it, where it does not fit or would cross the bound). Every text goes through HtmlText;
// colours are SVG presentation attributes from the palette (html-palette.h).
#ifndef QEL_GATE_REPORT_HTML_CHART_H_
#define QEL_GATE_REPORT_HTML_CHART_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gate/report/html-palette.h"

namespace qel::gate {

// The chart's own width, in its viewBox's units; it is drawn at 100% of the page's width.
inline constexpr double kChartWidth = 360;
// A bar's name is cut to this many bytes: the tables beside the charts hold it whole.
inline constexpr std::size_t kChartLabelBytes = 40;

struct ChartBar {
  std::string label{};                 // the line above the bar
  std::optional<double> from{}, to{};  // on the axis; none: no bar, its text alone
  Paint paint = Paint::kNotJudged;     // kSkipped: hatched, its text beside it
  std::string text{};                  // written on the bar
  // A second figure on the bar's own band, drawn as a short solid line across it (a step's
  // baseline); none: no mark.
  std::optional<double> mark{};
};

enum class ChartAxis { kPercent, kSeconds };

struct Chart {
  std::string id{};  // made by the writer ("run-1-steps"), never from outside text
  std::string title{}, desc{};
  ChartAxis axis = ChartAxis::kPercent;  // kPercent: 0% to 100%; kSeconds: 0 to `end`
  double end = 100;
  std::optional<double> bound{};  // a dashed line across the bars, labelled bound_label
  std::string bound_label{};
  std::string axis_label{};  // under the axis
  std::vector<ChartBar> bars{};
};

// The chart as <svg role="img" aria-labelledby="ID-title ID-desc"> with its <title> and <desc>, a
// viewBox kChartWidth wide and width="100%".
std::string ChartSvg(const Chart& chart);

// A time on a seconds axis or in a table: "42s", "3m05s" (FormatElapsed) for whole seconds, else
// "0.3s", "12.5s", to a tenth.
std::string SecondsText(double seconds);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_HTML_CHART_H_
