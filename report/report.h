// The report table: rows of cells laid out in columns of common width and drawn as
// plain text with "|" borders and "-" rule lines, for a fixed-pitch display.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "report_item.h"
#include "string_list.h"

// Kind 0 or more: data row. -1: caption that does not count for the column widths.
// -2: data row with a rule line below it. -3 or less: caption that counts for the widths.
struct TReportRow {
  std::unique_ptr<TSReportItem> Item;
  int32_t Kind = 0;
};

class TSReport {
public:
  TSReport() = default;
  virtual ~TSReport();
  // Rows hold a handler bound to this report, so the report must stay where it is.
  TSReport(const TSReport&) = delete;
  TSReport& operator=(const TSReport&) = delete;

  // Frees the rows, the last first. The column count is kept on purpose.
  void Clear();
  int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
  int32_t MaxColumns() const { return FMaxColumns; }

  // Appends an empty data row. The reference stays valid while the report holds the row.
  TReportRow& AddRow();
  // Grows the report to Index + 1 rows when it has fewer.
  void EnsureRows(int32_t Index);
  // Row Index, created with any rows before it when missing. A negative Index raises
  // std::out_of_range.
  TReportRow& Row(int32_t Index);
  // Cell Column of row RowIndex; a negative Column instead makes it the row's kind and
  // gives cell 0.
  TReportRecord& RowCell(int32_t RowIndex, int32_t Column);
  // RowCell on a new row at the end.
  TReportRecord& AddRowCell(int32_t Column);
  // The rows' grow handler: raises the column count to Count.
  void RowGrown(TSReportItem& GrownRow, int32_t Count);

  // Lays the columns out from the current texts and appends the whole table to Lines.
  void Render(TLineSink& Lines);

private:
  // Each row has its own allocation so references to it survive the report's growth.
  std::vector<std::unique_ptr<TReportRow>> FRows;
  int32_t FMaxColumns = 0;
};
