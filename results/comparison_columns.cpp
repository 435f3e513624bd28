// The comparison cell's columns and the words of its values.
#include "comparison_columns.h"

#include <cmath>
#include <stdexcept>

#include "drawing_modes.h"
#include "fixed_text.h"

namespace {

using C = TComparisonColumn;
// Masks for FFileKinds: Paired leaves Baseline out, so "pairs" and "set_aside" are not keys of a
// comparison with a saved run; Named leaves Allocators out, so "allocator" is not a key there.
constexpr unsigned Paired = KindBit(TComparisonKind::Allocators) | KindBit(TComparisonKind::Build);
constexpr unsigned Named = KindBit(TComparisonKind::Build) | KindBit(TComparisonKind::Baseline);
// All three headers null, for a column no table shows; the row may still have a key for the file.
constexpr std::array<const char*, KindCount> Nowhere = {nullptr, nullptr, nullptr};

// The same header under every kind. The header arrays are indexed by the numeric value of
// TComparisonKind, so their order has to follow that enum.
constexpr std::array<const char*, KindCount> Everywhere(const char* Header) { return {Header, Header, Header}; }

// NaN and the infinities become TCellNone, since JSON has no way to write them. Both arms are
// spelled as TCellValue because the conditional needs one common type.
TCellValue NumberOrNone(double Value) { return std::isfinite(Value) ? TCellValue(Value) : TCellValue(TCellNone{}); }
// An empty optional is TCellAbsent, not TCellNone: the key is left out of the file instead of
// being written as null.
TCellValue Optional(const std::optional<double>& Value) {
  return Value ? TCellValue(*Value) : TCellValue(TCellAbsent{});
}

const TDrawingMode& ModeOf(const TCellSource& S) { return ModeAt(S.FCell.FMode); }
const TRatioEstimate& Estimate(const TCellSource& S) { return S.FCell.FEstimate; }

// Why the rounds left a cell undecided.
std::string EndedText(TRoundsEnd End) {
  // The run's end explains an undecided cell only when something cut the rounds short; Settled and
  // None add nothing. The switch has no default, so a compiler that warns about unhandled
  // enumerators can point out a new one.
  switch (End) {
    case TRoundsEnd::TimeUp: return " (time up)";
    case TRoundsEnd::Bound: return " (bound reached)";
    case TRoundsEnd::Stopped: return " (stopped)";
    case TRoundsEnd::Settled:
    case TRoundsEnd::None: break;
  }
  return "";
}

// "settled at look 4", or "undecided at look 6 (time up)".
std::string LookText(const TCellSource& S) {
  const TComparisonCell& Cell = S.FCell;
  // Look 0 means no look to name, so the words shrink to "settled" or "undecided (stopped)".
  const std::string Look = Cell.FLook > 0 ? " at look " + std::to_string(Cell.FLook) : "";
  // FEndedBy belongs to the whole run while FSettled belongs to the cell, so the reason is added
  // only to an undecided cell: other cells of the same run may have settled earlier.
  return Cell.FSettled ? "settled" + Look : "undecided" + Look + EndedText(S.FRecord.FEndedBy);
}

// "about 12 more pairs" for an undecided cell; "-" for a settled one and where no
// estimate can tell.
std::string ToSettleText(const TCellSource& S) {
  const TComparisonCell& Cell = S.FCell;
  // A negative count stands for "no estimate". Zero is a real count and goes on to read "about 0
  // more pairs".
  if (Cell.FSettled || Cell.FPairsToSettle < 0) return "-";
  return "about " + std::to_string(Cell.FPairsToSettle) + (Cell.FPairsToSettle == 1 ? " more pair" : " more pairs");
}

// The bare verdict, without sizes or a note on moved code; the file's "verdict" key gets this,
// while the tables print the longer CellVerdictText.
std::string VerdictOf(const TCellSource& S) { return KindVerdictText(S.FComparison.FKind, Estimate(S).FVerdict); }

// Where the kernel starts in one build, when the cell's code only moved.
TCellValue MovedAddress(const TCellSource& S, bool This) {
  // The optional has to be tested before either address is read; an empty one leaves both the
  // "code_moved_from" and "code_moved_to" keys out.
  if (!S.FCell.FMovedCode) return TCellAbsent{};
  // The pair is ordered: first is the address in the other build, second the one in this build.
  // MovedCodeText relies on the same order.
  return CodeAddressText(This ? S.FCell.FMovedCode->second : S.FCell.FMovedCode->first);
}

// Four decimals, so 1.25 reads "1.2500"; a missing time gives an empty field, not a dash.
std::string SecondsText(const std::optional<double>& Seconds) {
  return Seconds ? FormatFixed(*Seconds, 4) : std::string();
}

}  // namespace

// Each row is filled by position in the order of TCellColumnDef's fields, so the three booleans in
// a row are easily swapped: numeric, rounds only, CSV. The getters capture nothing, which lets
// them convert to plain function pointers. The vector is built during static initialization, so
// another file's static initializer must not count on it being filled.
const std::vector<TCellColumnDef> ComparisonColumns = {
    // What is compared.
    {C::Test, nullptr, 0, {nullptr, "Test", "Test"}, Nowhere, false, false, false,
     [](const TCellSource& S) -> TCellValue { return S.FCell.FAllocator + " " + ModeOf(S).FLabel; }, nullptr},
    {C::Allocator, "allocator", Named, Nowhere, {nullptr, "Allocator", "Allocator"}, false, false, false,
     [](const TCellSource& S) -> TCellValue { return S.FCell.FAllocator; }, nullptr},
    {C::ModeSwitch, "mode", AllKinds, Nowhere, Nowhere, false, false, false,
     [](const TCellSource& S) -> TCellValue { return std::string(ModeOf(S).FSwitch); }, nullptr},
    {C::Mode, "label", AllKinds, {"Mode", nullptr, nullptr}, Everywhere("Mode"), false, false, false,
     [](const TCellSource& S) -> TCellValue { return std::string(ModeOf(S).FLabel); }, nullptr},
    {C::Width, "width", AllKinds, Nowhere, Nowhere, true, false, false,
     [](const TCellSource& S) -> TCellValue { return S.FCell.FWidth; }, nullptr},
    {C::Height, "height", AllKinds, Nowhere, Nowhere, true, false, false,
     [](const TCellSource& S) -> TCellValue { return S.FCell.FHeight; }, nullptr},
    {C::Count, "count", AllKinds, Nowhere, Nowhere, true, false, false,
     [](const TCellSource& S) -> TCellValue { return S.FCell.FCount; }, nullptr},
    {C::Size, "size", AllKinds, Everywhere("Size"), Everywhere("Size"), false, false, false,
     [](const TCellSource& S) -> TCellValue { return TestOf(S.FRecord, S.FCell.FTest).Dimensions(); }, nullptr},
    // The figures.
    {C::BaseSeconds, "baseline_seconds", AllKinds, {nullptr, nullptr, "Base sec"}, {nullptr, nullptr, "Baseline sec"},
     true, false, false, [](const TCellSource& S) { return Optional(S.FCell.FBaseSeconds); },
     [](const TCellSource& S) { return SecondsText(S.FCell.FBaseSeconds); }},
    {C::Seconds, "seconds", AllKinds, {nullptr, nullptr, "sec"}, {nullptr, nullptr, "sec"}, true, false, false,
     [](const TCellSource& S) { return Optional(S.FCell.FSeconds); },
     [](const TCellSource& S) { return SecondsText(S.FCell.FSeconds); }},
    {C::Ratio, "ratio", AllKinds, Everywhere("Ratio"), {"FastMM/Default", "This/other", "Ratio"}, true, false, true,
     [](const TCellSource& S) { return NumberOrNone(Estimate(S).FRatio); },
     [](const TCellSource& S) { return FormatFixed(Estimate(S).FRatio, 2); }},
    {C::Low, "low", AllKinds, Nowhere, Nowhere, true, false, true,
     [](const TCellSource& S) { return NumberOrNone(Estimate(S).FLow); }, nullptr},
    {C::High, "high", AllKinds, Nowhere, Nowhere, true, false, true,
     [](const TCellSource& S) { return NumberOrNone(Estimate(S).FHigh); }, nullptr},
    {C::Interval, nullptr, 0, Everywhere("Interval"), Everywhere("Interval"), false, false, false,
     [](const TCellSource& S) -> TCellValue { return FormatInterval(Estimate(S)); }, nullptr},
    {C::Pairs, "pairs", Paired, {"Pairs", "Pairs", nullptr}, {"Pairs", "Pairs", nullptr}, true, false, false,
     [](const TCellSource& S) -> TCellValue { return int64_t{S.FCell.FPairs}; }, nullptr},
    {C::SetAside, "set_aside", Paired, Nowhere, Nowhere, false, false, false,
     [](const TCellSource& S) -> TCellValue { return TSetAsideList(S.FCell.FSetAside); }, nullptr},
    // Over rounds: how the cell went.
    {C::Look, "look", AllKinds, Everywhere("Look"), Everywhere("Look"), false, true, false,
     [](const TCellSource& S) -> TCellValue { return int64_t{S.FCell.FLook}; }, LookText},
    {C::Settled, "settled", AllKinds, Nowhere, Nowhere, false, true, false,
     [](const TCellSource& S) -> TCellValue { return S.FCell.FSettled; }, nullptr},
    {C::ToSettle, "pairs_to_settle", AllKinds, Everywhere("To settle"), Everywhere("To settle"), false, true, false,
     [](const TCellSource& S) {
       // Only the sign is tested here, whereas ToSettleText also looks at FSettled: a settled cell
       // with a count of 0 or more keeps the number as its value but prints "-".
       return S.FCell.FPairsToSettle >= 0 ? TCellValue(int64_t{S.FCell.FPairsToSettle}) : TCellValue(TCellNone{});
     },
     ToSettleText},
    // The verdict; time off the processor that differs between the sides is told beside it.
    {C::Verdict, "verdict", AllKinds, Everywhere("Verdict"), Everywhere("Verdict"), false, false, true,
     [](const TCellSource& S) -> TCellValue { return VerdictOf(S); },
     [](const TCellSource& S) {
       // The text puts notes after the verdict in a fixed order: sizes, then moved code, then the
       // wall clock ratio, as in "faster (wall clock 1.05)".
       const std::string Verdict = CellVerdictText(S.FComparison.FKind, S.FCell);
       return S.FCell.FWallRatio ? Verdict + " (wall clock " + FormatFixed(*S.FCell.FWallRatio, 2) + ")" : Verdict;
     }},
    {C::WallRatio, "wall_ratio", AllKinds, Nowhere, Nowhere, true, false, false,
     [](const TCellSource& S) { return Optional(S.FCell.FWallRatio); }, nullptr},
    // A called cell whose kernel is the same code in both builds: where it started in
    // the other build and where in this one.
    {C::MovedFrom, "code_moved_from", KindBit(TComparisonKind::Build), Nowhere, Nowhere, false, false, false,
     [](const TCellSource& S) { return MovedAddress(S, false); }, nullptr},
    {C::MovedTo, "code_moved_to", KindBit(TComparisonKind::Build), Nowhere, Nowhere, false, false, false,
     [](const TCellSource& S) { return MovedAddress(S, true); }, nullptr},
    {C::Callable, "smallest_callable", AllKinds, Everywhere("Callable"), Everywhere("Callable"), true, false, false,
     [](const TCellSource& S) { return NumberOrNone(Estimate(S).FSmallestCallable); },
     [](const TCellSource& S) { return SmallestCallableText(Estimate(S)); }},
};

// A linear search by FId, so rows may be reordered without breaking lookups. The reference points
// into the global table and stays good as long as the table is not changed.
const TCellColumnDef& ColumnDef(TComparisonColumn Id) {
  for (const TCellColumnDef& Column : ComparisonColumns)
    if (Column.FId == Id) return Column;
  // Reached when an enumerator was added to TComparisonColumn without a row in the table.
  throw std::logic_error("a comparison column without its row");
}

namespace {

// Shared by the file test and both header lookups, so a rounds-only column such as Look disappears
// from all of them together when the comparison was not sequential.
bool Applies(const TCellColumnDef& Column, const TComparison& Comparison) {
  return !Column.FRoundsOnly || Comparison.FSequential;
}

}  // namespace

bool InFile(const TCellColumnDef& Column, const TComparison& Comparison) {
  // All three conditions must hold: "pairs" fails the mask for Baseline, and "look" fails Applies
  // outside rounds. True says only that the column belongs to the comparison; a single cell's
  // value can still be TCellAbsent.
  return Column.FKey != nullptr && (Column.FFileKinds & KindBit(Comparison.FKind)) != 0 && Applies(Column, Comparison);
}

const char* PlainHeader(const TCellColumnDef& Column, const TComparison& Comparison) {
  // Null has two sources, a column that does not apply and a null header for this kind; callers
  // need not tell them apart. Seconds, for example, has a plain header only for the third kind.
  return Applies(Column, Comparison) ? Column.FPlain[static_cast<std::size_t>(Comparison.FKind)] : nullptr;
}

const char* MarkdownHeader(const TCellColumnDef& Column, const TComparison& Comparison) {
  return Applies(Column, Comparison) ? Column.FMarkdown[static_cast<std::size_t>(Comparison.FKind)] : nullptr;
}

// Does not check the kind or the rounds; that is what InFile and the header functions answer.
TCellValue ColumnValue(const TCellColumnDef& Column, const TCellSource& Source) { return Column.FValue(Source); }

std::string ColumnText(const TCellColumnDef& Column, const TCellSource& Source) {
  // A row's own wording wins over the typed value, which is how Ratio prints 2 decimals instead of
  // the 4 used below.
  if (Column.FText != nullptr) return Column.FText(Source);
  // Kept in a local because get_if returns pointers into it.
  const TCellValue Value = Column.FValue(Source);
  if (const auto* Text = std::get_if<std::string>(&Value)) return *Text;
  if (const auto* Whole = std::get_if<int64_t>(&Value)) return std::to_string(*Whole);
  if (const auto* Number = std::get_if<double>(&Value)) return FormatFixed(*Number, 4);
  if (const auto* Flag = std::get_if<bool>(&Value)) return *Flag ? "yes" : "no";
  // TCellAbsent, TCellNone and a set-aside list all end here as empty text.
  return "";
}

// A bool is refused, not read as 0 or 1, and Number is left untouched when the result is false.
bool ValueNumber(const TCellValue& Value, double& Number) {
  if (const auto* Real = std::get_if<double>(&Value)) Number = *Real;
  else if (const auto* Whole = std::get_if<int64_t>(&Value)) Number = static_cast<double>(*Whole);
  else return false;
  return true;
}

std::string VerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster: return "FastMM faster";
    case TVerdict::Slower: return "FastMM slower";
    case TVerdict::Same: return "same";
    case TVerdict::SlightlyFaster: return "FastMM slightly faster";
    case TVerdict::SlightlySlower: return "FastMM slightly slower";
    // The " (size open)" ending matters beyond display: CellVerdictText cuts the text at " (" to
    // put the sizes there instead.
    case TVerdict::FasterUnsized: return "FastMM faster (size open)";
    case TVerdict::SlowerUnsized: return "FastMM slower (size open)";
    case TVerdict::NoClearDifference: break;
  }
  return "no clear difference";
}

std::string BaselineVerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster: return "faster";
    case TVerdict::Slower: return "slower";
    case TVerdict::Same: return "same";
    case TVerdict::SlightlyFaster: return "slightly faster";
    case TVerdict::SlightlySlower: return "slightly slower";
    case TVerdict::FasterUnsized: return "faster (size open)";
    case TVerdict::SlowerUnsized: return "slower (size open)";
    case TVerdict::NoClearDifference: break;
  }
  return "no clear difference";
}

std::string KindVerdictText(TComparisonKind Kind, TVerdict Verdict) {
  // Build and Baseline share the wording that names no allocator, since their sides are not FastMM
  // against Default.
  return Kind == TComparisonKind::Allocators ? VerdictText(Verdict) : BaselineVerdictText(Verdict);
}

std::string MovedCodeText(const TComparisonCell& Cell) {
  // The empty string is the signal CellVerdictText tests to leave the note out.
  return Cell.FMovedCode ? MovedCodeText(Cell.FMovedCode->first, Cell.FMovedCode->second) : "";
}

std::string MovedCodeText(uint64_t From, uint64_t To) {
  // Equal addresses get their own sentence, as "it moved, from X to X" would contradict itself.
  if (From == To) return "the same code in both builds, at " + CodeAddressText(To) + " in both";
  return "the same code in both builds: it moved, from " + CodeAddressText(From) + " to " + CodeAddressText(To);
}

std::string SizeRangeText(double Least, double Most) {
  // As many decimals as it takes for the least not to read as no difference at all.
  int Decimals = 1;
  while (Decimals < 3 && Least > 0.0 && std::round(Least * 100.0 * std::pow(10.0, Decimals)) == 0.0) ++Decimals;
  // Least and Most are fractions: 0.012 and 0.053 give "1.2-5.3%". A Least of 0.0004 would round
  // to "0.0" at one decimal, so the loop goes to two and it reads "0.04"; it stops at three. A
  // Most of 12 passes the bound and ends as ">1000%".
  return FormatFixed(100.0 * Least, Decimals) + "-" + BoundedFixed(100.0 * Most, Decimals) + "%";
}

std::string CellVerdictText(TComparisonKind Kind, const TComparisonCell& Cell) {
  const TRatioEstimate& Estimate = Cell.FEstimate;
  std::string Verdict = KindVerdictText(Kind, Estimate.FVerdict);
  // An unsized direction says the sizes its interval allows.
  if (Estimate.FVerdict == TVerdict::FasterUnsized || Estimate.FVerdict == TVerdict::SlowerUnsized) {
    // A ratio below 1 is faster, so the end of the interval nearest 1 gives the least difference:
    // FHigh when faster, FLow when slower. An interval of 0.947 to 0.988 becomes 1.2-5.3%.
    const bool Faster = Estimate.FVerdict == TVerdict::FasterUnsized;
    // "FastMM faster (size open)" is cut to "FastMM faster" before " by " and the range are added.
    Verdict = Verdict.substr(0, Verdict.find(" (")) + " by " +
              (Faster ? SizeRangeText(1.0 - Estimate.FHigh, 1.0 - Estimate.FLow)
                      : SizeRangeText(Estimate.FLow - 1.0, Estimate.FHigh - 1.0));
  }
  const std::string Moved = MovedCodeText(Cell);
  return Moved.empty() ? Verdict : Verdict + " (" + Moved + ")";
}

std::string BoundedFixed(double Value, int Decimals) {
  constexpr double LargestShown = 1000.0;
  // Exactly 1000 still prints with its decimals; 1000.5 becomes ">1000". NaN fails this comparison
  // and would also read ">1000", so callers that can meet it must test first.
  if (Value <= LargestShown) return FormatFixed(Value, Decimals);
  std::string Text(1, '>');
  Text += FormatFixed(LargestShown, 0);
  return Text;
}

std::string FormatInterval(const TRatioEstimate& Estimate) {
  // Only NaN means no interval. An infinite upper end goes through BoundedFixed and reads ">1000".
  if (std::isnan(Estimate.FLow) || std::isnan(Estimate.FHigh)) return "-";
  return FormatFixed(Estimate.FLow, 2) + " - " + BoundedFixed(Estimate.FHigh, 2);
}

std::string SmallestCallableText(const TRatioEstimate& Estimate) {
  // Stricter than FormatInterval: infinity gives "-" too, matching the TCellNone that the column's
  // value holds for it.
  if (!std::isfinite(Estimate.FSmallestCallable)) return "-";
  return BoundedFixed(Estimate.FSmallestCallable * 100.0, 1) + "%";
}
