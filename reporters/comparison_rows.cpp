// The comparison rows every view draws.
#include "comparison_rows.h"

#include "drawing_modes.h"
#include "report_text.h"

TCellValue TComparisonRow::Value(TComparisonColumn Column) const {
  if (Column == TComparisonColumn::Interval) return Text(Column);
  return ColumnValue(ColumnDef(Column), Source());
}

std::string TComparisonRow::Text(TComparisonColumn Column) const {
  // The interval's ends take the decimals that tell their side of 1 and of the
  // smallest difference that matters, which the column table cannot know.
  if (Column == TComparisonColumn::Interval) return IntervalText(FCell->FEstimate, FComparison->FRule.FMinEffect);
  return ColumnText(ColumnDef(Column), Source());
}

std::vector<TComparisonRow> ComparisonRows(const TRunRecord& Record, const TComparison& Comparison) {
  std::vector<TComparisonRow> Rows;
  for (const TComparisonCell& Cell : Comparison.FCells) {
    // A cell outside the plan (a summary built by hand) has nothing to name it by.
    if (Cell.FTest < 0 || static_cast<std::size_t>(Cell.FTest) >= Record.FTests.size() || Cell.FMode < 0 ||
        static_cast<std::size_t>(Cell.FMode) >= DrawingModes.size())
      continue;
    TComparisonRow Row;
    Row.FRecord = &Record;
    Row.FComparison = &Comparison;
    Row.FCell = &Cell;
    Row.FVerdict = CellVerdictText(Comparison.FKind, Cell);
    Row.FName = CellName(Record, Cell.FTest, Cell.FMode);
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

std::string SettledText(const TComparisonRow& Row) {
  const TComparisonCell& Cell = *Row.FCell;
  const bool Allocators = Row.FComparison->FKind == TComparisonKind::Allocators;
  std::string Verdict = Row.Text(TComparisonColumn::Verdict);
  if (!Allocators && Cell.FEstimate.FVerdict != TVerdict::Same)
    Verdict = (Row.FComparison->FKind == TComparisonKind::Build ? "this build " : "this run ") + Verdict;
  return (Allocators || Cell.FAllocator.empty() ? "" : Cell.FAllocator + " ") + Row.FName + ": " + Verdict + ", " +
         Row.Text(TComparisonColumn::Ratio) + " (" + IntervalText(Cell.FEstimate, Row.FComparison->FRule.FMinEffect, "-") +
         "), settled at round " + std::to_string(Cell.FLook);
}

namespace {

// A column's header; a column of seconds names the clock they were read on, as the
// result table beside it reads another.
TColumnHead Head(const TCellColumnDef& Column, const char* Header, const TComparison& Comparison) {
  std::string Text = Header;
  if (Column.FId == TComparisonColumn::Seconds || Column.FId == TComparisonColumn::BaseSeconds)
    Text += " (" + ClockWord(Comparison.FClock) + ")";
  return {Column.FId, Text, Column.FNumeric};
}

}  // namespace

std::vector<TColumnHead> PlainColumns(const TComparison& Comparison) {
  std::vector<TColumnHead> Columns;
  for (const TCellColumnDef& Column : ComparisonColumns)
    if (const char* Header = PlainHeader(Column, Comparison)) Columns.push_back(Head(Column, Header, Comparison));
  return Columns;
}

std::vector<TColumnHead> MarkdownColumns(const TComparison& Comparison) {
  std::vector<TColumnHead> Columns;
  for (const TCellColumnDef& Column : ComparisonColumns)
    if (const char* Header = MarkdownHeader(Column, Comparison)) Columns.push_back(Head(Column, Header, Comparison));
  return Columns;
}
