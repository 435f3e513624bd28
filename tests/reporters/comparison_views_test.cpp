// Every view draws the three comparisons' cells from the summary: one record with the
// allocators repeated, another build run alongside and a saved run, through all five
// formats, each cell's figures read back from each view and held against the summary.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comparison_json.h"
#include "fixed_text.h"
#include "golden_record.h"
#include "report_text.h"
#include "reporters.h"
#include "view_text.h"
#include "run_summary.h"

namespace {

using nlohmann::json;

std::string Write(const char* Format, const TRunRecord& Record, const TRunSummary& Summary) {
  return ViewText(Format, Record, Summary);
}

// The cells of every line of Text that is a row of a table drawn with "|", trimmed.
std::vector<std::vector<std::string>> TableRows(const std::string& Text) {
  // Rule lines and boxed captions pass the filter too and come back as rows. That does no harm,
  // because callers only look for one exact row.
  std::vector<std::vector<std::string>> Rows;
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    // The length test comes first because front() and back() need a non-empty string; it also
    // drops a lone bar, which could not be both borders of a row.
    if (Line.size() < 2 || Line.front() != '|' || Line.back() != '|') continue;
    std::vector<std::string> Cells;
    // Start sits just past the previous bar, so "| a | b |" yields "a" and "b". After the closing
    // bar the search starts at the end of the line, finds nothing and ends the loop. A bar escaped
    // inside a cell would still split it.
    for (std::size_t Start = 1, Bar; (Bar = Line.find('|', Start)) != std::string::npos; Start = Bar + 1) {
      std::string Cell = Line.substr(Start, Bar - Start);
      // In an all-blank cell nothing is found, so npos erases the whole text; the next line then
      // wraps npos + 1 to 0 and erases nothing more. The cell stays in the row as an empty string,
      // which keeps the column positions.
      Cell.erase(0, Cell.find_first_not_of(' '));
      Cell.erase(Cell.find_last_not_of(' ') + 1);
      Cells.push_back(Cell);
    }
    Rows.push_back(Cells);
  }
  return Rows;
}

// A match needs the same number of cells in the same order, so a missing, added or swapped column
// fails as surely as a wrong figure.
bool HasRow(const std::vector<std::vector<std::string>>& Rows, const std::vector<std::string>& Wanted) {
  for (const std::vector<std::string>& Row : Rows)
    if (Row == Wanted) return true;
  return false;
}

struct TExpected {
  // FVerdict is the verdict's own text (the files'); FCellVerdict as a table shows it,
  // with the sizes an unsized direction allows.
  std::string FRatio, FInterval, FHtmlInterval, FPairs, FVerdict, FCallable, FCellVerdict;
};

// The figures of Cell as the summary holds them, printed by the rules the views keep
// (an interval by the one helper every view takes it from).
TExpected Expected(const TComparison& Comparison, const TComparisonCell& Cell) {
  const TComparisonKind Kind = Comparison.FKind;
  const TRatioEstimate& E = Cell.FEstimate;
  // One missing bound is enough to count as no interval.
  const bool Interval = !std::isnan(E.FLow) && !std::isnan(E.FHigh);
  const double MinEffect = Comparison.FRule.FMinEffect;
  // The columns follow the numeric order of TVerdict, since the enumerator is the index:
  // reordering the enum without this table would pair verdicts with the wrong words. The first row
  // names FastMM for the allocators; the second serves both build and baseline.
  static const char* const Verdicts[][8] = {
      {"FastMM faster", "FastMM slower", "same", "no clear difference", "FastMM slightly faster",
       "FastMM slightly slower", "FastMM faster (size open)", "FastMM slower (size open)"},
      {"faster", "slower", "same", "no clear difference", "slightly faster", "slightly slower",
       "faster (size open)", "slower (size open)"}};
  const std::string Verdict = Verdicts[Kind == TComparisonKind::Allocators ? 0 : 1][static_cast<int>(E.FVerdict)];
  std::string Shown = Verdict;
  // A ratio below 1 is faster, so the bounds swap to print the smaller gain first: an interval of
  // 0.90 to 0.97 turns "faster (size open)" into "faster by 3.0-10.0%".
  if (E.FVerdict == TVerdict::FasterUnsized)
    Shown = Verdict.substr(0, Verdict.find(" (")) + " by " + FormatFixed(100 * (1 - E.FHigh), 1) + "-" +
            FormatFixed(100 * (1 - E.FLow), 1) + "%";
  // Above 1 the bounds keep their order: 1.02 to 1.08 reads "slower by 2.0-8.0%".
  if (E.FVerdict == TVerdict::SlowerUnsized)
    Shown = Verdict.substr(0, Verdict.find(" (")) + " by " + FormatFixed(100 * (E.FLow - 1), 1) + "-" +
            FormatFixed(100 * (E.FHigh - 1), 1) + "%";
  // The values fill TExpected by position and all are strings, so a swapped pair would still
  // compile. The callable difference is held as a fraction, 0.034 printing as "3.4%", and a
  // non-finite one as a dash.
  return {FormatFixed(E.FRatio, 2),
          IntervalText(E, MinEffect),
          Interval ? IntervalText(E, MinEffect, "\u2013") : "no interval",
          std::to_string(Cell.FPairs),
          Verdict,
          std::isfinite(E.FSmallestCallable) ? FormatFixed(E.FSmallestCallable * 100.0, 1) + "%" : "-",
          Shown};
}

void ExpectJsonCell(const json& Entry, const TComparisonCell& Cell, const TExpected& Texts) {
  const TRatioEstimate& E = Cell.FEstimate;
  // Null becomes NaN, which equals nothing, so a null where a finite figure belongs fails the
  // comparison instead of throwing from get.
  const auto Number = [](const json& Value) { return Value.is_null() ? std::nan("") : Value.get<double>(); };
  for (const auto& [Key, Value] : {std::pair{"ratio", E.FRatio}, {"low", E.FLow}, {"high", E.FHigh},
                                   {"smallest_callable", E.FSmallestCallable}}) {
    // JSON has no NaN or infinity, so a non-finite figure has to appear as null.
    if (std::isfinite(Value)) EXPECT_DOUBLE_EQ(Number(Entry.at(Key)), Value) << Key;
    else EXPECT_TRUE(Entry.at(Key).is_null()) << Key;
  }
  // JSON carries the verdict's own words, "(size open)" included, not the percentages a table puts
  // in their place.
  EXPECT_EQ(Entry.at("verdict"), Texts.FVerdict);
  EXPECT_EQ(Entry.at("mode"), ModeAt(Cell.FMode).FSwitch);
  EXPECT_EQ(Entry.at("label"), ModeAt(Cell.FMode).FLabel);
  EXPECT_EQ(Entry.at("width"), Cell.FWidth);
  EXPECT_EQ(Entry.at("height"), Cell.FHeight);
  EXPECT_EQ(Entry.at("count"), Cell.FCount);
  EXPECT_EQ(Entry.at("size"), std::to_string(Cell.FWidth) + "x" + std::to_string(Cell.FHeight));
  if (!Cell.FAllocator.empty()) {
    EXPECT_EQ(Entry.at("allocator"), Cell.FAllocator);
  }
  // Pairs are checked only for cells without a base time; a baseline cell is described by its two
  // times instead.
  if (!Cell.FBaseSeconds) {
    EXPECT_EQ(Entry.at("pairs"), Cell.FPairs);
  }
}

TEST(ComparisonViews, EveryViewDrawsTheSummarysCells) {
  TRunRecord Record = GoldenRecord(5);
  AddGoldenAgainst(Record);
  const TSavedRun Saved = GoldenSaved(GoldenRecord(5), "/data/last-week.json");
  const TRunSummary Summary = Summarize(Record, &Saved);
  // Comparing allocators folds both runs of a mode and size into one cell, giving 8; the other two
  // comparisons keep the allocators apart, giving 16. These assertions also guard the dereferences
  // below.
  ASSERT_EQ(Summary.FAllocators.FCells.size(), 8u);
  ASSERT_TRUE(Summary.FAgainst && Summary.FBaseline);
  ASSERT_EQ(Summary.FAgainst->FCells.size(), 16u);
  ASSERT_EQ(Summary.FBaseline->FCells.size(), 16u);
  const auto Rows = TableRows(Write("table", Record, Summary));
  const auto MarkdownRows = TableRows(Write("markdown", Record, Summary));
  const std::string Html = Write("html", Record, Summary);
  const json Json = json::parse(Write("json", Record, Summary));
  const std::string Csv = Write("csv", Record, Summary);
  const struct {
    const char* FName;
    const TComparison* FComparison;
    const json* FJson;
    const char* FRatioName;
  } Comparisons[] = {{"allocators", &Summary.FAllocators, &ComparisonOf(Json, "allocators").at("cells"), "FastMM/Default"},
                     {"build", &*Summary.FAgainst, &ComparisonOf(Json, "against").at("cells"), "this build/other build"},
                     {"baseline", &*Summary.FBaseline, &ComparisonOf(Json, "baseline").at("cells"), "this run/baseline"}};
  std::set<TVerdict> Seen;
  for (const auto& Comparison : Comparisons) {
    const TComparisonKind Kind = Comparison.FComparison->FKind;
    ASSERT_EQ(Comparison.FJson->size(), Comparison.FComparison->FCells.size()) << Comparison.FName;
    for (std::size_t I = 0; I < Comparison.FComparison->FCells.size(); ++I) {
      const TComparisonCell& Cell = Comparison.FComparison->FCells[I];
      Seen.insert(Cell.FEstimate.FVerdict);
      const TExpected T = Expected(*Comparison.FComparison, Cell);
      const std::string Label = ModeAt(Cell.FMode).FLabel;
      const std::string Size = TestOf(Record, Cell.FTest).Dimensions();
      SCOPED_TRACE(std::string(Comparison.FName) + " " + Cell.FAllocator + " " + Label + " " + Size);
      std::vector<std::string> Plain, Markdown;
      switch (Kind) {
        case TComparisonKind::Allocators:
          Plain = {Label, Size, T.FRatio, T.FInterval, T.FPairs, T.FCellVerdict, T.FCallable};
          Markdown = Plain;
          break;
        // The plain table joins allocator and mode in one column, while Markdown gives each its
        // own.
        case TComparisonKind::Build:
          Plain = {Cell.FAllocator + " " + Label, Size, T.FRatio, T.FInterval, T.FPairs, T.FCellVerdict, T.FCallable};
          Markdown = {Cell.FAllocator, Label, Size, T.FRatio, T.FInterval, T.FPairs, T.FCellVerdict, T.FCallable};
          break;
        // Two times, base first, replace the pairs column. The declarations need no braces only
        // because this is the last case; a label added after them would jump past their
        // initialization.
        case TComparisonKind::Baseline:
          const std::string Base = FormatFixed(*Cell.FBaseSeconds, 4), Now = FormatFixed(*Cell.FSeconds, 4);
          Plain = {Cell.FAllocator + " " + Label, Size, Base, Now, T.FRatio, T.FInterval, T.FCellVerdict, T.FCallable};
          Markdown = {Cell.FAllocator, Label, Size, Base, Now, T.FRatio, T.FInterval, T.FCellVerdict, T.FCallable};
          break;
      }
      EXPECT_TRUE(HasRow(Rows, Plain)) << "table";
      EXPECT_TRUE(HasRow(MarkdownRows, Markdown)) << "markdown";
      // The chart's name puts the allocator last, unlike the tables, and leaves no trailing space
      // when there is none.
      const std::string Name = Label + " " + Size + (Cell.FAllocator.empty() ? "" : " " + Cell.FAllocator);
      const std::string Point = Name + ": " + Comparison.FRatioName + " " + T.FRatio + " (" + T.FHtmlInterval + ") " +
                                T.FCellVerdict;
      // The hover text gives the current time before the base, the reverse of the table's columns.
      // Searching with both title tags means extra text at either end fails.
      const std::string Hover = Cell.FBaseSeconds ? ", " + FormatFixed(*Cell.FSeconds, 4) + " s against " +
                                                        FormatFixed(*Cell.FBaseSeconds, 4) + " s (" +
                                                        ClockWord(Comparison.FComparison->FClock) + ")"
                                                  : ", " + T.FPairs + " pairs, smallest callable difference " +
                                                        T.FCallable;
      EXPECT_NE(Html.find("<title>" + Point + Hover + "</title>"), std::string::npos) << "html " << Point + Hover;
      ExpectJsonCell(Comparison.FJson->at(I), Cell, T);
      if (Kind != TComparisonKind::Baseline) continue;
      // CSV: every start of the cell carries the cell's ratio, interval and verdict.
      const std::string Fields = "," + FormatFixed(Cell.FEstimate.FRatio, 4) + "," +
                                 FormatFixed(Cell.FEstimate.FLow, 4) + "," + FormatFixed(Cell.FEstimate.FHigh, 4) +
                                 "," + T.FVerdict + "\r\n";
      // Fields ends in CR LF, so a match can only be the last columns of a row.
      std::size_t Found = 0;
      for (std::size_t At = 0; (At = Csv.find(Fields, At)) != std::string::npos; ++At) ++Found;
      // Five repetitions give at least five rows. Another cell whose figures print alike adds its
      // own rows to the count, so an exact 5 would be too strict.
      EXPECT_GE(Found, 5u) << "csv " << Fields;
    }
  }
  // The record makes the verdicts appear, an unsized direction among them.
  EXPECT_EQ(Seen.size(), 6u);
  // Without an unsized verdict among the cells, the percentage wording built in Expected would go
  // unchecked.
  EXPECT_TRUE(Seen.contains(TVerdict::FasterUnsized) || Seen.contains(TVerdict::SlowerUnsized));
}

}  // namespace
