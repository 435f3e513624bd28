// The comparison rows every view draws.
#include "comparison_rows.h"

#include <algorithm>
#include <cmath>

#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"

namespace {

using nlohmann::json;

json NumberOrNull(double Value) { return std::isfinite(Value) ? json(Value) : json(nullptr); }

json Figures(const TRunRecord& Record, const TComparison& Comparison, const TComparisonCell& Cell,
             const std::string& Verdict) {
  const TComparisonKind Kind = Comparison.FKind;
  const TDrawingMode& Mode = ModeAt(Cell.FMode);
  const TRatioEstimate& E = Cell.FEstimate;
  json Result = {{"mode", Mode.FSwitch},
                 {"label", Mode.FLabel},
                 {"width", Cell.FWidth},
                 {"height", Cell.FHeight},
                 {"count", Cell.FCount},
                 {"size", TestOf(Record, Cell.FTest).Dimensions()},
                 {"ratio", NumberOrNull(E.FRatio)},
                 {"low", NumberOrNull(E.FLow)},
                 {"high", NumberOrNull(E.FHigh)},
                 {"smallest_callable", NumberOrNull(E.FSmallestCallable)},
                 {"verdict", Verdict}};
  if (Kind != TComparisonKind::Allocators) Result["allocator"] = Cell.FAllocator;
  if (Kind != TComparisonKind::Baseline) {
    Result["pairs"] = Cell.FPairs;
    json SetAside = json::array();
    for (const auto& [Repetition, Ratio] : Cell.FSetAside) SetAside.push_back({{"repetition", Repetition}, {"ratio", Ratio}});
    Result["set_aside"] = std::move(SetAside);
  }
  if (Cell.FWallRatio) Result["wall_ratio"] = *Cell.FWallRatio;
  if (Cell.FBaseSeconds) Result["baseline_seconds"] = *Cell.FBaseSeconds;
  if (Cell.FSeconds) Result["seconds"] = *Cell.FSeconds;
  if (Comparison.FSequential) {
    Result["look"] = Cell.FLook;
    Result["settled"] = Cell.FSettled;
    Result["pairs_to_settle"] = Cell.FPairsToSettle >= 0 ? json(Cell.FPairsToSettle) : json(nullptr);
  }
  return Result;
}

constexpr std::size_t ColumnCount = static_cast<std::size_t>(TComparisonColumn::ToSettle) + 1;

// Why the rounds left a cell undecided.
std::string EndedText(TRoundsEnd End) {
  switch (End) {
    case TRoundsEnd::TimeUp: return " (time up)";
    case TRoundsEnd::Bound: return " (bound reached)";
    case TRoundsEnd::Settled:
    case TRoundsEnd::None: break;
  }
  return "";
}

// "settled at look 4", or "undecided at look 6 (time up)".
std::string LookText(const TComparisonCell& Cell, TRoundsEnd End) {
  const std::string Look = Cell.FLook > 0 ? " at look " + std::to_string(Cell.FLook) : "";
  return Cell.FSettled ? "settled" + Look : "undecided" + Look + EndedText(End);
}

// "about 12 more pairs" for an undecided cell; "-" for a settled one and where no
// estimate can tell.
std::string ToSettleText(const TComparisonCell& Cell) {
  if (Cell.FSettled || Cell.FPairsToSettle < 0) return "-";
  return "about " + std::to_string(Cell.FPairsToSettle) + (Cell.FPairsToSettle == 1 ? " more pair" : " more pairs");
}

std::vector<std::string> Texts(const TRunRecord& Record, const TComparisonCell& Cell, const std::string& Verdict) {
  const TRatioEstimate& E = Cell.FEstimate;
  const std::string Label = ModeAt(Cell.FMode).FLabel;
  std::vector<std::string> Result(ColumnCount);
  const auto Set = [&](TComparisonColumn Column, std::string Text) {
    Result[static_cast<std::size_t>(Column)] = std::move(Text);
  };
  Set(TComparisonColumn::Test, Cell.FAllocator + " " + Label);
  Set(TComparisonColumn::Allocator, Cell.FAllocator);
  Set(TComparisonColumn::Mode, Label);
  Set(TComparisonColumn::Size, TestOf(Record, Cell.FTest).Dimensions());
  if (Cell.FBaseSeconds) Set(TComparisonColumn::BaseSeconds, FormatFixed(*Cell.FBaseSeconds, 4));
  if (Cell.FSeconds) Set(TComparisonColumn::Seconds, FormatFixed(*Cell.FSeconds, 4));
  Set(TComparisonColumn::Ratio, FormatFixed(E.FRatio, 2));
  Set(TComparisonColumn::Interval, FormatInterval(E));
  Set(TComparisonColumn::Pairs, std::to_string(Cell.FPairs));
  // Time off the processor that differs between the sides is told beside the verdict.
  Set(TComparisonColumn::Verdict,
      Cell.FWallRatio ? Verdict + " (wall clock " + FormatFixed(*Cell.FWallRatio, 2) + ")" : Verdict);
  Set(TComparisonColumn::Callable, SmallestCallableText(E));
  Set(TComparisonColumn::Look, LookText(Cell, Record.FEndedBy));
  Set(TComparisonColumn::ToSettle, ToSettleText(Cell));
  return Result;
}

}  // namespace

std::string TComparisonRow::Text(TComparisonColumn Column) const { return FTexts[static_cast<std::size_t>(Column)]; }

std::string KindVerdictText(TComparisonKind Kind, TVerdict Verdict) {
  return Kind == TComparisonKind::Allocators ? VerdictText(Verdict) : BaselineVerdictText(Verdict);
}

std::vector<TComparisonRow> ComparisonRows(const TRunRecord& Record, const TComparison& Comparison) {
  std::vector<TComparisonRow> Rows;
  for (const TComparisonCell& Cell : Comparison.FCells) {
    // A cell outside the plan (a summary built by hand) has nothing to name it by.
    if (Cell.FTest < 0 || static_cast<std::size_t>(Cell.FTest) >= Record.FTests.size() || Cell.FMode < 0 ||
        static_cast<std::size_t>(Cell.FMode) >= DrawingModes.size())
      continue;
    TComparisonRow Row;
    Row.FCell = &Cell;
    Row.FVerdict = KindVerdictText(Comparison.FKind, Cell.FEstimate.FVerdict);
    Row.FName = CellName(Record, Cell.FTest, Cell.FMode);
    Row.FTexts = Texts(Record, Cell, Row.FVerdict);
    Row.FFigures = Figures(Record, Comparison, Cell, Row.FVerdict);
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

namespace {

// Over rounds, the look and the pairs still needed follow the pairs.
std::vector<TColumnHead> WithRounds(std::vector<TColumnHead> Columns, const TComparison& Comparison) {
  if (!Comparison.FSequential) return Columns;
  const auto Pairs = std::find_if(Columns.begin(), Columns.end(),
                                  [](const TColumnHead& Head) { return Head.FColumn == TComparisonColumn::Pairs; });
  Columns.insert(Pairs == Columns.end() ? Columns.end() : Pairs + 1,
                 {{TComparisonColumn::Look, "Look"}, {TComparisonColumn::ToSettle, "To settle"}});
  return Columns;
}

}  // namespace

std::vector<TColumnHead> PlainColumns(const TComparison& Comparison) {
  using C = TComparisonColumn;
  switch (Comparison.FKind) {
    case TComparisonKind::Allocators:
      return WithRounds({{C::Mode, "Mode"}, {C::Size, "Size"}, {C::Ratio, "Ratio"}, {C::Interval, "Interval"},
                         {C::Pairs, "Pairs"}, {C::Verdict, "Verdict"}, {C::Callable, "Callable"}},
                        Comparison);
    case TComparisonKind::Build:
      return WithRounds({{C::Test, "Test"}, {C::Size, "Size"}, {C::Ratio, "Ratio"}, {C::Interval, "Interval"},
                         {C::Pairs, "Pairs"}, {C::Verdict, "Verdict"}, {C::Callable, "Callable"}},
                        Comparison);
    case TComparisonKind::Baseline: break;
  }
  return WithRounds({{C::Test, "Test"}, {C::Size, "Size"}, {C::BaseSeconds, "Base sec"}, {C::Seconds, "sec"},
                     {C::Ratio, "Ratio"}, {C::Interval, "Interval"}, {C::Verdict, "Verdict"}, {C::Callable, "Callable"}},
                    Comparison);
}

std::vector<TColumnHead> MarkdownColumns(const TComparison& Comparison) {
  using C = TComparisonColumn;
  switch (Comparison.FKind) {
    case TComparisonKind::Allocators:
      return WithRounds({{C::Mode, "Mode"}, {C::Size, "Size"}, {C::Ratio, "FastMM/Default", true},
                         {C::Interval, "Interval"}, {C::Pairs, "Pairs", true}, {C::Verdict, "Verdict"},
                         {C::Callable, "Callable", true}},
                        Comparison);
    case TComparisonKind::Build:
      return WithRounds({{C::Allocator, "Allocator"}, {C::Mode, "Mode"}, {C::Size, "Size"},
                         {C::Ratio, "This/other", true}, {C::Interval, "Interval"}, {C::Pairs, "Pairs", true},
                         {C::Verdict, "Verdict"}, {C::Callable, "Callable", true}},
                        Comparison);
    case TComparisonKind::Baseline: break;
  }
  return WithRounds({{C::Allocator, "Allocator"}, {C::Mode, "Mode"}, {C::Size, "Size"},
                     {C::BaseSeconds, "Baseline sec", true}, {C::Seconds, "sec", true}, {C::Ratio, "Ratio", true},
                     {C::Interval, "Interval"}, {C::Verdict, "Verdict"}, {C::Callable, "Callable", true}},
                    Comparison);
}
