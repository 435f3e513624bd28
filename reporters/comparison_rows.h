// The rows of a comparison as every view draws them, built once: per cell the texts
// the tables print and the figures JSON, CSV and the charts take, and per comparison
// the columns each text view shows. A comparison judged over rounds adds how each cell
// went: the look it was settled at, or what an undecided cell would still need. A view
// supplies only its syntax.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_summary.h"

enum class TComparisonColumn {
  Test, Allocator, Mode, Size, BaseSeconds, Seconds, Ratio, Interval, Pairs, Verdict, Callable,
  // A comparison over rounds: "settled at look 4", and "about 12 more pairs" for a
  // cell left undecided.
  Look, ToSettle
};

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
  // runs' seconds where the comparison has them; over rounds also the look, whether the
  // cell was settled and the pairs still needed. Null for a figure that is not a number.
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

// Every cell of Comparison, in its order. An undecided cell of a comparison over rounds
// says why the rounds ended (the record's FEndedBy).
std::vector<TComparisonRow> ComparisonRows(const TRunRecord& Record, const TComparison& Comparison);

// The columns of the plain table and of Markdown for a comparison: by its kind, and
// the look and the pairs still needed when it was judged over rounds.
std::vector<TColumnHead> PlainColumns(const TComparison& Comparison);
std::vector<TColumnHead> MarkdownColumns(const TComparison& Comparison);

// A verdict in the words of a kind of comparison: "FastMM faster" or "faster".
std::string KindVerdictText(TComparisonKind Kind, TVerdict Verdict);
