// The rows of a comparison as every view draws them: per cell what is compared, by
// name, and its verdict, with each column's value and text taken from the one column
// table (results/comparison_columns.h); per comparison the columns each text view
// shows. A view supplies only its syntax.
#pragma once

#include <string>
#include <vector>

#include "comparison_columns.h"
#include "run_summary.h"

struct TComparisonRow {
  const TRunRecord* FRecord = nullptr;
  const TComparison* FComparison = nullptr;
  const TComparisonCell* FCell = nullptr;
  // What is compared, by name: "Draw alpha 256x256", or with the allocator in front.
  std::string FName;
  // The cell's verdict in the comparison's words.
  std::string FVerdict;

  TCellSource Source() const { return {*FRecord, *FComparison, *FCell}; }
  // The column's typed value, and its text as the tables print it.
  TCellValue Value(TComparisonColumn Column) const;
  std::string Text(TComparisonColumn Column) const;
};

// A settled cell as the progress of a comparison in rounds tells it, the round it
// settled in: "Draw alpha 800x600: FastMM faster, 0.91 (0.90-0.92), settled at round 4";
// between builds "Default Draw alpha 800x600: this build slower, …".
std::string SettledText(const TComparisonRow& Row);

// One column of a text view: its header and whether it holds numbers (aligned right).
struct TColumnHead {
  TComparisonColumn FColumn;
  std::string FHeader;
  bool FNumeric = false;
};

// Every cell of Comparison, in its order. The rows point into Record and Comparison.
std::vector<TComparisonRow> ComparisonRows(const TRunRecord& Record, const TComparison& Comparison);

// The columns of the plain table and of Markdown for a comparison: by its kind, and
// the look and the pairs still needed when it was judged over rounds.
std::vector<TColumnHead> PlainColumns(const TComparison& Comparison);
std::vector<TColumnHead> MarkdownColumns(const TComparison& Comparison);
