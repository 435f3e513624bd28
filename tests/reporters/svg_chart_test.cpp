// The charts' geometry: for known figures, where the bars, whiskers, ticks, ratio
// marks and the reference line fall, and that the SVG carries exactly those numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "svg_chart.h"

namespace {

TBarValue Bar(double Value, std::optional<TRange> Runs = std::nullopt,
              std::optional<TRange> Samples = std::nullopt) {
  TBarValue Result;
  Result.FValue = Value;
  Result.FText = std::to_string(Value);
  Result.FRuns = Runs;
  Result.FSamples = Samples;
  Result.FTitle = "bar";
  return Result;
}

TEST(SvgChart, NiceStep) {
  const struct {
    double FMax;
    double FStep;
  } Cases[] = {{100.0, 20.0}, {7.3, 2.0}, {1234.0, 250.0}, {5.0, 1.0}, {0.012, 0.0025}, {19000.0, 5000.0}};
  for (const auto& Case : Cases) EXPECT_DOUBLE_EQ(NiceStep(Case.FMax, 5), Case.FStep) << Case.FMax;
}

struct TExpectedBar {
  int FRow, FSeries;
  double FY, FWidth;
  std::optional<TRange> FRunsX, FSamplesX;
};

TEST(SvgChart, BarGeometry) {
  const struct {
    const char* FName;
    TBarChart FChart;
    double FPlotLeft, FAxisMax;
    std::vector<double> FTickValues;
    std::vector<TExpectedBar> FBars;
  } Cases[] = {
      {"two series, a missing bar; the longest bar ends the axis",
       {"t", "Mpix/s", {{"Default", "#111111"}, {"FastMM", "#222222"}},
        {{"A", {Bar(50.0, TRange{40.0, 60.0}, TRange{30.0, 70.0}), Bar(100.0)}},
         {"B", {std::nullopt, Bar(25.0)}}},
        {}},
       // Labels are short: the label column keeps its least width, 120; the plot is
       // 560 wide and the axis 0..100, so 5.6 per unit. The legend takes one line
       // (30..46), the plot starts 6 below; rows are 2 bars x 16 + 10 high.
       120.0, 100.0, {0, 20, 40, 60, 80, 100},
       {{0, 0, 57.0, 280.0, TRange{344.0, 456.0}, TRange{288.0, 512.0}},
        {0, 1, 73.0, 560.0, std::nullopt, std::nullopt},
        {1, 1, 115.0, 140.0, std::nullopt, std::nullopt}}},
      {"a whisker beyond every bar widens the axis; a long label widens the label column",
       {"t", "Mpix/s", {{"S", "#111111"}},
        {{"Draw alpha (MMX) 800x600 FastMM", {Bar(3.0, TRange{2.5, 3.5}, TRange{2.0, 7.3})}}},
        {}},
       // 31 characters of 6.6 plus margins: 222.6; the axis runs to 8 in steps of 2.
       222.6, 8.0, {0, 2, 4, 6, 8},
       {{0, 0, 57.0, 3.0 * (680.0 - 222.6) / 8.0,
         TRange{222.6 + 2.5 * (680.0 - 222.6) / 8.0, 222.6 + 3.5 * (680.0 - 222.6) / 8.0},
         TRange{222.6 + 2.0 * (680.0 - 222.6) / 8.0, 222.6 + 7.3 * (680.0 - 222.6) / 8.0}}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TBarChartLayout L = LayoutBarChart(Case.FChart);
    EXPECT_NEAR(L.FPlotLeft, Case.FPlotLeft, 1e-9);
    EXPECT_DOUBLE_EQ(L.FPlotRight, 680.0);
    EXPECT_DOUBLE_EQ(L.FAxisMax, Case.FAxisMax);
    ASSERT_EQ(L.FTicks.size(), Case.FTickValues.size());
    for (std::size_t I = 0; I < L.FTicks.size(); ++I) {
      EXPECT_NEAR(L.FTicks[I].FValue, Case.FTickValues[I], 1e-9);
      EXPECT_NEAR(L.FTicks[I].FX, Case.FPlotLeft + Case.FTickValues[I] / Case.FAxisMax * (680.0 - Case.FPlotLeft),
                  1e-9);
    }
    ASSERT_EQ(L.FBars.size(), Case.FBars.size());
    for (std::size_t I = 0; I < L.FBars.size(); ++I) {
      const TBarBox& Got = L.FBars[I];
      const TExpectedBar& Want = Case.FBars[I];
      SCOPED_TRACE(I);
      EXPECT_EQ(Got.FRow, Want.FRow);
      EXPECT_EQ(Got.FSeries, Want.FSeries);
      EXPECT_NEAR(Got.FX, Case.FPlotLeft, 1e-9);
      EXPECT_NEAR(Got.FY, Want.FY, 1e-9);
      EXPECT_NEAR(Got.FWidth, Want.FWidth, 1e-9);
      EXPECT_DOUBLE_EQ(Got.FHeight, 12.0);
      ASSERT_EQ(Got.FRunsX.has_value(), Want.FRunsX.has_value());
      if (Want.FRunsX) {
        EXPECT_NEAR(Got.FRunsX->FLow, Want.FRunsX->FLow, 1e-9);
        EXPECT_NEAR(Got.FRunsX->FHigh, Want.FRunsX->FHigh, 1e-9);
      }
      ASSERT_EQ(Got.FSamplesX.has_value(), Want.FSamplesX.has_value());
      if (Want.FSamplesX) {
        EXPECT_NEAR(Got.FSamplesX->FLow, Want.FSamplesX->FLow, 1e-9);
        EXPECT_NEAR(Got.FSamplesX->FHigh, Want.FSamplesX->FHigh, 1e-9);
      }
    }
  }
}

// Blends of 170 Mpix/s beside copies of 20000: on a logarithmic axis over whole
// decades, each decade labelled, every bar is long enough to read.
TEST(SvgChart, LogAxisForBarsOfUnlikeSize) {
  TBarChart Chart{"t", "Mpix/s", {{"S", "#111111"}},
                  {{"blend", {Bar(170.0, TRange{150.0, 190.0}, std::nullopt)}}, {"copy", {Bar(20000.0)}}},
                  {}};
  Chart.FLogScale = true;
  const TBarChartLayout L = LayoutBarChart(Chart);
  const double Width = L.FPlotRight - L.FPlotLeft;
  EXPECT_DOUBLE_EQ(L.FAxisMin, 100.0);
  EXPECT_DOUBLE_EQ(L.FAxisMax, 100000.0);
  std::vector<std::string> Labels;
  for (const TAxisTick& Tick : L.FTicks) {
    if (!Tick.FText.empty()) Labels.push_back(Tick.FText);
    EXPECT_NEAR(Tick.FX, L.FPlotLeft + std::log10(Tick.FValue / 100.0) / 3.0 * Width, 1e-9) << Tick.FValue;
  }
  EXPECT_EQ(Labels, (std::vector<std::string>{"100", "1000", "10000", "100000"}));
  ASSERT_EQ(L.FBars.size(), 2u);
  EXPECT_NEAR(L.FBars[0].FWidth, std::log10(1.7) / 3.0 * Width, 1e-9);
  EXPECT_GT(L.FBars[0].FWidth, 0.05 * Width);
  EXPECT_NEAR(L.FBars[1].FWidth, std::log10(200.0) / 3.0 * Width, 1e-9);
  ASSERT_TRUE(L.FBars[0].FRunsX.has_value());
  EXPECT_NEAR(L.FBars[0].FRunsX->FLow, L.FPlotLeft + std::log10(1.5) / 3.0 * Width, 1e-9);
  // The unlabelled ticks draw a grid line and no text.
  const std::string Svg = RenderBarChart(Chart);
  EXPECT_NE(Svg.find(">100000</text>"), std::string::npos);
  EXPECT_EQ(Svg.find("\"></text>"), std::string::npos);
}

// The drawing carries the layout's numbers: the bar's rectangle, the runs' whisker
// through the bar's middle, the samples' whisker near its foot, and a text for the
// bar that has no result.
TEST(SvgChart, BarElements) {
  const TBarChart Chart{"Fill rate <256x256> & \"more\"", "Mpix/s",
                        {{"Default", "#111111"}, {"FastMM", "#222222"}},
                        {{"A", {Bar(50.0, TRange{40.0, 60.0}, TRange{30.0, 70.0}), Bar(100.0)}},
                         {"B", {std::nullopt, Bar(25.0)}}},
                        {}};
  const std::string Svg = RenderBarChart(Chart);
  for (const char* Expected : {
           "<rect x=\"120.00\" y=\"57.00\" width=\"280.00\" height=\"12.00\" fill=\"#111111\"/>",
           "<rect x=\"120.00\" y=\"73.00\" width=\"560.00\" height=\"12.00\" fill=\"#222222\"/>",
           "<rect x=\"120.00\" y=\"115.00\" width=\"140.00\" height=\"12.00\" fill=\"#222222\"/>",
           "<line x1=\"344.00\" y1=\"63.00\" x2=\"456.00\" y2=\"63.00\" stroke=\"#222\" stroke-width=\"2.0\" "
           "class=\"runs\"/>",
           "<line x1=\"288.00\" y1=\"67.50\" x2=\"512.00\" y2=\"67.50\" stroke=\"#222\" stroke-width=\"1.0\" "
           "class=\"samples\"/>",
           ">Default: no result</text>",
           "<svg viewBox=\"0 0 760.00 178.00\"",
           "<title>Fill rate &lt;256x256&gt; &amp; &quot;more&quot;</title>",
       })
    EXPECT_NE(Svg.find(Expected), std::string::npos) << Expected << "\n" << Svg;
  // Only the bar that has runs gets whiskers: one line and two caps each.
  std::size_t Runs = 0;
  for (std::size_t At = Svg.find("class=\"runs\""); At != std::string::npos; At = Svg.find("class=\"runs\"", At + 1))
    ++Runs;
  EXPECT_EQ(Runs, 3u);
}

// Ratios symmetric about 1 (0.8 and 1.25) sit symmetric about the reference line in
// the middle of a log axis; 0.64 and 1.5625 lie twice as far out.
TEST(SvgChart, RatioGeometry) {
  TRatioChart Chart;
  Chart.FTitle = "ratio";
  Chart.FAxisLabel = "ratio";
  Chart.FPoints = {
      {"x", 0.8, TRange{0.64, 1.0}, "0.80", "#00aa00", "x"},
      {"y", 1.25, TRange{1.0, 1.5625}, "1.25", "#aa0000", "y"},
      {"z", std::nan(""), std::nullopt, "?", "#666666", "z"},
  };
  const TRatioChartLayout L = LayoutRatioChart(Chart);
  EXPECT_DOUBLE_EQ(L.FPlotLeft, 120.0);
  EXPECT_DOUBLE_EQ(L.FPlotRight, 520.0);
  EXPECT_NEAR(L.FAxis.FLow, 0.64 / 1.03, 1e-12);
  EXPECT_NEAR(L.FAxis.FHigh, 1.5625 * 1.03, 1e-12);
  EXPECT_NEAR(L.FReferenceX, 320.0, 1e-9);
  // 200 units for ln(1.5625 * 1.03); 0.8 is ln 1.25 left of the middle.
  const double PerLog = 200.0 / std::log(1.5625 * 1.03);
  const struct {
    double FY;
    std::optional<double> FX;
    std::optional<TRange> FIntervalX;
  } Marks[] = {
      {46.0, 320.0 - PerLog * std::log(1.25), TRange{320.0 - 2.0 * PerLog * std::log(1.25), 320.0}},
      {66.0, 320.0 + PerLog * std::log(1.25), TRange{320.0, 320.0 + 2.0 * PerLog * std::log(1.25)}},
      {86.0, std::nullopt, std::nullopt},
  };
  ASSERT_EQ(L.FMarks.size(), 3u);
  for (std::size_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_DOUBLE_EQ(L.FMarks[I].FY, Marks[I].FY);
    ASSERT_EQ(L.FMarks[I].FX.has_value(), Marks[I].FX.has_value());
    if (Marks[I].FX) {
      EXPECT_NEAR(*L.FMarks[I].FX, *Marks[I].FX, 1e-9);
    }
    ASSERT_EQ(L.FMarks[I].FIntervalX.has_value(), Marks[I].FIntervalX.has_value());
    if (Marks[I].FIntervalX) {
      EXPECT_NEAR(L.FMarks[I].FIntervalX->FLow, Marks[I].FIntervalX->FLow, 1e-9);
      EXPECT_NEAR(L.FMarks[I].FIntervalX->FHigh, Marks[I].FIntervalX->FHigh, 1e-9);
    }
  }
  // Hand-computed from the above: 0.8 at 226.21, 0.64 at 132.42.
  const std::string Svg = RenderRatioChart(Chart);
  for (const char* Expected : {"<circle cx=\"226.21\" cy=\"46.00\"", "<circle cx=\"413.79\" cy=\"66.00\"",
                               "<line x1=\"132.42\" y1=\"46.00\" x2=\"320.00\" y2=\"46.00\" stroke=\"#00aa00\"",
                               "<line x1=\"320.00\" y1=\"32.00\" x2=\"320.00\" y2=\"96.00\""})
    EXPECT_NE(Svg.find(Expected), std::string::npos) << Expected << "\n" << Svg;
  EXPECT_EQ(Svg.find("<circle cx=\"", Svg.find(">z</text>")), std::string::npos);
}

// The ticks of a ratio axis: always at 1 when 1 is inside, spread over the axis,
// never more than eight.
TEST(SvgChart, RatioTicks) {
  const struct {
    double FLow, FHigh;
    std::vector<double> FTicks;
  } Cases[] = {
      {0.64, 1.5625, {0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5}},
      {0.95, 1.05, {0.95, 1.0, 1.05}},
      {0.99, 1.01, {0.97, 0.98, 0.99, 1.0, 1.01, 1.02, 1.03}},
      {0.2, 3.0, {0.2, 0.5, 1.0, 2.0}},
      // Just above 1: no fixed set has three ticks that span half the axis.
      {0.99, 1.2, {1.0, 1.05, 1.1, 1.15, 1.2}},
      {0.8, 1.01, {0.8, 0.9, 1.0}},
  };
  for (const auto& Case : Cases) {
    TRatioChart Chart;
    Chart.FPoints = {{"a", Case.FLow, std::nullopt, "", "#000", ""}, {"b", Case.FHigh, std::nullopt, "", "#000", ""}};
    const TRatioChartLayout L = LayoutRatioChart(Chart);
    std::vector<double> Ticks;
    for (const TAxisTick& Tick : L.FTicks) {
      Ticks.push_back(Tick.FValue);
      EXPECT_GE(Tick.FX, L.FPlotLeft);
      EXPECT_LE(Tick.FX, L.FPlotRight);
    }
    EXPECT_EQ(Ticks, Case.FTicks) << Case.FLow << ".." << Case.FHigh;
  }
}

}  // namespace
