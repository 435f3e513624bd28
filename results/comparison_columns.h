// The columns of a comparison cell, declared once: per column its key in the result
// file, its headers in the plain table and in Markdown, whether it holds a number, the
// comparison kinds it belongs to, whether only over rounds, and one typed getter from
// the cell. The result file's codec, the plain table, Markdown, CSV and HTML all iterate
// this table, so a new statistic of a comparison is the statistic and one row here.
//
// It lives beside the codec because it names the file's keys; it reads the statistics
// (stats/) and is read by the views (reporters/), so the includes stay one-way. The
// cell's few words (the verdicts, the interval, the look) are the file's own values,
// and so are worded here; a comparison's prose stays with the views.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "comparison.h"
#include "run_record.h"

// What a column holds for one cell. Absent: the column does not apply to this cell
// and the file leaves its key out; None: no figure (null in the file, a dash or an
// empty field in the views).
struct TCellAbsent {
  bool operator==(const TCellAbsent&) const = default;
};
struct TCellNone {
  bool operator==(const TCellNone&) const = default;
};
// Pairs set aside: each repetition with its ratio.
using TSetAsideList = std::vector<std::pair<int, double>>;
using TCellValue = std::variant<TCellAbsent, TCellNone, bool, int64_t, double, std::string, TSetAsideList>;

// Every column by its place in ComparisonColumns.
enum class TComparisonColumn {
  Test, Allocator, ModeSwitch, Mode, Width, Height, Count, Size, BaseSeconds, Seconds, Ratio, Low, High, Interval,
  Pairs, SetAside, Look, Settled, ToSettle, Verdict, WallRatio, MovedFrom, MovedTo, Callable
};

// What a getter reads: the run's record (for names and sizes), the comparison and its cell.
struct TCellSource {
  const TRunRecord& FRecord;
  const TComparison& FComparison;
  const TComparisonCell& FCell;
};

// A kind's bit in a column's kind masks.
constexpr unsigned KindBit(TComparisonKind Kind) { return 1u << static_cast<unsigned>(Kind); }
inline constexpr unsigned AllKinds =
    KindBit(TComparisonKind::Allocators) | KindBit(TComparisonKind::Build) | KindBit(TComparisonKind::Baseline);
inline constexpr std::size_t KindCount = 3;

struct TCellColumnDef {
  TComparisonColumn FId;
  // The key in the result file; null: the column is drawn only.
  const char* FKey;
  // The kinds whose cells have it in the file.
  unsigned FFileKinds;
  // The headers in the plain table and in Markdown, by kind; null: not shown there.
  std::array<const char*, KindCount> FPlain;
  std::array<const char*, KindCount> FMarkdown;
  // A number: aligned right in Markdown.
  bool FNumeric;
  // Only for a comparison judged over rounds.
  bool FRoundsOnly;
  // In CSV's columns of the comparison with a saved run, as "baseline_" and the key.
  bool FCsv;
  // The typed value, and the text the tables print (null: the value's own text).
  TCellValue (*FValue)(const TCellSource&);
  std::string (*FText)(const TCellSource&);
};

// The table, in the order the views show the columns.
extern const std::vector<TCellColumnDef> ComparisonColumns;
// The row of Id.
const TCellColumnDef& ColumnDef(TComparisonColumn Id);

// Whether Column belongs to Comparison's cells in the file; and its header in a view
// (null where the view does not show it, or only over rounds and Comparison was not).
bool InFile(const TCellColumnDef& Column, const TComparison& Comparison);
const char* PlainHeader(const TCellColumnDef& Column, const TComparison& Comparison);
const char* MarkdownHeader(const TCellColumnDef& Column, const TComparison& Comparison);

// The value of Column for a cell, and its text as the tables print it.
TCellValue ColumnValue(const TCellColumnDef& Column, const TCellSource& Source);
std::string ColumnText(const TCellColumnDef& Column, const TCellSource& Source);
// A value as a number: doubles and whole numbers; none for anything else.
bool ValueNumber(const TCellValue& Value, double& Number);

// "FastMM faster", "FastMM slower", "same" or "no clear difference".
std::string VerdictText(TVerdict Verdict);
// Against a saved run or another build: "faster", "slower", "same" or "no clear difference".
std::string BaselineVerdictText(TVerdict Verdict);
// A verdict in the words of a kind of comparison.
std::string KindVerdictText(TComparisonKind Kind, TVerdict Verdict);
// A called cell between builds whose kernel is the same code in both: "the same code in
// both builds: it moved, from 0x166c0 to 0x166f0"; empty for every other cell.
std::string MovedCodeText(const TComparisonCell& Cell);
std::string MovedCodeText(uint64_t From, uint64_t To);
// A range of differences as percents, "1.2-5.3%", with the decimals it takes to show
// that the least is not 0.
std::string SizeRangeText(double Least, double Most);
// A verdict with the sizes an unsized direction allows ("FastMM slower by 1.2-5.3%")
// and what the cell's code tells about it, as every view words the cell.
std::string CellVerdictText(TComparisonKind Kind, const TComparisonCell& Cell);
// An interval as the tables print it, "0.93 - 0.97", or "-" when there is none.
std::string FormatInterval(const TRatioEstimate& Estimate);
// Value with Decimals decimals up to 1000, beyond it only ">1000": an interval's end or a
// percentage that large says no more than "more than".
std::string BoundedFixed(double Value, int Decimals);
// The smallest difference a cell could have called, "4.1%", or "-" without interval.
std::string SmallestCallableText(const TRatioEstimate& Estimate);
