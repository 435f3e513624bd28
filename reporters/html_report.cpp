// The HTML report page: the answer and the verdicts first, then the machine, the fill
// rates and the table. Every text that came from outside the program passes through
// HtmlEscape; the charts come from the SVG chart unit.
#include "html_report.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "answer_text.h"
#include "comparison_rows.h"
#include "cpu_report.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "text_escape.h"
#include "report_text.h"
#include "svg_chart.h"
#include "table_report.h"
#include "warning_text.h"

namespace {

// The first two colours tell the allocators apart in the fill-rate bars. The next four stand for
// verdicts and are shared by VerdictColour and VerdictLegend, so changing one here keeps points
// and legend in step.
constexpr const char* DefaultColour = "#4477aa";
constexpr const char* FastMMColour = "#ee8833";
constexpr const char* FasterColour = "#1b7a2e";
constexpr const char* SlowerColour = "#b3261e";
constexpr const char* SameColour = "#1f5f99";
constexpr const char* UnclearColour = "#666666";
constexpr const char* EnDash = "\u2013";
constexpr const char* InkColour = "#222";

// A NaN or infinite value prints as "?", so a ratio that could not be computed still gives
// readable text: 0.914 at 2 decimals gives "0.91", NaN gives "?".
std::string Fixed(double Value, int Decimals) {
  return std::isfinite(Value) ? FormatFixed(Value, Decimals) : std::string("?");
}

const char* ModeLabel(int Mode) { return ModeAt(Mode).FLabel; }

// The colour tells only the direction: a slight difference and one whose size is open share the
// colour of the plain verdict, and the verdict's words beside the point tell them apart.
// NoClearDifference leaves the switch for the grey below, as would a verdict added without a case.
const char* VerdictColour(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster:
    case TVerdict::SlightlyFaster:
    case TVerdict::FasterUnsized: return FasterColour;
    case TVerdict::Slower:
    case TVerdict::SlightlySlower:
    case TVerdict::SlowerUnsized: return SlowerColour;
    case TVerdict::Same: return SameColour;
    case TVerdict::NoClearDifference: break;
  }
  return UnclearColour;
}

// It has no mark of its own because the text describes the line. Charts with verdicts and charts
// without them both list it.
const TLegendEntry ReferenceLine{"dashed line: ratio 1", "#222", TLegendMark::None};

// The caller supplies the words because each kind of comparison phrases its verdicts differently;
// the order of the arguments fixes which colour each gets. The slight and unsized verdicts have no
// entry of their own and are read by the colour of their direction.
std::vector<TLegendEntry> VerdictLegend(const std::string& Faster, const std::string& Slower,
                                        const std::string& Same, const std::string& Unclear) {
  return {{Faster, FasterColour}, {Slower, SlowerColour}, {Same, SameColour}, {Unclear, UnclearColour}, ReferenceLine};
}

// One bar of the fill-rate chart: the cell's fill rate as the table shows it, the
// range of its runs and the range of every sample of every run.
std::optional<TBarValue> FillRateBar(const TRunRecord& Record, const TRunSummary& Summary, int Test, int Mode) {
  // A negative Test stands for no test and must not reach the lookup; it ends as an empty bar.
  const TCellSummary* Cell = Test >= 0 ? Summary.Cell(Test, Mode) : nullptr;
  // An empty optional, rather than a zero bar, says that there is nothing to draw, and still holds
  // the bar's place in its row.
  if (Cell == nullptr || !Cell->FHave || Cell->FRuns == 0) return std::nullopt;
  TBarValue Bar;
  Bar.FValue = Cell->FFillrateValue;
  Bar.FText = Cell->FFillrate;
  // The title grows piece by piece below: name, allocator and rate, then the runs, the samples and
  // the processor time, each only where the summary holds it.
  Bar.FTitle = CellName(Record, Test, Mode) + ", " + TestOf(Record, Test).FAllocator + ": " + Bar.FText + " Mpix/s";
  // FRuns stays unset when the summary has no range over runs. FillRateCharts reads that to choose
  // the legend's wording, so it must not be filled with a dummy range.
  if (Cell->FRunFillrates) {
    Bar.FRuns = TRange{Cell->FRunFillrates->FLow, Cell->FRunFillrates->FHigh};
    Bar.FTitle += ", median of " + std::to_string(Cell->FRuns) + " runs, runs " + Fixed(Bar.FRuns->FLow, 1) +
                  EnDash + Fixed(Bar.FRuns->FHigh, 1);
  }
  if (Cell->FSampleFillrates) {
    Bar.FSamples = TRange{Cell->FSampleFillrates->FLow, Cell->FSampleFillrates->FHigh};
    Bar.FTitle += ", " + std::to_string(Cell->FSampleCount) + " samples " + Fixed(Bar.FSamples->FLow, 1) + EnDash +
                  Fixed(Bar.FSamples->FHigh, 1);
  }
  // The wall clock draws the bar; the processor time stands beside it in words.
  if (Cell->FMedianCpuSeconds)
    Bar.FTitle += ", " + FormatSignificant(*Cell->FMedianCpuSeconds, 4) + " s of processor time (wall " +
                  FormatSignificant(Cell->FMedianSeconds, 4) + " s)";
  return Bar;
}

std::string FillRateCharts(const TRunRecord& Record, const TRunSummary& Summary) {
  // Cells come size by size; a chart per size.
  const std::vector<TCellPair> Cells = PairCells(Record);
  std::string Html;
  // Each pass takes the half-open group First to Last of neighbouring cells with one size, and the
  // loop's step is the assignment at its end. With sizes A, A, B the groups are 0-2 and 2-3. Cells
  // of one size that were not adjacent would get separate charts.
  for (std::size_t First = 0; First < Cells.size();) {
    const TRunTest& Plan = TestOf(Record, Cells[First].AnyTest());
    // The cell at First matches its own size, so the scan moves Last on by at least one and the
    // outer loop cannot stall.
    std::size_t Last = First;
    while (Last < Cells.size() && TestOf(Record, Cells[Last].AnyTest()).SizeText() == Plan.SizeText()) ++Last;

    TBarChart Chart;
    Chart.FTitle = "Fill rate, " + Plan.Dimensions() + ", " + std::to_string(Plan.FCount) + " frames";
    // Blends run at a hundredth of what copies and fills reach: a logarithmic axis
    // keeps both readable.
    Chart.FAxisLabel = "fill rate (Mpix/s, logarithmic), higher is better";
    Chart.FLogScale = true;
    // The order of the series must match the order in which each row's FBars are filled below: the
    // base test first, the other test second.
    Chart.FSeries = {{"Default", DefaultColour}, {"FastMM", FastMMColour}};
    // Declared inside the loop, so each size's chart starts with neither mark seen and one chart's
    // ranges cannot add legend entries to the next.
    bool RunRange = false, SampleRange = false;
    for (std::size_t I = First; I < Last; ++I) {
      TBarRow Row;
      Row.FLabel = ModeLabel(Cells[I].FMode);
      // There are two entries even when one allocator did not run; the empty optional keeps the
      // FastMM bar from sliding into the Default position and colour.
      Row.FBars = {FillRateBar(Record, Summary, Cells[I].FBaseTest, Cells[I].FMode),
                   FillRateBar(Record, Summary, Cells[I].FOtherTest, Cells[I].FMode)};
      // One bar with a range is enough to put its mark in the legend, hence the flags gather over
      // all bars of the chart and the notes are built after the rows.
      for (const std::optional<TBarValue>& Bar : Row.FBars) {
        RunRange = RunRange || (Bar && Bar->FRuns);
        SampleRange = SampleRange || (Bar && Bar->FSamples);
      }
      Chart.FRows.push_back(Row);
    }
    // The legend explains only the marks this chart draws.
    Chart.FNotes = {{RunRange ? "bar: median of the runs" : "bar: the run", "#222", TLegendMark::None}};
    // The std::string around EnDash is needed: two plain character pointers cannot be joined with
    // +.
    if (RunRange) Chart.FNotes.push_back({"runs min" + std::string(EnDash) + "max", "#222", TLegendMark::ThickLine});
    if (SampleRange)
      Chart.FNotes.push_back({"samples min" + std::string(EnDash) + "max", "#222", TLegendMark::ThinLine});
    Html += "<figure>\n" + RenderBarChart(Chart) + "</figure>\n";
    // Moves on to the next size; without it the same group would be drawn forever.
    First = Last;
  }
  return Html;
}

// An interval with either end NaN is told in words, since its numbers would say nothing. Otherwise
// the ends are worded by IntervalText, joined by an en dash.
std::string ChartIntervalText(const TRatioEstimate& E, double MinEffect) {
  if (std::isnan(E.FLow) || std::isnan(E.FHigh)) return "no interval";
  return IntervalText(E, MinEffect, EnDash);
}

// A comparison's ratio chart: a point per row, coloured by its verdict, with its
// interval; over rounds a settled cell's marker is filled and an undecided one's a
// ring. Ratio names the ratio in each point's hover text; Axis follows the axis's
// "ratio of seconds" and the clock they were read on.
TRatioChart ComparisonChart(const TRunRecord& Record, const TComparison& Comparison, const std::string& Ratio,
                            const std::string& Title, const std::string& Axis) {
  TRatioChart Chart;
  Chart.FAxisLabel = "ratio of seconds (" + ClockWord(Comparison.FClock) + "), " + Axis;
  // A run of one repetition (or one where no cell has two) judged no cell: its ratios
  // are figures, drawn without a family, intervals or verdicts.
  const bool Judged = Comparison.FRule.FCells > 0;
  // Each interval is taken at the family's cell confidence, which the title gives.
  Chart.FTitle = Judged ? Title + " with its interval (" + FamilyMethodText(Comparison.FRule) + ")"
                        : Title + " (too few runs for an interval or a verdict)";
  // Words the verdicts for this comparison's kind, so the legend uses the terms that suit
  // allocators, builds or a baseline.
  const auto Verdict = [&](TVerdict Which) { return KindVerdictText(Comparison.FKind, Which); };
  Chart.FLegend = Judged ? VerdictLegend(Verdict(TVerdict::Faster), Verdict(TVerdict::Slower),
                                         Verdict(TVerdict::Same), Verdict(TVerdict::NoClearDifference))
                         : std::vector<TLegendEntry>{ReferenceLine};
  if (Comparison.FSequential)
    Chart.FLegend.insert(Chart.FLegend.end(), {{"filled: settled", InkColour, TLegendMark::Marker},
                                               {"ring: undecided", InkColour, TLegendMark::HollowMarker}});
  // An allocator comparison has both allocators in one cell, so the name alone identifies it. The
  // other kinds compare within one allocator, and without its name two points of the same mode and
  // size would look alike.
  const bool Allocators = Comparison.FKind == TComparisonKind::Allocators;
  // ComparisonRows leaves out cells whose test or mode lies outside the plan, so there can be
  // fewer points than FCells, even none. Callers that must not draw an empty chart check FPoints.
  for (const TComparisonRow& Row : ComparisonRows(Record, Comparison)) {
    const TComparisonCell& Cell = *Row.FCell;
    TRatioPoint Point;
    Point.FLabel = Allocators ? Row.FName : Row.FName + " " + Cell.FAllocator;
    double Low = 0.0, High = 0.0;
    // A missing ratio becomes NaN rather than the point's default, so that Fixed shows it as "?"
    // and not as a number that was never measured.
    if (!ValueNumber(Row.Value(TComparisonColumn::Ratio), Point.FRatio)) Point.FRatio = std::nan("");
    // Both ends are needed; with one missing the point keeps no interval at all.
    if (ValueNumber(Row.Value(TComparisonColumn::Low), Low) && ValueNumber(Row.Value(TComparisonColumn::High), High))
      Point.FInterval = TRange{Low, High};
    // Without a judged family the point gets its ratio alone in plain ink. Leaving here also skips
    // the verdict colour and the interval text, which would claim a judgement nobody made.
    if (!Judged) {
      Point.FText = Fixed(Point.FRatio, 2);
      Point.FColour = InkColour;
      Point.FTitle = Point.FLabel + ": " + Ratio + " " + Point.FText;
      Chart.FPoints.push_back(Point);
      continue;
    }
    // Reads for example "0.91 (0.90–0.92) FastMM faster". The ratio has two decimals throughout,
    // while the interval's ends take the decimals needed to show their side of 1 and of MinEffect.
    Point.FText = Fixed(Point.FRatio, 2) + " (" + ChartIntervalText(Cell.FEstimate, Comparison.FRule.FMinEffect) + ") " + Row.FVerdict;
    Point.FColour = VerdictColour(Cell.FEstimate.FVerdict);
    Point.FTitle = Point.FLabel + ": " + Ratio + " " + Point.FText;
    // The hover text gives the seconds behind the ratio when both sides have them, this side first
    // and the base second, as in "this run/baseline". Otherwise it tells how many pairs were
    // judged and how small a difference they could show.
    if (Cell.FBaseSeconds && Cell.FSeconds)
      Point.FTitle += ", " + Fixed(*Cell.FSeconds, 4) + " s against " + Fixed(*Cell.FBaseSeconds, 4) + " s (" +
                      ClockWord(Comparison.FClock) + ")";
    else
      Point.FTitle += ", " + std::to_string(Cell.FPairs) + (Cell.FPairs == 1 ? " pair" : " pairs") +
                      ", smallest callable difference " + Row.Text(TComparisonColumn::Callable);
    // Only a comparison over rounds has settled and undecided cells; in others FHollow keeps its
    // default. What is still needed to settle is added for undecided cells alone.
    if (Comparison.FSequential) {
      Point.FHollow = !Cell.FSettled;
      Point.FTitle += ", " + Row.Text(TComparisonColumn::Look);
      if (!Cell.FSettled) Point.FTitle += ", to settle: " + Row.Text(TComparisonColumn::ToSettle);
    }
    Chart.FPoints.push_back(Point);
  }
  return Chart;
}

// Over rounds: how they went, and the method unless the section names it already.
std::string RoundsParagraph(const TRunRecord& Record, const TComparison& Comparison, bool Method) {
  if (!Comparison.FSequential) return "";
  return "<p>" + HtmlEscape(RoundsText(Record)) + (Method ? "; " + HtmlEscape(ComparisonMethodText(Comparison)) : "") +
         ".</p>\n";
}

// Returns a sentence when there is nothing to compare, so the heading the page writes before it is
// never left without content.
std::string AllocatorChart(const TRunRecord& Record, const TRunSummary& Summary) {
  if (Summary.FAllocators.FCells.empty()) return "<p>No cell ran with both allocators.</p>\n";
  const TRatioChart Chart =
      ComparisonChart(Record, Summary.FAllocators, "FastMM/Default", "FastMM/Default, ratio of times",
                      "FastMM/Default (log scale; below 1: FastMM faster)");
  return RoundsParagraph(Record, Summary.FAllocators, true) + "<figure>\n" + RenderRatioChart(Chart) + "</figure>\n";
}

// Lines are escaped here, so callers pass them raw. Class goes into the markup as it is and must
// be a fixed name from this code. An empty list gives no markup, which lets callers append the
// result without a check.
std::string List(const std::vector<std::string>& Lines, const char* Class) {
  if (Lines.empty()) return "";
  std::string Html = std::string("<ul class=\"") + Class + "\">\n";
  for (const std::string& Line : Lines) Html += "<li>" + HtmlEscape(Line) + "</li>\n";
  return Html + "</ul>\n";
}

// The source, the method and the family are told even when no cell can be drawn. RoundsParagraph
// gets false because the method already stands in the paragraph before it.
std::string BuildSection(const TRunRecord& Record, const TComparison& Against) {
  std::string Html = "<h2>Against another build</h2>\n<p>The other build: <code>" + HtmlEscape(Against.FSource) +
                     "</code>; " + HtmlEscape(ComparisonMethodText(Against)) + "; " +
                     HtmlEscape(FamilyMethodText(Against.FRule)) + ".</p>\n" + RoundsParagraph(Record, Against, false);
  const TRatioChart Chart =
      ComparisonChart(Record, Against, "this build/other build", "This build/other build, ratio of times",
                      "this build/other build (log scale; below 1: this build faster)");
  if (Chart.FPoints.empty()) return Html + "<p>No cell ran with both builds.</p>\n";
  return Html + "<figure>\n" + RenderRatioChart(Chart) + "</figure>\n";
}

std::string BaselineSection(const TRunRecord& Record, const TComparison& Baseline) {
  std::string Html = "<h2>Against the baseline</h2>\n<p>Baseline: <code>" + HtmlEscape(Baseline.FSource) +
                     "</code></p>\n" + List(BaselineWarningTexts(Record, Baseline), "warnings");
  const TRatioChart Chart =
      ComparisonChart(Record, Baseline, "this run/baseline", "This run/baseline, ratio of median times",
                      "this run/baseline (log scale; below 1: this run faster)");
  // Made before the check for points because both ways out append it: the drift is reported even
  // when no cell matches the baseline.
  const std::string Drift = List(DriftLines(Baseline.FDrift, Baseline.FRule), "drift");
  if (Chart.FPoints.empty()) return Html + "<p>No cell of this run is in the baseline.</p>\n" + Drift;
  return Html + "<figure>\n" + RenderRatioChart(Chart) + "</figure>\n" + Drift;
}

// Name and Value are both escaped here, so callers pass plain text. Text escaped beforehand would
// be escaped twice, and "&" would show on the page as "&amp;".
std::string FactRow(const std::string& Name, const std::string& Value) {
  return "<tr><th>" + HtmlEscape(Name) + "</th><td>" + HtmlEscape(Value) + "</td></tr>\n";
}

std::string MachineSection(const TRunRecord& Record, const TRunSummary& Summary) {
  const std::vector<std::string> CpuLines = CPUReportLines(Record.FProcessor, Record.FCpuName);
  std::string Html = "<h2>Processor and machine</h2>\n<pre class=\"cpu\">";
  for (const std::string& Line : CpuLines) Html += HtmlEscape(Line) + "\n";
  Html += "</pre>\n<table class=\"facts\">\n";
  // Processor 0 is a real processor, so the test is for a negative number and not for zero.
  Html += FactRow("Pinned to", Record.FPinnedCpu >= 0 ? "processor " + std::to_string(Record.FPinnedCpu)
                                                      : "not pinned");
  // Probe times are held in seconds and shown in milliseconds: 0.0021 s on processor 2 reads
  // "processor 2 2.100 ms". The text stays empty when no probe was taken, which the row below
  // words.
  std::string Probes;
  for (const TProbeFigure& Probe : Record.FProbes)
    Probes += (Probes.empty() ? "" : ", ") + std::string("processor ") + std::to_string(Probe.FCpu) + " " +
              Fixed(Probe.FSeconds * 1e3, 3) + " ms";
  Html += FactRow("Memory probe", Probes.empty() ? "not taken" : Probes);
  for (const auto& [Program, Version] : Record.FMachine.FAllocators) Html += FactRow(Program, Version);
  Html += FactRow("Kernel", Record.FMachine.FKernelRelease);
  Html += FactRow("Cores", std::to_string(Record.FMachine.FCoreCount));
  Html += FactRow("Load average", Fixed(Record.FLoadAtStart, 2) + " at the start, " +
                                      Fixed(Record.FLoadAtEnd, 2) + " at the end");
  // A run in rounds has no fixed number of runs per cell to state, so its plan says "in rounds"
  // and a row of its own tells how the rounds went.
  if (Record.FRounds > 0) Html += FactRow("Plan", Record.FPlan + ", in rounds");
  else
    Html += FactRow("Plan", Record.FPlan + ", every cell run " + std::to_string(Record.FRepeat) +
                                (Record.FRepeat == 1 ? " time" : " times"));
  if (Record.FRounds > 0) Html += FactRow("Rounds", RoundsText(Record));
  if (!Record.FFilter.empty()) Html += FactRow("Cells", FilterText(Record.FFilter));
  Html += FactRow("Run time", Fixed(Record.FWallSeconds, 1) + " s");
  Html += FactRow("Programs from", Record.FProgramDir);
  Html += "</table>\n";
  // Stands outside the table in the warning colour, so that figures from a run cut short are not
  // read as those of a full one.
  if (!Record.FEndError.empty())
    Html += "<p class=\"warnings\">The run ended early: " + HtmlEscape(Record.FEndError) + "</p>\n";
  if (!Summary.FWarnings.empty()) Html += "<h3>Warnings</h3>\n" + List(WarningTexts(Record, Summary), "warnings");
  return Html;
}

// The class names here must match those written by the functions around it. The page settings and
// break rules serve printing: a figure is not split across sheets and a heading stays with what
// follows. The SVG rule fits charts to the text width.
constexpr const char* Style = R"(
@page { size: A4; margin: 15mm; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 11pt;
       color: #222; background: #fff; max-width: 60em; margin: 1em auto; padding: 0 1em; }
h1 { font-size: 16pt; margin-bottom: 0.2em; }
h2 { font-size: 13pt; margin-top: 1.4em; border-bottom: 1px solid #ccc; }
h3 { font-size: 11pt; }
p.sub { color: #555; margin-top: 0; }
p.answer { font-size: 12pt; font-weight: bold; }
pre { font-family: "DejaVu Sans Mono", "Liberation Mono", "Courier New", monospace; font-size: 9pt;
      white-space: pre; overflow-x: auto; }
table.facts { border-collapse: collapse; }
table.facts th { text-align: left; font-weight: normal; color: #555; padding: 1px 1.5em 1px 0;
                 vertical-align: top; }
table.facts td { padding: 1px 0; }
.warnings { color: #8a4b00; }
figure { margin: 1em 0; break-inside: avoid; page-break-inside: avoid; }
svg { display: block; width: 100%; height: auto; }
h2, h3 { break-after: avoid; page-break-after: avoid; }
)";

}  // namespace

// Draws the plain text table into a line list and joins it, adding the line break each line lacks,
// then leaves the page to RenderHtmlPage. A caller that already has the table's text can call that
// directly.
std::string RenderHtmlReport(const TRunRecord& Record, const TRunSummary& Summary) {
  TStringList TableLines;
  TSReport Table;
  RenderPlainTable(Record, Summary, Table, TableLines);
  std::string TableText;
  for (const std::string& Line : TableLines.Lines()) TableText += Line + "\n";
  return RenderHtmlPage(Record, Summary, TableText);
}

// Picks one comparison: another build before the baseline, the baseline before the allocators. The
// choice goes by which comparison exists, not by whether it has points, so a build comparison
// without drawable cells gives an empty string and does not fall back to the next. The labels
// repeat those of the page's sections and should change with them.
std::string MainRatioChartSvg(const TRunRecord& Record, const TRunSummary& Summary) {
  TRatioChart Chart;
  if (Summary.FAgainst)
    Chart = ComparisonChart(Record, *Summary.FAgainst, "this build/other build", "This build/other build, ratio of times",
                            "this build/other build (log scale; below 1: this build faster)");
  else if (Summary.FBaseline)
    Chart = ComparisonChart(Record, *Summary.FBaseline, "this run/baseline", "This run/baseline, ratio of median times",
                            "this run/baseline (log scale; below 1: this run faster)");
  else if (!Summary.FAllocators.FCells.empty())
    Chart = ComparisonChart(Record, Summary.FAllocators, "FastMM/Default", "FastMM/Default, ratio of times",
                            "FastMM/Default (log scale; below 1: FastMM faster)");
  // A chart left untouched because no comparison exists has no points either, so this one check
  // covers both cases.
  return Chart.FPoints.empty() ? std::string() : RenderRatioChart(Chart);
}

// TableText is expected as plain text, since it is escaped below. The sections for another build
// and for the baseline appear only when the summary has them; the others are written for every
// run.
std::string RenderHtmlPage(const TRunRecord& Record, const TRunSummary& Summary, const std::string& TableText) {
  const std::string Title = "test_qvx: " + Record.FCpuName;
  // The declared charset must be UTF-8, as the page holds characters beyond ASCII, such as the en
  // dash. The title is kept raw and escaped at both places that use it.
  std::string Html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
                     HtmlEscape(Title) + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n";
  Html += "<h1>" + HtmlEscape(Title) + "</h1>\n<p class=\"sub\">" + HtmlEscape(Record.FStartTime) + " \u00b7 test_qvx " +
          HtmlEscape(Record.FMachine.FToolVersion) + "</p>\n";
  // What the run found comes first, the figures it rests on after.
  if (const std::string Answer = AnswerText(Record, Summary, TAudience::ConsoleRunner); !Answer.empty())
    Html += "<p class=\"answer\">" + HtmlEscape(Answer) + "</p>\n";
  // Each part appended as it is made: a page of 20,000 cells is tens of megabytes, and
  // every copy of it costs.
  Html += "<h2>FastMM against Default</h2>\n";
  Html += AllocatorChart(Record, Summary);
  if (Summary.FAgainst) Html += BuildSection(Record, *Summary.FAgainst);
  if (Summary.FBaseline) Html += BaselineSection(Record, *Summary.FBaseline);
  Html += MachineSection(Record, Summary);
  Html += "<h2>Fill rate</h2>\n";
  Html += FillRateCharts(Record, Summary);
  // The table lines up its columns with spaces, which only a pre element with a monospaced font
  // preserves.
  Html += "<h2>Table</h2>\n<pre class=\"table\">";
  Html += HtmlEscape(TableText);
  Html += "</pre>\n</body>\n</html>\n";
  return Html;
}
