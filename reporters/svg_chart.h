// Charts as inline SVG for the report page: a horizontal bar chart with whiskers for
// the range behind each bar, and a ratio chart on a logarithmic axis with interval
// bars and a reference line at 1. A title too long for the chart's width wraps onto
// more lines. The geometry is computed by the Layout functions alone; the Render functions only write out what they computed, so tests can check
// the numbers without reading pictures.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TRange {
  double FLow = 0.0;
  double FHigh = 0.0;
};

// One bar: its value and the ranges drawn over it.
struct TBarValue {
  double FValue = 0.0;
  // The text in the value column, e.g. "16558.3".
  std::string FText;
  // Drawn as a thick whisker.
  std::optional<TRange> FRuns;
  // Drawn as a thin whisker.
  std::optional<TRange> FSamples;
  // What a pointer or a screen reader is told about the bar.
  std::string FTitle;
};

// How a legend entry shows its colour: a swatch, a whisker, a ratio chart's filled or
// hollow marker, or nothing.
enum class TLegendMark { Swatch, ThickLine, ThinLine, None, Marker, HollowMarker };

struct TLegendEntry {
  std::string FText;
  // A CSS colour, from the program, never from outside.
  std::string FColour;
  TLegendMark FMark = TLegendMark::Swatch;
};

// Where a legend entry's mark begins; its text follows the mark.
struct TLegendBox {
  double FX = 0.0;
  double FY = 0.0;
};

struct TChartSeries {
  std::string FName;
  std::string FColour;
};

// A label and one bar per series; an empty slot is a bar with no result.
struct TBarRow {
  std::string FLabel;
  std::vector<std::optional<TBarValue>> FBars;
};

struct TBarChart {
  std::string FTitle;
  // Under the value axis, with its unit.
  std::string FAxisLabel;
  std::vector<TChartSeries> FSeries;
  std::vector<TBarRow> FRows;
  // Legend entries after the series, e.g. what the whiskers mean.
  std::vector<TLegendEntry> FNotes;
  // A logarithmic axis over whole decades, each labelled, for bars that differ by
  // orders of magnitude (a blend beside a copy); a linear axis from 0 otherwise.
  bool FLogScale = false;
};

struct TAxisTick {
  double FValue = 0.0;
  double FX = 0.0;
  std::string FText;
};

struct TBarBox {
  int FRow = 0;
  int FSeries = 0;
  double FX = 0.0;
  double FY = 0.0;
  double FWidth = 0.0;
  double FHeight = 0.0;
  // Whisker ends, in the same x units as the bar; set when the value has them.
  std::optional<TRange> FRunsX;
  std::optional<TRange> FSamplesX;
};

struct TBarChartLayout {
  double FWidth = 0.0;
  double FHeight = 0.0;
  // The title, line by line, each short enough for the width.
  std::vector<std::string> FTitleLines;
  double FPlotLeft = 0.0;
  double FPlotRight = 0.0;
  double FPlotTop = 0.0;
  double FPlotBottom = 0.0;
  // The values at the two ends of the axis: 0 and a round number on a linear axis,
  // two powers of ten on a logarithmic one.
  double FAxisMin = 0.0;
  double FAxisMax = 0.0;
  // Labelled ticks, and on a logarithmic axis unlabelled ones at 2 and 5 times each
  // decade (empty text).
  std::vector<TAxisTick> FTicks;
  // Every bar that has a value, row by row, series by series.
  std::vector<TBarBox> FBars;
  // The vertical middle of each row, for its label.
  std::vector<double> FRowMiddle;
  // The series first, then the notes.
  std::vector<TLegendBox> FLegend;
};

// The smallest 1, 2, 2.5 or 5 times a power of ten that splits Max into at most
// Steps equal parts; Max must be positive.
double NiceStep(double Max, int Steps);

TBarChartLayout LayoutBarChart(const TBarChart& Chart);
std::string RenderBarChart(const TBarChart& Chart);

// One ratio with its interval.
struct TRatioPoint {
  std::string FLabel;
  double FRatio = 0.0;
  // Absent when the figures give none.
  std::optional<TRange> FInterval;
  // The text in the right-hand column, e.g. "0.95 (0.93-0.97) FastMM faster".
  std::string FText;
  std::string FColour;
  std::string FTitle;
  // Drawn as a ring instead of a filled marker: a cell whose comparison over rounds
  // ended undecided.
  bool FHollow = false;
};

struct TRatioChart {
  std::string FTitle;
  std::string FAxisLabel;
  std::vector<TRatioPoint> FPoints;
  std::vector<TLegendEntry> FLegend;
};

struct TRatioMark {
  double FY = 0.0;
  // Absent for a ratio that is not a positive number.
  std::optional<double> FX;
  std::optional<TRange> FIntervalX;
};

struct TRatioChartLayout {
  double FWidth = 0.0;
  double FHeight = 0.0;
  std::vector<std::string> FTitleLines;
  double FPlotLeft = 0.0;
  double FPlotRight = 0.0;
  double FPlotTop = 0.0;
  double FPlotBottom = 0.0;
  // The axis runs from FAxis.FLow to FAxis.FHigh on a logarithmic scale.
  TRange FAxis;
  double FReferenceX = 0.0;
  std::vector<TAxisTick> FTicks;
  std::vector<TRatioMark> FMarks;
  std::vector<TLegendBox> FLegend;
};

TRatioChartLayout LayoutRatioChart(const TRatioChart& Chart);
std::string RenderRatioChart(const TRatioChart& Chart);
