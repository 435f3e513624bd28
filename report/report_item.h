// One row of a text report: its cells and the drawing of the row as a data line or a
// caption line, with optional "-" rule lines around it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "string_list.h"

// One cell. Width is the width of the cell's column, written when the table is laid out.
struct TReportRecord {
  std::string Text;
  int32_t Width = 0;
};

class TSReportItem {
public:
  // Told the new cell count each time the row gains cells; how the owning report keeps
  // its column count up to date.
  using TGrowHandler = std::function<void(TSReportItem& Row, int32_t NewCount)>;

  TSReportItem() = default;
  virtual ~TSReportItem();
  TSReportItem(const TSReportItem&) = delete;
  TSReportItem& operator=(const TSReportItem&) = delete;

  int32_t CellCount() const { return static_cast<int32_t>(FCells.size()); }

  // Grows the row to Index + 1 cells when it is shorter; notifies FOnGrow once if it grew.
  void EnsureCells(int32_t Index);

  // Cell Index, created with any cells before it when missing. The reference stays valid
  // until the row is cleared or destroyed. A negative Index raises std::out_of_range.
  TReportRecord& Cell(int32_t Index);

  // Frees the cells, the last first. Deliberately silent: a report's column count is
  // never lowered.
  void Clear();

  // Appends the row's line to Lines, with a rule line before and/or after it.
  void RenderRow(TLineSink& Lines, bool Caption, bool RuleBefore, bool RuleAfter);

  // Count copies of Ch; empty for a Count of 0 or less.
  static std::string RepeatChar(int32_t Count, char Ch);

  TGrowHandler FOnGrow;

private:
  std::string DataLine() const;
  std::string CaptionLine();

  // Each cell has its own allocation so references to it survive the row's growth.
  std::vector<std::unique_ptr<TReportRecord>> FCells;
};
