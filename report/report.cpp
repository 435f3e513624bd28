// Row bookkeeping, column layout and drawing of the report table.
#include "report.h"

#include <stdexcept>
#include <string>

namespace {

constexpr int32_t KindCaption = -1;
constexpr int32_t KindHeader = -2;

bool DrawnAsData(int32_t Kind) { return Kind >= 0 || Kind == KindHeader; }

} // namespace

TSReport::~TSReport() { Clear(); }

void TSReport::Clear() {
  while (!FRows.empty()) FRows.pop_back();
}

TReportRow& TSReport::AddRow() {
  auto Entry = std::make_unique<TReportRow>();
  Entry->Item = std::make_unique<TSReportItem>();
  Entry->Item->FOnGrow = [this](TSReportItem& GrownRow, int32_t Count) { RowGrown(GrownRow, Count); };
  Entry->Kind = 0;
  FRows.push_back(std::move(Entry));
  return *FRows.back();
}

void TSReport::EnsureRows(int32_t Index) {
  while (RowCount() <= Index) AddRow();
}

TReportRow& TSReport::Row(int32_t Index) {
  EnsureRows(Index);
  if (Index < 0) throw std::out_of_range("TSReport::Row: index " + std::to_string(Index) + " out of range");
  return *FRows[static_cast<std::size_t>(Index)];
}

TReportRecord& TSReport::RowCell(int32_t RowIndex, int32_t Column) {
  TReportRow& Entry = Row(RowIndex);
  if (Column >= 0) return Entry.Item->Cell(Column);
  Entry.Kind = Column;
  return Entry.Item->Cell(0);
}

TReportRecord& TSReport::AddRowCell(int32_t Column) { return RowCell(RowCount(), Column); }

void TSReport::RowGrown(TSReportItem& /*GrownRow*/, int32_t Count) {
  if (Count > FMaxColumns) FMaxColumns = Count;
}

void TSReport::Render(TLineSink& Lines) {
  // Looking a cell up grows short rows, so after this every row has Columns cells.
  const int32_t Columns = FMaxColumns;
  for (int32_t Column = 0; Column < Columns; ++Column) {
    int32_t MaxLen = 0;
    for (const std::unique_ptr<TReportRow>& Entry : FRows) {
      if (Entry->Kind == KindCaption) continue;
      const int32_t Len = static_cast<int32_t>(Entry->Item->Cell(Column).Text.size());
      if (Len > MaxLen) MaxLen = Len;
    }
    for (const std::unique_ptr<TReportRow>& Entry : FRows) Entry->Item->Cell(Column).Width = MaxLen;
  }

  // A caption gets a rule above only when the row before had none above itself, so
  // runs of captions alternate rather than stacking a rule between every pair.
  bool PrevRuleBefore = false;
  for (std::size_t Index = 0; Index < FRows.size(); ++Index) {
    TReportRow& Entry = *FRows[Index];
    bool RuleBefore = Index == 0;
    if (DrawnAsData(Entry.Kind)) {
      Entry.Item->RenderRow(Lines, false, RuleBefore, Entry.Kind == KindHeader);
    } else {
      if (!PrevRuleBefore) RuleBefore = true;
      Entry.Item->RenderRow(Lines, true, RuleBefore, true);
    }
    PrevRuleBefore = RuleBefore;
  }
}
