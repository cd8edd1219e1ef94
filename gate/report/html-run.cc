/*
 * Turns the record of one run into a section of the HTML report: heading, facts, reasons, chaos
 * steps and phases. Section::Html calls one method for each part, and each appends to the same
 * string, so the order of calls is the order on the page. For the steps, StepsOf first joins what
 * the run reported with what the verdict found, and both charts and the table read that one list.
 * A record may lack its run or its verdict, so each part tests for what it reads. Long lists are
 * cut, with a note of how much was left out.
 */
#include "gate/report/html-run.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "gate/format.h"
#include "gate/report/html-chart.h"
#include "gate/report/html-table.h"
#include "gate/report/html-text.h"
#include "gate/report/html-words.h"
#include "gate/report/html.h"

namespace qel::gate {
namespace {

// NaN and infinity count as no value, so the code below need only test whether a value is there
// before it compares or subtracts.
std::optional<double> Finite(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? v : std::nullopt;
}

// A skipped run counts as not judged even if it holds a verdict. Code that reads o.verdict after
// this test relies on it to know the verdict is there.
bool Judged(const Outcome& o) { return o.verdict && o.status != Status::kSkipped; }

// A chaos step as the section shows it.
struct StepView {
  std::string name{};
  std::optional<double> probe{}, bound{};
  Check::Result result = Check::Result::kSkipped;  // kSkipped too for a run not judged
  std::optional<double> started_at{}, finished_at{};
  std::optional<double> baseline{};  // with --max-drop: the step's baseline, when it has one
  // A finish before the start does not count as timed, so a duration is never negative; equal
  // times do, and give 0.
  bool timed() const { return started_at && finished_at && *finished_at >= *started_at; }
};

std::vector<StepView> StepsOf(const RunRecord& r) {
  const Outcome& o = r.outcome;
  // Points into the verdict's own checks, in their order, so it holds only while the record does.
  std::vector<const Check*> probes;
  if (Judged(o)) {
    for (const Check& c : o.verdict->checks) {
      if (c.kind == Check::Kind::kProbe) probes.push_back(&c);
    }
  }
  std::vector<StepView> out;
  if (!o.run) return out;
  for (std::size_t i = 0; i < o.run->steps.size(); ++i) {
    const Step& s = o.run->steps[i];
    StepView v{.name = s.name.empty() ? "(no name)" : s.name,
               .probe = Finite(s.probe),
               .bound = r.bounds.min_probe,
               .started_at = Finite(s.started_at),
               .finished_at = Finite(s.finished_at)};
    // Matched by position, not by name, as names may be empty or repeated. A step without a check
    // keeps kSkipped and the run's own --min-probe bound.
    if (i < probes.size()) {  // one probe check a step, in order (Judge)
      v.result = probes[i]->result;
      v.bound = probes[i]->bound;
    }
    if (Judged(o)) {
      for (const Check& c : o.verdict->checks) {
        // Regression checks are matched by step name, so steps that share a name share a baseline,
        // and the last matching check wins. The check named "regression" is passed over.
        if (c.kind == Check::Kind::kRegression && c.name != "regression" && c.step == s.name) {
          v.baseline = Finite(c.baseline);
        }
      }
    }
    out.push_back(std::move(v));
  }
  return out;
}

// What a step's bar says: "✗ 50% failed".
std::string StepBarText(const StepView& s) {
  // Splits the cell at its first blank and puts the figure between: "✗ failed" becomes "✗", " ",
  // "50%", " failed". The cell must hold a blank, or the last substr would throw.
  const std::string word = ResultCell(s.result);
  const std::size_t space = word.find(' ');
  return word.substr(0, space) + " " +
         (s.probe ? FormatPercent(*s.probe) : std::string("no percentage,")) +
         word.substr(space);
}

std::string Figure(const Chart& chart) {
  return "<figure>\n<figcaption>" + HtmlText(chart.title) + "</figcaption>\n" + ChartSvg(chart) +
         "</figure>\n";
}

class Section {
 public:
  // Keeps references only, so the RunSectionOf and its record must outlive this object. Every
  // element id in the section starts with id_, which the run's number tells apart from other runs.
  explicit Section(const RunSectionOf& of)
      : of_(of), r_(of.run), o_(of.run.outcome), id_("run-" + std::to_string(of.number)) {}

  // Call it once per object: out_ is not cleared, so a second call would append the section again.
  std::string Html() {
    out_ += "<section class=\"run\" id=\"" + id_ + "\" aria-labelledby=\"" + id_ +
            "-heading\">\n<h2 id=\"" + id_ + "-heading\">Run " + std::to_string(of_.number) + ": " +
            Shown(of_.name) + " \u2014 " + VerdictPhrase(o_.status) + "</h2>\n";
    Facts();
    // Tested before the missing verdict, so a skipped run is told as skipped and not as one that
    // could not be judged. Either way the parts below still show what the run did report.
    if (o_.status == Status::kSkipped) {
      out_ += "<p>" + HtmlText(kSkippedReason) + ".";
      if (!o_.error.empty()) out_ += " (" + Shown(o_.error) + ")";
      out_ += "</p>\n";
    } else if (!o_.verdict) {
      out_ += "<p>qel-gate could not judge the run: " + Shown(o_.error) + "</p>\n";
    }
    Reasons();
    Steps();
    Phases();
    return out_ + "</section>\n";
  }

 private:
  void Facts() {
    FactTable facts;
    facts.Add("Workflow", ValueOr(r_.workflow_id()));
    facts.Add("Run", ValueOr(o_.notify_id) + (r_.followed ? " (followed: --notify-id)" : ""));
    facts.Add("Phase", o_.run ? ValueOr(o_.run->phase) : std::string(kHtmlNone));
    std::string score = o_.run && o_.run->resiliency_score ? FormatPercent(o_.run->resiliency_score)
                                                           : std::string(kHtmlNone);
    if (Judged(o_)) {
      for (const Check& c : o_.verdict->checks) {
        // Puts the score's own check behind the figure, as in "75% (bound 80%: ✗ failed)". A run
        // not judged shows the bare score.
        if (c.kind != Check::Kind::kScore) continue;
        score += " (bound " + FormatPercent(c.bound) + ": " + ResultCell(c.result) + ")";
      }
    }
    facts.Add("Resiliency score", score);
    facts.Add("Verdict", VerdictPhrase(o_.status));
    facts.Add("Time to the end", TimeToEnd(o_));
    out_ += facts.Html();
  }

  void Reasons() {
    if (!Judged(o_) || o_.verdict->reasons.empty()) return;
    const std::vector<std::string>& reasons = o_.verdict->reasons;
    // The caller sets the limit; the note below counts the rest, so 12 reasons with a limit of 10
    // leave a note of 2.
    const std::size_t shown = std::min(reasons.size(), of_.max_reasons);
    out_ += "<h3>Reasons</h3>\n<ul>\n";
    for (std::size_t k = 0; k < shown; ++k) out_ += "<li>" + Shown(reasons[k]) + "</li>\n";
    out_ += "</ul>\n";
    if (shown < reasons.size()) {
      out_ += LeftOutNote(reasons.size() - shown, "reason", "reasons", of_.whole_list);
    }
  }

  void Steps() {
    // Without a run there is not even a heading, while a run that reported no steps gets a
    // sentence saying so.
    if (!o_.run) return;
    const std::vector<StepView> steps = StepsOf(r_);
    out_ += "<h3>Chaos steps</h3>\n";
    if (steps.empty()) {
      out_ += "<p>The run reported no chaos step.</p>\n";
      return;
    }
    const std::size_t rows = std::min(steps.size(), of_.max_rows);
    std::optional<double> t0;  // the first step's start
    // The earliest start of all steps, even those past the row limit and those without an end:
    // starts of 12, 10 and 15 give 10. So no start falls before zero on the time axis.
    for (const StepView& s : steps) {
      if (s.started_at) t0 = t0 ? std::min(*t0, *s.started_at) : *s.started_at;
    }
    ProbeChart(steps, rows);
    // Only the rows to be shown count, so no empty chart is drawn. A timed step has a start, which
    // is why t0 can be read without a test in the call below.
    if (std::ranges::any_of(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(rows),
                            [](const StepView& s) { return s.timed(); })) {
      TimeChart(steps, rows, *t0);
    }
    StepTable(steps, rows, t0);
  }

  void ProbeChart(const std::vector<StepView>& steps, std::size_t rows) {
    const std::size_t bars = std::min(rows, kMaxHtmlChartBars);
    const std::optional<double> bound = r_.bounds.min_probe;
    std::size_t passed = 0, failed = 0;
    // Counts all steps, also those not drawn, so the description sums up the whole run: of 5 steps
    // with 3 passed and 1 failed, 1 is not judged.
    for (const StepView& s : steps) {
      passed += s.result == Check::Result::kPassed;
      failed += s.result == Check::Result::kFailed;
    }
    // The label is built even without a bound; ChartSvg writes it only when the bound is set.
    Chart chart{.id = id_ + "-steps",
                .title = "Probe success of each chaos step",
                .bound = bound,
                .bound_label = "--min-probe " + FormatPercent(bound),
                .axis_label = "probe success percentage"};
    chart.desc =
        "Run " + CutText(of_.name, kChartLabelBytes) +
        ": one bar per chaos step, as long as its probe success percentage from 0% to "
        "100%, each saying its result. " +
        (bound ? "The dashed line is the bound of " + FormatPercent(bound) + " (--min-probe). "
               : std::string("No bound was set (--min-probe). ")) +
        (r_.bounds.max_drop ? "The short solid line across a bar is the step's baseline, where "
                              "it has one (--max-drop). "
                            : std::string()) +
        Count(steps.size(), "step", "steps") + ": " + std::to_string(passed) + " passed, " +
        std::to_string(failed) + " failed, " + std::to_string(steps.size() - passed - failed) +
        " not judged.";
    // Tells those who read the description about the cut; the note under the figure tells those
    // who see the chart.
    if (bars < steps.size()) chart.desc += " The chart shows the first " + Thousands(bars) + ".";
    for (std::size_t k = 0; k < bars; ++k) {
      const StepView& s = steps[k];
      // With no percentage both ends stay unset, and the row has its text but no bar. A percentage
      // of 0 still has both ends and is drawn as a sliver.
      chart.bars.push_back({.label = s.name,
                            .from = s.probe ? std::optional<double>(0) : std::nullopt,
                            .to = s.probe,
                            .paint = PaintOf(s.result),
                            .text = StepBarText(s),
                            .mark = s.baseline});
    }
    out_ += Figure(chart);
    if (bars < steps.size()) {
      out_ += "<p class=\"note\">This chart shows the first " + Thousands(bars) + " of " +
              Thousands(steps.size()) + " steps.</p>\n";
    }
  }

  // The steps that give their start and end, on one time axis from the first start.
  void TimeChart(const std::vector<StepView>& steps, std::size_t rows, double t0) {
    // The end starts at 0 and grows to the latest finish among the bars. If all of them end at 0,
    // the chart falls back to an axis of one second.
    Chart chart{.id = id_ + "-times",
                .title = "When each chaos step ran",
                .axis = ChartAxis::kSeconds,
                .end = 0,
                .axis_label = "seconds from the first step's start"};
    // The limit counts bars, not rows, so steps without times do not use up the chart's room.
    for (std::size_t k = 0; k < rows && chart.bars.size() < kMaxHtmlChartBars; ++k) {
      const StepView& s = steps[k];
      if (!s.timed()) continue;
      const double from = *s.started_at - t0, to = *s.finished_at - t0;
      chart.end = std::max(chart.end, to);
      chart.bars.push_back({.label = s.name,
                            .from = from,
                            .to = to,
                            .paint = PaintOf(s.result),
                            .text = ResultCell(s.result) + ", " + SecondsText(to - from)});
    }
    chart.desc = "Run " + CutText(of_.name, kChartLabelBytes) +
                 ": one bar per chaos step that gave its start and end, from its start to its "
                 "end, in seconds from the first step's start at " +
                 IsoTime(t0) + " (UTC); each bar says the step's result and how long it took. " +
                 Count(chart.bars.size(), "step", "steps") + ".";
    out_ += Figure(chart);
  }

  void StepTable(const std::vector<StepView>& steps, std::size_t rows,
                 const std::optional<double>& t0) {
    constexpr Column::Kind kNumber = Column::Kind::kNumber;
    std::vector<Column> columns = {{"#", kNumber},
                                   {"step"},
                                   {"probe success", kNumber},
                                   {"bound", kNumber},
                                   {"result", Column::Kind::kWord}};
    // With --max-drop, each step's baseline after its bound.
    const bool compared = r_.bounds.max_drop.has_value();
    // Index 4 lies between "bound" and "result". The cells below are inserted at the same index;
    // the two must change together, or figures would stand under the wrong heading.
    if (compared) columns.insert(columns.begin() + 4, {"baseline", kNumber});
    // One start is enough for the three time columns, even when no step has both times and no time
    // chart was drawn.
    if (t0) {
      columns.insert(columns.end(), {{"starts", kNumber}, {"ends", kNumber}, {"took", kNumber}});
    }
    RowTable table(std::move(columns));
    for (std::size_t k = 0; k < rows; ++k) {
      const StepView& s = steps[k];
      std::vector<std::string> cells = {std::to_string(k + 1), Shown(s.name), FormatPercent(s.probe),
                                        FormatPercent(s.bound), ResultCell(s.result)};
      if (compared) cells.insert(cells.begin() + 4, FormatPercent(s.baseline));
      if (t0) {
        // Times are shown relative to t0. A step with a start but no end shows its start, and
        // kHtmlNone for the other two.
        auto at = [&](const std::optional<double>& t) {
          return t ? SecondsText(*t - *t0) : std::string(kHtmlNone);
        };
        cells.push_back(at(s.started_at));
        cells.push_back(at(s.finished_at));
        cells.push_back(s.timed() ? SecondsText(*s.finished_at - *s.started_at)
                                  : std::string(kHtmlNone));
      }
      table.Add(cells);
    }
    std::string caption = "Chaos steps of run " + Shown(of_.name);
    if (t0) caption += "; times from the first step's start, " + IsoTime(*t0) + " (UTC)";
    out_ += table.Html(caption);
    // Counts the steps past the row limit; the probe chart has its own, possibly lower, limit and
    // its own note.
    if (rows < steps.size()) {
      out_ += LeftOutNote(steps.size() - rows, "step", "steps", of_.whole_list);
    }
  }

  void Phases() {
    if (o_.timeline.empty()) return;
    const std::size_t shown = std::min(o_.timeline.size(), kMaxHtmlPhases);
    RowTable table({{"phase"}, {"first seen", Column::Kind::kNumber}});
    for (std::size_t k = 0; k < shown; ++k) {
      // Counted from the run's own start, not from the first step's start as in the step table, so
      // the two tables' times do not line up.
      table.Add({ValueOr(o_.timeline[k].phase), SecondsText(SecondsOf(o_.timeline[k].at))});
    }
    out_ +=
        "<h3>Phases seen</h3>\n<p>Each phase qel-gate saw, and when it first saw it, from the "
        "run's own start (its launch, or its first poll when followed).</p>\n" +
        table.Html();
    if (shown < o_.timeline.size()) {
      out_ += "<p class=\"note\">" + Thousands(o_.timeline.size() - shown) +
              " more phases seen are left out.</p>\n";
    }
  }

  // Shortcuts into one record: r_ is of_.run and o_ is its outcome.
  const RunSectionOf& of_;
  const RunRecord& r_;
  const Outcome& o_;
  const std::string id_;
  std::string out_;
};

}  // namespace

// The full number, before any row limit, and the same number of steps that StepsOf returns.
std::size_t StepCount(const RunRecord& run) {
  return run.outcome.run ? run.outcome.run->steps.size() : 0;
}

// Uses the same test as Reasons(), so a run whose reasons are not listed counts as having none.
std::size_t ReasonCount(const RunRecord& run) {
  return Judged(run.outcome) ? run.outcome.verdict->reasons.size() : 0;
}

// The Section lives only within this call, so the references it keeps stay valid.
std::string RunSection(const RunSectionOf& of) { return Section(of).Html(); }

}  // namespace qel::gate
