// The comparison rows every view draws.
#include "comparison_rows.h"

#include "drawing_modes.h"

TCellValue TComparisonRow::Value(TComparisonColumn Column) const { return ColumnValue(ColumnDef(Column), Source()); }

std::string TComparisonRow::Text(TComparisonColumn Column) const { return ColumnText(ColumnDef(Column), Source()); }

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

std::vector<TColumnHead> PlainColumns(const TComparison& Comparison) {
  std::vector<TColumnHead> Columns;
  for (const TCellColumnDef& Column : ComparisonColumns)
    if (const char* Header = PlainHeader(Column, Comparison)) Columns.push_back({Column.FId, Header, Column.FNumeric});
  return Columns;
}

std::vector<TColumnHead> MarkdownColumns(const TComparison& Comparison) {
  std::vector<TColumnHead> Columns;
  for (const TCellColumnDef& Column : ComparisonColumns)
    if (const char* Header = MarkdownHeader(Column, Comparison)) Columns.push_back({Column.FId, Header, Column.FNumeric});
  return Columns;
}
