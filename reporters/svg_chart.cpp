// Bar and ratio charts written as plain SVG: geometry first, then the elements.
#include "svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "text_escape.h"

namespace {

// The drawing's own units; the page scales the whole drawing to its width.
constexpr double ChartWidth = 760.0;
// Kept free at the left of the title and legend and at the right of the bars' value texts.
constexpr double Margin = 8.0;
// A rough mean advance of the 12-unit sans-serif font, enough to keep labels apart.
constexpr double CharWidth = 6.6;
constexpr double TitleY = 18.0;
// The title's bold 14-unit font advances up to about 9.7 units a character (its
// digits; letters and spaces less), and its lines are this far apart.
constexpr double TitleCharWidth = 9.7;
constexpr double TitleLine = 18.0;
// Holds for a title of one line; LegendTopBelow adds TitleLine for each further line.
constexpr double LegendTop = 30.0;
constexpr double LegendLine = 16.0;
constexpr double LegendMarkWidth = 18.0;
constexpr double LegendGap = 16.0;
// Must hold the tick labels, whose baseline is 14 below the plot, and the axis label, whose
// baseline is 34 below it.
constexpr double AxisSpace = 42.0;
constexpr double BarHeight = 12.0;
// From the top of one bar to the top of the next in a row: the bar's 12 and a gap of 4.
constexpr double BarStep = 16.0;
constexpr double RowGap = 10.0;
// Width kept right of the plot for each bar's value text; RatioColumn does the same for the longer
// texts of the ratio chart.
constexpr double ValueColumn = 80.0;
constexpr double RatioRow = 20.0;
constexpr double RatioColumn = 240.0;
constexpr const char* FontFamily = "DejaVu Sans, Liberation Sans, Arial, sans-serif";
constexpr const char* InkColour = "#222";
constexpr const char* GridColour = "#ddd";

// to_chars writes a decimal point whatever the locale, which SVG attributes require. A value whose
// digits do not fit the buffer comes out as "0".
std::string Number(double Value, int Decimals = 2) {
  char Buffer[64];
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  return Error == std::errc() ? std::string(Buffer, End) : std::string("0");
}

// Both charts filter through this before a value may stretch an axis, since a logarithm needs a
// finite value above zero.
bool Usable(double Value) { return std::isfinite(Value) && Value > 0.0; }

// The fewest decimals that show Value exactly enough for a tick.
std::string TickText(double Value) {
  // 2.5 is half a unit away from a whole number, so it takes one decimal and gives "2.5"; 0.025
  // takes three. The search stops at six decimals.
  int Decimals = 0;
  while (Decimals < 6 && std::fabs(Value * std::pow(10.0, Decimals) -
                                   std::round(Value * std::pow(10.0, Decimals))) > 1e-6)
    ++Decimals;
  return Number(Value, Decimals);
}

// Counts bytes, so a character of several UTF-8 bytes is taken as wider than it is and the layout
// errs towards more room.
double TextWidth(const std::string& Text) { return static_cast<double>(Text.size()) * CharWidth; }

// The title in lines that fit between the margins, broken at spaces; a word longer
// than a line is broken where the line ends, between whole UTF-8 characters.
std::vector<std::string> WrapTitle(const std::string& Title) {
  // (760 - 16) / 9.7 gives 76 bytes to a line.
  const auto Fits = static_cast<std::size_t>((ChartWidth - 2.0 * Margin) / TitleCharWidth);
  std::vector<std::string> Lines;
  std::string Line;
  std::size_t Start = 0;
  while (Start < Title.size()) {
    std::size_t End = Title.find(' ', Start);
    if (End == std::string::npos) End = Title.size();
    // Doubled or leading spaces give an empty word, which the loop below skips, so they do not
    // reach the output.
    std::string Word = Title.substr(Start, End - Start);
    Start = End + 1;
    while (!Word.empty()) {
      // A started line loses one place to the space before the word: with 70 bytes in it, 5 are
      // left. The comparison comes before the subtraction because the sizes are unsigned and would
      // wrap around.
      const std::size_t Room = Line.empty() ? Fits : (Line.size() + 1 < Fits ? Fits - Line.size() - 1 : 0);
      if (Word.size() <= Room) {
        if (!Line.empty()) Line += ' ';
        Line += Word;
        break;
      }
      // The word does not fit behind what the line holds, so the line is closed and the same word
      // is tried again on an empty one. The clear is needed because a moved-from string has no
      // specified content.
      if (!Line.empty()) {
        Lines.push_back(std::move(Line));
        Line.clear();
        continue;
      }
      // Reached only with an empty line and a word longer than Fits, so Word[Cut] exists. The cut
      // moves back while it would leave a continuation byte at the start of the rest; stopping at
      // 1 makes each pass remove something, so the loop ends.
      std::size_t Cut = Fits;
      while (Cut > 1 && (static_cast<unsigned char>(Word[Cut]) & 0xC0) == 0x80) --Cut;
      Lines.push_back(Word.substr(0, Cut));
      Word.erase(0, Cut);
    }
  }
  // An empty title still gives one empty line: LegendTopBelow subtracts one from the unsigned
  // count and relies on it being at least one.
  if (!Line.empty() || Lines.empty()) Lines.push_back(std::move(Line));
  return Lines;
}

// Where the legend begins below a title of Lines lines.
double LegendTopBelow(const std::vector<std::string>& Lines) {
  // A title of three lines puts the legend at 30 + 2 * 18 = 66.
  return LegendTop + TitleLine * static_cast<double>(Lines.size() - 1);
}

// Left to right from Top, wrapping onto a new line where the width runs out. Returns
// the boxes and sets Bottom below the last line.
std::vector<TLegendBox> LayoutLegend(const std::vector<TLegendEntry>& Entries, double Top, double& Bottom) {
  std::vector<TLegendBox> Boxes;
  double X = Margin;
  double Y = Top;
  for (const TLegendEntry& Entry : Entries) {
    const double Advance = LegendMarkWidth + TextWidth(Entry.FText) + LegendGap;
    // A text of 20 bytes advances 18 + 132 + 16 = 166, so four such entries end at 672 and the
    // fifth, which would end at 838, starts a new line. An entry too wide for any line stays at
    // the margin instead of leaving an empty line above it.
    if (X > Margin && X + Advance > ChartWidth - Margin) {
      X = Margin;
      Y += LegendLine;
    }
    // One box per entry in the same order; RenderLegend pairs them by index.
    Boxes.push_back({X, Y});
    X += Advance;
  }
  // Without entries the legend takes no height, and the plot moves up into its place.
  Bottom = Entries.empty() ? Top : Y + LegendLine;
  return Boxes;
}

// Gives the X of the plot's left edge, not just a width. A widest label of 20 bytes gives 8 + 132
// + 10 = 150; short labels get 120. The labels end 8 units left of that edge.
double LabelColumn(const std::vector<std::string>& Labels) {
  double Widest = 0.0;
  for (const std::string& Label : Labels) Widest = std::max(Widest, TextWidth(Label));
  return std::max(120.0, Margin + Widest + 10.0);
}

// Content is escaped here, so callers pass it raw. Extra goes into the tag as it stands: it must
// begin with a space and hold finished attributes.
std::string Text(double X, double Y, const std::string& Content, const char* Anchor = "start",
                 const std::string& Extra = "") {
  return "<text x=\"" + Number(X) + "\" y=\"" + Number(Y) + "\" text-anchor=\"" + Anchor + "\"" +
         Extra + ">" + HtmlEscape(Content) + "</text>\n";
}

std::string Line(double X1, double Y1, double X2, double Y2, const std::string& Colour, double Stroke,
                 const std::string& Extra = "") {
  return "<line x1=\"" + Number(X1) + "\" y1=\"" + Number(Y1) + "\" x2=\"" + Number(X2) + "\" y2=\"" +
         Number(Y2) + "\" stroke=\"" + Colour + "\" stroke-width=\"" + Number(Stroke, 1) + "\"" + Extra +
         "/>\n";
}

// A horizontal line with end caps.
std::string Whisker(const TRange& X, double Y, double Stroke, double Cap, const std::string& Colour,
                    const std::string& Class) {
  // The class tells the kinds of whisker apart in the finished SVG; all three strokes carry it.
  const std::string Extra = " class=\"" + Class + "\"";
  return Line(X.FLow, Y, X.FHigh, Y, Colour, Stroke, Extra) +
         Line(X.FLow, Y - Cap, X.FLow, Y + Cap, Colour, Stroke, Extra) +
         Line(X.FHigh, Y - Cap, X.FHigh, Y + Cap, Colour, Stroke, Extra);
}

// Leaves the svg element open for the caller to close. The title element and the aria-label carry
// the whole title, while the wrapped lines are what is drawn. The viewBox with a width of 100%
// lets the page scale the drawing.
std::string SvgOpen(double Width, double Height, const std::string& Title, const std::vector<std::string>& Lines) {
  std::string Svg = "<svg viewBox=\"0 0 " + Number(Width) + " " + Number(Height) +
                    "\" width=\"100%\" role=\"img\" aria-label=\"" + HtmlEscape(Title) + "\" font-family=\"" +
                    FontFamily + "\" font-size=\"12\">\n<title>" + HtmlEscape(Title) + "</title>\n";
  for (std::size_t I = 0; I < Lines.size(); ++I)
    Svg += Text(Margin, TitleY + TitleLine * static_cast<double>(I), Lines[I], "start",
                " font-size=\"14\" font-weight=\"bold\"");
  return Svg;
}

// A ratio's marker: filled with its colour, or a ring of it.
std::string Marker(double X, double Y, double Radius, const std::string& Colour, bool Hollow) {
  // The hollow ring is filled with white, not left transparent, so that an interval line drawn
  // before it does not show through.
  return "<circle cx=\"" + Number(X) + "\" cy=\"" + Number(Y) + "\" r=\"" + Number(Radius) + "\" fill=\"" +
         (Hollow ? "#fff" : Colour) + "\" stroke=\"" + (Hollow ? Colour : InkColour) + "\" stroke-width=\"" +
         (Hollow ? "2.0" : "1.0") + "\"/>\n";
}

// Boxes must come from LayoutLegend over the same entries in the same order, since there is no
// check that the counts agree.
std::string RenderLegend(const std::vector<TLegendEntry>& Entries, const std::vector<TLegendBox>& Boxes) {
  std::string Svg = "<g class=\"legend\">\n";
  for (std::size_t I = 0; I < Entries.size(); ++I) {
    const TLegendEntry& Entry = Entries[I];
    const TLegendBox& Box = Boxes[I];
    const double Middle = Box.FY + LegendLine / 2.0;
    switch (Entry.FMark) {
      case TLegendMark::Swatch:
        Svg += "<rect x=\"" + Number(Box.FX) + "\" y=\"" + Number(Middle - 5.0) +
               "\" width=\"12.00\" height=\"10.00\" fill=\"" + Entry.FColour + "\"/>\n";
        break;
      case TLegendMark::ThickLine:
        // Stroke and caps of the two line marks equal those RenderBarChart gives the runs and
        // samples whiskers, so the legend looks like what it explains; change them together.
        Svg += Whisker({Box.FX, Box.FX + 12.0}, Middle, 2.0, 4.0, Entry.FColour, "legend-mark");
        break;
      case TLegendMark::ThinLine:
        Svg += Whisker({Box.FX, Box.FX + 12.0}, Middle, 1.0, 2.5, Entry.FColour, "legend-mark");
        break;
      case TLegendMark::Marker:
      case TLegendMark::HollowMarker:
        Svg += Marker(Box.FX + 6.0, Middle, 4.5, Entry.FColour, Entry.FMark == TLegendMark::HollowMarker);
        break;
      // No mark is drawn, yet the text below still starts after the mark's width and lines up with
      // its neighbours.
      case TLegendMark::None: break;
    }
    Svg += Text(Box.FX + LegendMarkWidth, Middle + 4.0, Entry.FText);
  }
  return Svg + "</g>\n";
}

std::string RenderTicks(const std::vector<TAxisTick>& Ticks, double Top, double Bottom) {
  std::string Svg = "<g class=\"axis\">\n";
  for (const TAxisTick& Tick : Ticks) {
    // A tick without text is a minor one, as the log axis sets between decades: a thinner line and
    // no label.
    Svg += Line(Tick.FX, Top, Tick.FX, Bottom, GridColour, Tick.FText.empty() ? 0.5 : 1.0);
    if (!Tick.FText.empty()) Svg += Text(Tick.FX, Bottom + 14.0, Tick.FText, "middle");
  }
  return Svg + "</g>\n";
}

// Called once for the layout and again for the drawing; both calls must see the same chart, or the
// boxes and entries would not match.
std::vector<TLegendEntry> BarLegend(const TBarChart& Chart) {
  std::vector<TLegendEntry> Entries;
  for (const TChartSeries& Series : Chart.FSeries) Entries.push_back({Series.FName, Series.FColour});
  Entries.insert(Entries.end(), Chart.FNotes.begin(), Chart.FNotes.end());
  return Entries;
}

}  // namespace

// The smallest round step that covers Max in at most Steps steps: 12 over 5 is 2.4 and gives 2.5,
// 37 over 5 is 7.4 and gives 10. Both arguments must be above zero because of the logarithm and
// the division. The small tolerance keeps a rounding error from pushing an exact fit to the next
// factor.
double NiceStep(double Max, int Steps) {
  const double Raw = Max / Steps;
  const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
  for (const double Factor : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (Factor * Power >= Raw * (1.0 - 1e-9)) return Factor * Power;
  return 10.0 * Power;
}

// Works from top to bottom: the number of title lines places the legend, the legend's bottom
// places the plot, and the rows set the height. The axis is fixed before any bar is placed,
// because every bar and whisker goes through X.
TBarChartLayout LayoutBarChart(const TBarChart& Chart) {
  TBarChartLayout Layout;
  Layout.FWidth = ChartWidth;
  Layout.FTitleLines = WrapTitle(Chart.FTitle);
  double LegendBottom = 0.0;
  Layout.FLegend = LayoutLegend(BarLegend(Chart), LegendTopBelow(Layout.FTitleLines), LegendBottom);
  std::vector<std::string> Labels;
  for (const TBarRow& Row : Chart.FRows) Labels.push_back(Row.FLabel);
  Layout.FPlotLeft = LabelColumn(Labels);
  Layout.FPlotRight = ChartWidth - ValueColumn;
  Layout.FPlotTop = LegendBottom + 6.0;
  // A chart without series still gets the height of one bar per row. Three series give 3 * 16 + 10
  // = 58.
  const double RowHeight = static_cast<double>(std::max<std::size_t>(Chart.FSeries.size(), 1)) * BarStep + RowGap;
  Layout.FPlotBottom = Layout.FPlotTop + RowHeight * static_cast<double>(Chart.FRows.size());
  Layout.FHeight = Layout.FPlotBottom + AxisSpace;

  // The axis reaches past every bar and every whisker.
  double Highest = 0.0, Lowest = 0.0;
  for (const TBarRow& Row : Chart.FRows)
    for (const std::optional<TBarValue>& Bar : Row.FBars) {
      if (!Bar) continue;
      // An absent whisker stands in as 0, which Usable then drops. The low ends count too, since a
      // log axis has to start below them.
      for (const double Value : {Bar->FValue, Bar->FRuns ? Bar->FRuns->FHigh : 0.0,
                                 Bar->FSamples ? Bar->FSamples->FHigh : 0.0,
                                 Bar->FRuns ? Bar->FRuns->FLow : 0.0, Bar->FSamples ? Bar->FSamples->FLow : 0.0})
        if (Usable(Value)) {
          Highest = std::max(Highest, Value);
          // Zero means that no usable value has been seen yet, so the first one is taken as it is.
          Lowest = Lowest > 0.0 ? std::min(Lowest, Value) : Value;
        }
    }
  // With nothing usable the axis is still a real one: 0 to 1 when linear, 1 to 10 when
  // logarithmic.
  if (Highest <= 0.0) Highest = Lowest = 1.0;
  std::function<double(double)> X;
  const double Width = Layout.FPlotRight - Layout.FPlotLeft;
  if (Chart.FLogScale) {
    // The log axis runs over whole decades: values from 30 to 4000 give 10 to 10000. The
    // tolerances keep an exact power of ten from gaining a decade through rounding, and the
    // minimum of one decade keeps the division in X away from zero.
    const double LogLow = std::floor(std::log10(Lowest) + 1e-9);
    const double LogHigh = std::max(LogLow + 1.0, std::ceil(std::log10(Highest) - 1e-9));
    Layout.FAxisMin = std::pow(10.0, LogLow);
    Layout.FAxisMax = std::pow(10.0, LogHigh);
    X = [&Layout, LogLow, LogHigh, Width](double Value) {
      // A value with no usable logarithm lands on the left edge, so its bar has no width.
      const double Clamped = std::clamp(Usable(Value) ? Value : Layout.FAxisMin, Layout.FAxisMin, Layout.FAxisMax);
      return Layout.FPlotLeft + (std::log10(Clamped) - LogLow) / (LogHigh - LogLow) * Width;
    };
    for (double Decade = LogLow; Decade <= LogHigh + 1e-9; Decade += 1.0) {
      const double Value = std::pow(10.0, Decade);
      Layout.FTicks.push_back({Value, X(Value), TickText(Value)});
      // The last decade gets its own tick but not the ticks at 2 and 5 times its value, which
      // would lie beyond the axis.
      if (Decade + 1.0 > LogHigh + 1e-9) break;
      for (const double Factor : {2.0, 5.0}) Layout.FTicks.push_back({Value * Factor, X(Value * Factor), ""});
    }
  } else {
    // A highest value of 37 gives a step of 10, an axis up to 40 and ticks at 0, 10, 20, 30 and
    // 40.
    const double Step = NiceStep(Highest, 5);
    Layout.FAxisMax = std::ceil(Highest / Step - 1e-9) * Step;
    const double Scale = Width / Layout.FAxisMax;
    X = [&Layout, Scale](double Value) {
      return Layout.FPlotLeft + std::clamp(std::isfinite(Value) ? Value : 0.0, 0.0, Layout.FAxisMax) * Scale;
    };
    // Each tick is a multiple of the step, not a running sum, so errors do not add up; the
    // tolerance keeps the last tick on the axis end.
    for (int I = 0; I * Step <= Layout.FAxisMax * (1.0 + 1e-9); ++I)
      Layout.FTicks.push_back({I * Step, X(I * Step), TickText(I * Step)});
  }

  for (std::size_t Row = 0; Row < Chart.FRows.size(); ++Row) {
    const double RowTop = Layout.FPlotTop + RowHeight * static_cast<double>(Row);
    Layout.FRowMiddle.push_back(RowTop + RowHeight / 2.0);
    const std::vector<std::optional<TBarValue>>& Bars = Chart.FRows[Row].FBars;
    // Bars beyond the known series are ignored, and a row may hold fewer bars than there are
    // series.
    for (std::size_t Series = 0; Series < Bars.size() && Series < Chart.FSeries.size(); ++Series) {
      if (!Bars[Series]) continue;
      const TBarValue& Bar = *Bars[Series];
      TBarBox Box;
      // Absent bars get no box, so a box's place in FBars does not tell its row or series; these
      // two indexes lead the renderer back to the value.
      Box.FRow = static_cast<int>(Row);
      Box.FSeries = static_cast<int>(Series);
      Box.FX = Layout.FPlotLeft;
      // Half the row gap lies above the first bar and half below the last.
      Box.FY = RowTop + RowGap / 2.0 + BarStep * static_cast<double>(Series);
      Box.FWidth = X(Bar.FValue) - Layout.FPlotLeft;
      Box.FHeight = BarHeight;
      if (Bar.FRuns) Box.FRunsX = TRange{X(Bar.FRuns->FLow), X(Bar.FRuns->FHigh)};
      if (Bar.FSamples) Box.FSamplesX = TRange{X(Bar.FSamples->FLow), X(Bar.FSamples->FHigh)};
      Layout.FBars.push_back(Box);
    }
  }
  return Layout;
}

// Later elements cover earlier ones, so the order matters: grid lines first, then bars with their
// whiskers on top, and the axis line last, over the bars' left ends.
std::string RenderBarChart(const TBarChart& Chart) {
  const TBarChartLayout L = LayoutBarChart(Chart);
  std::string Svg = SvgOpen(L.FWidth, L.FHeight, Chart.FTitle, L.FTitleLines);
  Svg += RenderLegend(BarLegend(Chart), L.FLegend);
  Svg += RenderTicks(L.FTicks, L.FPlotTop, L.FPlotBottom);
  for (std::size_t Row = 0; Row < Chart.FRows.size(); ++Row) {
    Svg += Text(L.FPlotLeft - 8.0, L.FRowMiddle[Row] + 4.0, Chart.FRows[Row].FLabel, "end");
    // A missing bar still says so in the value column.
    for (std::size_t Series = 0; Series < Chart.FSeries.size(); ++Series) {
      const bool Missing = Series >= Chart.FRows[Row].FBars.size() || !Chart.FRows[Row].FBars[Series];
      if (!Missing) continue;
      // The first two terms give the top of the row's first slot, so this baseline sits 10 below
      // the top the absent bar would have had.
      const double Y = L.FRowMiddle[Row] - (static_cast<double>(Chart.FSeries.size()) * BarStep) / 2.0 +
                       BarStep * static_cast<double>(Series) + BarHeight - 2.0;
      Svg += Text(L.FPlotLeft + 4.0, Y, Chart.FSeries[Series].FName + ": no result", "start",
                  " fill=\"#777\" class=\"missing\"");
    }
  }
  for (const TBarBox& Box : L.FBars) {
    // Can be dereferenced without a test because LayoutBarChart makes boxes only for bars that
    // have a value.
    const TBarValue& Bar = *Chart.FRows[static_cast<std::size_t>(Box.FRow)].FBars[static_cast<std::size_t>(Box.FSeries)];
    const double Middle = Box.FY + Box.FHeight / 2.0;
    // A title inside a group is what browsers show when the pointer rests on it.
    Svg += "<g class=\"bar\">\n<title>" + HtmlEscape(Bar.FTitle) + "</title>\n";
    Svg += "<rect x=\"" + Number(Box.FX) + "\" y=\"" + Number(Box.FY) + "\" width=\"" + Number(Box.FWidth) +
           "\" height=\"" + Number(Box.FHeight) + "\" fill=\"" +
           Chart.FSeries[static_cast<std::size_t>(Box.FSeries)].FColour + "\"/>\n";
    if (Box.FRunsX) Svg += Whisker(*Box.FRunsX, Middle, 2.0, 4.0, InkColour, "runs");
    // Drawn near the bar's lower edge while the runs whisker lies on its middle, so that the two
    // stay apart.
    if (Box.FSamplesX) Svg += Whisker(*Box.FSamplesX, Box.FY + Box.FHeight - 1.5, 1.0, 2.5, InkColour, "samples");
    Svg += Text(L.FWidth - Margin, Middle + 4.0, Bar.FText, "end");
    Svg += "</g>\n";
  }
  Svg += Line(L.FPlotLeft, L.FPlotTop, L.FPlotLeft, L.FPlotBottom, InkColour, 1.0);
  Svg += Text((L.FPlotLeft + L.FPlotRight) / 2.0, L.FPlotBottom + 34.0, Chart.FAxisLabel, "middle");
  return Svg + "</svg>\n";
}

namespace {

// Tick sets from fine to coarse.
const std::vector<std::vector<double>>& RatioTickSets() {
  // The order counts: LayoutRatioChart takes the first set that serves and keeps the last as its
  // fallback. Each set must ascend, since its first and last kept ticks measure its span, and must
  // hold 1, the one value sure to be on the axis.
  static const std::vector<std::vector<double>> Sets = {
      {0.97, 0.98, 0.99, 1.0, 1.01, 1.02, 1.03},
      {0.9, 0.95, 1.0, 1.05, 1.1},
      {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 2.0},
      {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0},
      {0.001, 0.01, 0.1, 1.0, 10.0, 100.0, 1000.0},
  };
  return Sets;
}

}  // namespace

TRatioChartLayout LayoutRatioChart(const TRatioChart& Chart) {
  TRatioChartLayout Layout;
  Layout.FWidth = ChartWidth;
  Layout.FTitleLines = WrapTitle(Chart.FTitle);
  double LegendBottom = 0.0;
  Layout.FLegend = LayoutLegend(Chart.FLegend, LegendTopBelow(Layout.FTitleLines), LegendBottom);
  std::vector<std::string> Labels;
  for (const TRatioPoint& Point : Chart.FPoints) Labels.push_back(Point.FLabel);
  Layout.FPlotLeft = LabelColumn(Labels);
  Layout.FPlotRight = ChartWidth - RatioColumn;
  Layout.FPlotTop = LegendBottom + 6.0;
  Layout.FPlotBottom = Layout.FPlotTop + RatioRow * static_cast<double>(Chart.FPoints.size());
  Layout.FHeight = Layout.FPlotBottom + AxisSpace;

  // The axis always shows 1 and every ratio and interval end, with a little room.
  double Low = 1.0, High = 1.0;
  for (const TRatioPoint& Point : Chart.FPoints) {
    // Unusable values are dropped one by one, so a bad interval end does not keep the ratio itself
    // from widening the axis.
    std::vector<double> Values{Point.FRatio};
    if (Point.FInterval) Values.insert(Values.end(), {Point.FInterval->FLow, Point.FInterval->FHigh});
    for (const double Value : Values)
      if (Usable(Value)) {
        Low = std::min(Low, Value);
        High = std::max(High, Value);
      }
  }
  // The factor on both sides also gives an axis of some width when every value is 1, without which
  // Scale would divide by zero. The scale is logarithmic, so 0.5 and 2 lie equally far from 1.
  Layout.FAxis = {Low / 1.03, High * 1.03};
  const double LogLow = std::log(Layout.FAxis.FLow);
  const double Scale = (Layout.FPlotRight - Layout.FPlotLeft) / (std::log(Layout.FAxis.FHigh) - LogLow);
  // Does not clamp, unlike the bar chart's X: callers must pass values above zero, and the axis
  // was built to hold every usable one.
  const auto X = [&](double Value) { return Layout.FPlotLeft + (std::log(Value) - LogLow) * Scale; };
  Layout.FReferenceX = X(1.0);

  // The finest tick set that has three to eight ticks spanning at least half the
  // axis; then evenly spaced ticks, three to eight of them, which an axis just above
  // or below 1 needs; the coarsest set when nothing else serves.
  const double AxisSpan = std::log(Layout.FAxis.FHigh) - LogLow;
  const auto Inside = [&](const std::vector<double>& Set) {
    std::vector<double> Kept;
    for (const double Value : Set)
      if (Value >= Layout.FAxis.FLow && Value <= Layout.FAxis.FHigh) Kept.push_back(Value);
    return Kept;
  };
  std::vector<double> Chosen;
  // For an axis from 0.971 to 1.236 the first set fits six ticks, but they span less than half of
  // it; the second keeps 1, 1.05 and 1.1, still too short a span, and the next two keep fewer than
  // three. The last set is left out here and serves as the fallback.
  for (std::size_t I = 0; I + 1 < RatioTickSets().size() && Chosen.empty(); ++I) {
    const std::vector<double> Kept = Inside(RatioTickSets()[I]);
    if (Kept.size() >= 3 && Kept.size() <= 8 && std::log(Kept.back() / Kept.front()) >= AxisSpan / 2.0) Chosen = Kept;
  }
  for (const double Step : {0.01, 0.02, 0.025, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0}) {
    if (!Chosen.empty()) break;
    std::vector<double> Even;
    // On that same axis the steps 0.01, 0.02 and 0.025 give more than eight ticks, and 0.05 gives
    // five, from 1 to 1.2. Rounding to thousandths removes the noise of the multiplication, and
    // zero is skipped because it has no logarithm.
    for (double K = std::ceil(Layout.FAxis.FLow / Step - 1e-9); K * Step <= Layout.FAxis.FHigh + 1e-12; K += 1.0) {
      if (K <= 0.0) continue;
      Even.push_back(std::round(K * Step * 1000.0) / 1000.0);
      // A ninth tick already rules the step out, so a wide axis does not fill the list with fine
      // ones.
      if (Even.size() > 8) break;
    }
    if (Even.size() >= 3 && Even.size() <= 8) Chosen = Even;
  }
  // Yields at least the tick at 1, which every axis contains.
  if (Chosen.empty()) Chosen = Inside(RatioTickSets().back());
  for (const double Value : Chosen) Layout.FTicks.push_back({Value, X(Value), TickText(Value)});

  for (std::size_t I = 0; I < Chart.FPoints.size(); ++I) {
    const TRatioPoint& Point = Chart.FPoints[I];
    TRatioMark Mark;
    Mark.FY = Layout.FPlotTop + RatioRow * (static_cast<double>(I) + 0.5);
    // Without a usable ratio the mark has no X, and the interval needs both ends usable. The mark
    // is stored all the same, so that marks and points share their indexes.
    if (Usable(Point.FRatio)) Mark.FX = X(Point.FRatio);
    if (Point.FInterval && Usable(Point.FInterval->FLow) && Usable(Point.FInterval->FHigh))
      Mark.FIntervalX = TRange{X(Point.FInterval->FLow), X(Point.FInterval->FHigh)};
    Layout.FMarks.push_back(Mark);
  }
  return Layout;
}

std::string RenderRatioChart(const TRatioChart& Chart) {
  const TRatioChartLayout L = LayoutRatioChart(Chart);
  std::string Svg = SvgOpen(L.FWidth, L.FHeight, Chart.FTitle, L.FTitleLines);
  Svg += RenderLegend(Chart.FLegend, L.FLegend);
  Svg += RenderTicks(L.FTicks, L.FPlotTop, L.FPlotBottom);
  // Drawn before the points so that markers and intervals lie over it; it begins 4 above the plot
  // to stand out from the grid.
  Svg += Line(L.FReferenceX, L.FPlotTop - 4.0, L.FReferenceX, L.FPlotBottom, InkColour, 1.5,
              " stroke-dasharray=\"4 3\" class=\"reference\"");
  for (std::size_t I = 0; I < Chart.FPoints.size(); ++I) {
    const TRatioPoint& Point = Chart.FPoints[I];
    const TRatioMark& Mark = L.FMarks[I];
    Svg += "<g class=\"ratio\">\n<title>" + HtmlEscape(Point.FTitle) + "</title>\n";
    Svg += Text(L.FPlotLeft - 8.0, Mark.FY + 4.0, Point.FLabel, "end");
    // The interval goes before the marker, whose fill then covers the line at the ratio.
    if (Mark.FIntervalX) Svg += Whisker(*Mark.FIntervalX, Mark.FY, 3.0, 5.0, Point.FColour, "interval");
    if (Mark.FX) Svg += Marker(*Mark.FX, Mark.FY, 4.5, Point.FColour, Point.FHollow);
    // Starts 10 right of the plot, which leaves 230 units, about 34 characters, to the drawing's
    // edge; the text is not wrapped.
    Svg += Text(L.FPlotRight + 10.0, Mark.FY + 4.0, Point.FText, "start", " fill=\"" + Point.FColour + "\"");
    Svg += "</g>\n";
  }
  Svg += Line(L.FPlotLeft, L.FPlotTop, L.FPlotLeft, L.FPlotBottom, InkColour, 1.0);
  Svg += Text((L.FPlotLeft + L.FPlotRight) / 2.0, L.FPlotBottom + 34.0, Chart.FAxisLabel, "middle");
  return Svg + "</svg>\n";
}
