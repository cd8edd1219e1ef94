/*
 * Builds the whole HTML report of a gate as one string. HtmlReport makes a Page and calls its
 * Html, which appends to out_ in page order: head and style, header with the verdict and facts,
 * table of runs, timeline unless the run is alone, then one section per run. The caps on step rows
 * and reasons hold for the page as a whole, so Shares splits them between the runs before the
 * sections are written. Run numbers tie the parts together: a link to run-N in a table leads to
 * the section given number N.
 */
#include "gate/report/html.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "gate/format.h"
#include "gate/report/html-chart.h"
#include "gate/report/html-run.h"
#include "gate/report/html-table.h"
#include "gate/report/html-text.h"
#include "gate/report/html-words.h"
#include "pkg/build/build-settings.h"

namespace qel::gate {
namespace {

// Layout alone: the page reads the same without it, as under a policy that blocks it. On a
// narrow screen a table of rows shows each row as a block of "column: value" lines.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;line-height:1.45;margin:0 auto;max-width:62rem;"
    "padding:0.5rem 1rem 2rem}\n"
    "h1{font-size:1.6rem;margin:0.6rem 0}\n"
    "h2{font-size:1.3rem;margin:1.8rem 0 0.5rem}\n"
    "h3{font-size:1.05rem;margin:1.2rem 0 0.4rem}\n"
    "h1,h2,p,li,td,th,caption,figcaption{overflow-wrap:break-word}\n"
    ".table{overflow-x:auto;max-width:100%}\n"
    "table{border-collapse:collapse;margin:0.4rem 0 0.8rem}\n"
    "caption{text-align:left;font-weight:bold;padding:0.2rem 0}\n"
    "th,td{border:1px solid #595959;padding:0.25rem 0.5rem;text-align:left;vertical-align:top}\n"
    "td.n{text-align:right;white-space:nowrap}\ntd.w{white-space:nowrap}\n"
    "figure{margin:0.6rem 0 1rem}\n"
    "figcaption{font-weight:bold;margin-bottom:0.3rem}\n"
    "svg.chart{display:block;max-width:32rem;height:auto}\n"
    "@media (max-width:40rem){\n"
    "body{padding:0.25rem 0.6rem 1rem}h1{font-size:1.35rem}h2{font-size:1.15rem}\n"
    "table.rows,table.rows caption,table.rows tbody,table.rows tr,table.rows td{display:block;"
    "width:auto}\n"
    "table.facts td{overflow-wrap:anywhere}\n"
    "table.rows thead{position:absolute;width:1px;height:1px;overflow:hidden;"
    "clip:rect(0 0 0 0)}\n"
    "table.rows tr{border:1px solid #595959;margin:0 0 0.5rem;padding:0.2rem 0.5rem}\n"
    "table.rows td{border:none;padding:0.1rem 0;text-align:left;white-space:normal}\n"
    "table.rows td::before{content:attr(data-label) \": \";font-weight:bold}\n"
    "}\n"
    "@media print{body{max-width:none;padding:0;font-size:10pt}.table{overflow:visible}"
    "svg.chart{max-width:28rem}figure,tr,li{break-inside:avoid}h2,h3,figcaption{break-after:avoid}"
    "}\n";

constexpr Column::Kind kWord = Column::Kind::kWord;
constexpr Column::Kind kNumber = Column::Kind::kNumber;

// `total` shared out by `demand`: from the smallest demand up, each at most an even share of what
// is left, so that what a small one leaves goes to the larger ones.
std::vector<std::size_t> Shares(const std::vector<std::size_t>& demand, std::size_t total) {
  // Indexes are sorted and not the demands themselves, so `share` comes back in the caller's
  // order, one entry per demand.
  std::vector<std::size_t> order(demand.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order,
                           [&](std::size_t a, std::size_t b) { return demand[a] < demand[b]; });
  std::vector<std::size_t> share(demand.size());
  std::size_t left = total;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    // The divisor is the number of demands still to serve, at least 1. Demands of 10, 500 and 300
    // with a total of 600: 10 gets 10 (at most 200), 300 gets 295 (590 / 2), and 500 gets the last
    // 295. The shares never add up to more than `total`, and a share can be 0 when `total` is
    // smaller than the number of demands.
    share[i] = std::min(demand[i], left / (order.size() - k));
    left -= share[i];
  }
  return share;
}

// `i` counts from 0 and the section ids from 1, so the + 1 here must stay in step with the number
// that Html gives RunSection. The name is outside text in an attribute, so it goes through Shown.
std::string Link(std::size_t i, std::string_view name) {
  return "<a href=\"#run-" + std::to_string(i + 1) + "\" title=\"" + Shown(name) + "\">" +
         std::to_string(i + 1) + "</a>";
}

// Holds a reference to the suite and a view of whole_list, so both must outlive the page. names_
// is the page's own and runs parallel to suite_.runs: the same index gives a run and its name.
class Page {
 public:
  Page(const SuiteReport& suite, std::string_view whole_list)
      : suite_(suite), whole_list_(whole_list), names_(RunNames(suite)) {}

  // To be called once per Page, since it appends to out_ and then gives it away.
  std::string Html() {
    const Status status = SuiteStatus(suite_);
    const std::string counts = RunCounts(StatusesOf(suite_));
    out_ +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
        "<title>qel-gate: " +
        VerdictWord(status) + ", " + counts +
        "</title>\n"
        "<style>\n" +
        std::string(kStyle) + "</style>\n</head>\n<body>\n";
    Header(status, counts);
    out_ += "<main>\n";
    Runs();
    if (!suite_.alone()) Timeline();
    std::vector<std::size_t> steps, reasons;
    for (const RunRecord& r : suite_.runs) {
      steps.push_back(StepCount(r));
      reasons.push_back(ReasonCount(r));
    }
    // The vectors have one entry per run in suite order, so the loop below can use a single index
    // for all of them. A run with few steps leaves its unused rows to the longer ones.
    const std::vector<std::size_t> rows = Shares(steps, kMaxHtmlStepRows);
    const std::vector<std::size_t> listed = Shares(reasons, kMaxHtmlReasons);
    for (std::size_t i = 0; i < suite_.runs.size(); ++i) {
      out_ += RunSection({.run = suite_.runs[i],
                          .number = i + 1,
                          .name = names_[i],
                          .max_rows = rows[i],
                          .max_reasons = listed[i],
                          .whole_list = whole_list_});
    }
    out_ += "</main>\n<footer><p>Written by qel-gate " + HtmlText(build::kVersion) +
            ".</p></footer>\n</body>\n</html>\n";
    // out_ is a member, so a plain return would copy the whole page.
    return std::move(out_);
  }

 private:
  // The verdict and the facts of the whole gate. One gate judges every run by the same bounds.
  void Header(Status status, const std::string& counts) {
    // front() needs at least one run; an empty suite shows the default bounds.
    const Bounds bounds = suite_.runs.empty() ? Bounds{} : suite_.runs.front().bounds;
    std::string phases;
    for (const std::string& p : bounds.expect_phases) phases += (phases.empty() ? "" : ", ") + p;
    FactTable facts;
    facts.Add("Verdict", VerdictPhrase(status));
    facts.Add("Runs", HtmlText(counts));
    // A gate of one run tells that run's own start and wait, as every other report does.
    const Outcome* alone = suite_.alone() ? &suite_.runs.front().outcome : nullptr;
    facts.Add("Started", IsoTime(alone ? alone->started : suite_.started) + " (UTC)");
    facts.Add("Waited", FormatElapsed(alone ? alone->elapsed : suite_.elapsed));
    if (suite_.stop_signal != 0) {
      facts.Add("Stopped", "by signal " + std::to_string(suite_.stop_signal));
    }
    // The phases were joined as they came, so they are escaped here, and the byte limit applies to
    // the joined list, not to each phase.
    facts.Add("--expect-phase", phases.empty() ? "none" : Shown(phases));
    facts.Add("--min-probe", FormatPercent(bounds.min_probe));
    facts.Add("--min-score", FormatPercent(bounds.min_score));
    facts.Add("Version", "qel-gate " + HtmlText(build::kVersion));
    out_ += "<header>\n<h1>qel-gate: " + VerdictPhrase(status) + "</h1>\n" + facts.Html() +
            "</header>\n";
  }

  void Runs() {
    RowTable table({{"#", kNumber},
                    {"workflow"},
                    {"run"},
                    {"phase"},
                    {"resiliency score", kNumber},
                    {"verdict", kWord},
                    {"time to the end", kNumber}});
    for (std::size_t i = 0; i < suite_.runs.size(); ++i) {
      const RunRecord& r = suite_.runs[i];
      const Outcome& o = r.outcome;
      // The run, and the score within it, may be absent, so each is tested before it is read. A
      // missing value and an empty text both show as kHtmlNone.
      table.Add({Link(i, names_[i]), ValueOr(r.workflow_id()), ValueOr(o.notify_id),
                 o.run ? ValueOr(o.run->phase) : std::string(kHtmlNone),
                 o.run && o.run->resiliency_score ? FormatPercent(o.run->resiliency_score)
                                                  : std::string(kHtmlNone),
                 VerdictCell(o.status), TimeToEnd(o)});
    }
    out_ += "<section id=\"runs\">\n<h2>Runs</h2>\n" + table.Html() + "</section>\n";
  }

  // One bar per run, from its own start to the moment it was seen ended, on the gate's time.
  void Timeline() {
    Chart chart{.id = "timeline",
                .title = "When each run started and was seen to end",
                .axis = ChartAxis::kSeconds,
                .end = SecondsOf(suite_.elapsed),
                .axis_label = "seconds from qel-gate's start"};
    RowTable table({{"#", kNumber},
                    {"run"},
                    {"starts", kNumber},
                    {"seen ended", kNumber},
                    {"verdict", kWord}});
    for (std::size_t i = 0; i < suite_.runs.size(); ++i) {
      const Outcome& o = suite_.runs[i].outcome;
      std::optional<double> from, to;
      if (o.own_start) {
        // A start before the gate's own is drawn at 0, and the end is counted from there, so the
        // bar keeps its full length: started 0.5 s early with a wait of 30 s, it runs from 0 to
        // 30.
        from = std::max(0.0, SecondsOf(*o.own_start - suite_.started));
        to = *from + SecondsOf(o.own_wait);
        // Done for each started run, also those past the bar limit, so the axis can reach beyond
        // the last bar drawn. With 31 s elapsed, a run that starts at 2 and waits 30 moves the end
        // to 32.
        chart.end = std::max(chart.end, *to);
      }
      std::string text = VerdictCell(o.status);
      // A skipped run that started gets no seconds, since its wait did not last until its end. One
      // that never started says so, whatever its verdict.
      if (!from) {
        text += ", not started";
      } else if (o.status != Status::kSkipped) {
        text += ", " + SecondsText(SecondsOf(o.own_wait));
      }
      // Only the chart is capped, to the first runs in suite order; the table row below is added
      // for every run, as the note under the chart promises.
      if (i < kMaxHtmlChartBars) {
        chart.bars.push_back(
            {.label = names_[i], .from = from, .to = to, .paint = PaintOf(o.status), .text = text});
      }
      // Skipped is tested before `to`, which is also set for a skipped run that started and would
      // otherwise pass for a seen end. A run that is neither skipped nor started shows kHtmlNone.
      table.Add({Link(i, names_[i]), Shown(names_[i]),
                 from ? SecondsText(*from) : std::string("not started"),
                 o.status == Status::kSkipped ? "not waited for"
                 : to                         ? SecondsText(*to)
                                              : std::string(kHtmlNone),
                 VerdictCell(o.status)});
    }
    chart.desc =
        "One bar per run, from its own start (its launch, or its first poll when "
        "followed) to the moment qel-gate saw it end, in seconds from qel-gate's start; "
        "each bar says the run's verdict. A hatched bar is a run qel-gate did not wait "
        "for. " +
        Count(suite_.runs.size(), "run", "runs") + ".";
    out_ +=
        "<section id=\"timeline-section\">\n<h2>Timeline</h2>\n<p>Each run from its own "
        "start (its launch, or its first poll when followed) to the moment qel-gate saw it "
        "end, in seconds from qel-gate's start, " +
        IsoTime(suite_.started) + " (UTC).</p>\n";
    out_ += "<figure>\n<figcaption>" + HtmlText(chart.title) + "</figcaption>\n" + ChartSvg(chart) +
            "</figure>\n";
    // Each run adds at most one bar, so the difference in size is the number of runs left out.
    if (suite_.runs.size() > chart.bars.size()) {
      out_ += "<p class=\"note\">" + Thousands(suite_.runs.size() - chart.bars.size()) +
              " more runs are left out of this chart; the table below has them all.</p>\n";
    }
    out_ += table.Html("The timeline in figures") + "</section>\n";
  }

  const SuiteReport& suite_;
  const std::string_view whole_list_;
  const std::vector<std::string> names_;
  std::string out_;
};

}  // namespace

// The Page lasts only for this call, so `suite` and `whole_list` need to live no longer than that.
std::string HtmlReport(const SuiteReport& suite, std::string_view whole_list) {
  return Page(suite, whole_list).Html();
}

}  // namespace qel::gate
