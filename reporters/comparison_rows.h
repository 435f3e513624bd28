// The rows of a comparison as every view draws them, built once: per cell the texts
// the tables print and the figures JSON, CSV and the charts take, and per kind of
// comparison the columns each text view shows. A view supplies only its syntax.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_summary.h"

enum class TComparisonColumn { Test, Allocator, Mode, Size, BaseSeconds, Seconds, Ratio, Interval, Pairs, Verdict, Callable };

struct TComparisonRow {
  const TComparisonCell* FCell = nullptr;
  // What is compared, by name: "Draw alpha 256x256", or with the allocator in front.
  std::string FName;
  // The cell's verdict in the comparison's words.
  std::string FVerdict;
  // The column's text as the tables print it.
  std::string Text(TComparisonColumn Column) const;
  // What is compared and the figures, by their keys in the result file: allocator
  // (where it applies), mode, label, width, height, count, size, the ratio, its
  // interval, the smallest callable difference, the verdict, and the pairs or the two
  // runs' seconds where the comparison has them. Null for a figure that is not a number.
  nlohmann::json FFigures;
  // The texts by column.
  std::vector<std::string> FTexts;
};

// One column of a text view: its header and whether it holds numbers (aligned right).
struct TColumnHead {
  TComparisonColumn FColumn;
  std::string FHeader;
  bool FNumeric = false;
};

// Every cell of Comparison, in its order.
std::vector<TComparisonRow> ComparisonRows(const TRunRecord& Record, const TComparison& Comparison);

// The columns of the plain table and of Markdown for a kind of comparison.
std::vector<TColumnHead> PlainColumns(TComparisonKind Kind);
std::vector<TColumnHead> MarkdownColumns(TComparisonKind Kind);

// A verdict in the words of a kind of comparison: "FastMM faster" or "faster".
std::string KindVerdictText(TComparisonKind Kind, TVerdict Verdict);
