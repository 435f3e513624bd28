// Cells of a report row and the text of one drawn row.
#include "report_item.h"

#include <stdexcept>

TSReportItem::~TSReportItem() { Clear(); }

void TSReportItem::EnsureCells(int32_t Index) {
  if (Index < CellCount()) return;
  while (CellCount() <= Index) FCells.push_back(std::make_unique<TReportRecord>());
  if (FOnGrow) FOnGrow(*this, CellCount());
}

TReportRecord& TSReportItem::Cell(int32_t Index) {
  EnsureCells(Index);
  if (Index < 0) throw std::out_of_range("TSReportItem::Cell: index " + std::to_string(Index) + " out of range");
  return *FCells[static_cast<std::size_t>(Index)];
}

void TSReportItem::Clear() {
  while (!FCells.empty()) FCells.pop_back();
}

std::string TSReportItem::RepeatChar(int32_t Count, char Ch) {
  if (Count <= 0) return std::string();
  return std::string(static_cast<std::size_t>(Count), Ch);
}

std::string TSReportItem::DataLine() const {
  std::string Line;
  for (const std::unique_ptr<TReportRecord>& Record : FCells) {
    Line += "| ";
    Line += Record->Text;
    Line += RepeatChar(Record->Width - static_cast<int32_t>(Record->Text.size()), ' ');
    Line += ' ';
  }
  Line += '|';
  return Line;
}

std::string TSReportItem::CaptionLine() {
  // Room is measured before cell 0 is looked up: a row without cells gains its cell
  // there, and that new cell must not widen the caption it carries.
  int32_t Room = 1;
  for (const std::unique_ptr<TReportRecord>& Record : FCells) Room += Record->Width + 2;
  const std::string& Text = Cell(0).Text;
  std::string Line = "| ";
  Line += Text;
  Line += RepeatChar(Room - static_cast<int32_t>(Text.size()), ' ');
  Line += " |";
  return Line;
}

void TSReportItem::RenderRow(TLineSink& Lines, bool Caption, bool RuleBefore, bool RuleAfter) {
  const std::string Line = Caption ? CaptionLine() : DataLine();
  std::string Rule = "|";
  Rule += RepeatChar(static_cast<int32_t>(Line.size()) - 2, '-');
  Rule += '|';
  if (RuleBefore) Lines.Add(Rule);
  Lines.Add(Line);
  if (RuleAfter) Lines.Add(Rule);
}
