// The answer line: the summary's counts, reasons and next step worded.
#include "answer_text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "comparison_columns.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"

namespace {

// "3 cells" or "1 cell".
std::string CellCount(int Count) { return std::to_string(Count) + (Count == 1 ? " cell" : " cells"); }

// "2 cells" or "1 cell" and its verb.
std::string CellsNeed(int Count, const std::string& Plural, const std::string& Singular) {
  return CellCount(Count) + " " + (Count == 1 ? Singular : Plural);
}

std::string MinutesText(int Count) { return std::to_string(Count) + (Count == 1 ? " minute" : " minutes"); }

// How long something takes, as a person says it: seconds under a minute, minutes
// above: "under 1 s", "about 40 s", "about 3 minutes".
std::string DurationText(double Seconds) {
  if (Seconds < 1.0) return "under 1 s";
  if (Seconds < 59.5) return "about " + FormatFixed(Seconds, 0) + " s";
  return "about " + MinutesText(std::max(1, static_cast<int>(std::lround(Seconds / 60.0))));
}

// The cells' names joined by ", ", in first-seen order without repeats; a cell whose
// code only moved between the builds says so after its name.
std::string CellNames(const TRunRecord& Record, const std::vector<TCellRef>& Cells, const TAnswer* Answer = nullptr) {
  std::string Text;
  std::set<std::string> Seen;
  for (const TCellRef& Cell : Cells) {
    std::string Name =
        CellName(Record, Cell.FTest, Cell.FMode) + (Cell.FAllocator.empty() ? "" : " " + Cell.FAllocator);
    if (!Seen.insert(Name).second) continue;
    if (Answer != nullptr)
      for (const auto& [Moved, Where] : Answer->FMovedCode)
        if (Moved == Cell) Name += ": " + MovedCodeText(Where.first, Where.second);
    if (!Text.empty()) Text += ", ";
    Text += Name;
  }
  return Text;
}

std::string SizeName(const TPictureSize& Size) {
  return std::to_string(Size.FWidth) + "x" + std::to_string(Size.FHeight);
}

// The console runner's cell filter of the step: its modes' switches, then its sizes.
std::string FilterPattern(const TNextStep& Step) {
  std::string Pattern;
  const auto Add = [&Pattern](const std::string& Name) { Pattern += (Pattern.empty() ? "" : ",") + Name; };
  for (const int Mode : Step.FFilterModes) Add(ModeAt(Mode).FSwitch);
  for (const TPictureSize& Size : Step.FFilterSizes) Add(SizeName(Size));
  return Pattern;
}

// The same cells as the window names them: "Draw alpha, Fill MMX at 256x256".
std::string FilterCells(const TNextStep& Step) {
  std::string Modes, Sizes;
  for (const int Mode : Step.FFilterModes) Modes += (Modes.empty() ? "" : ", ") + std::string(ModeAt(Mode).FLabel);
  for (const TPictureSize& Size : Step.FFilterSizes) Sizes += (Sizes.empty() ? "" : ", ") + SizeName(Size);
  return Modes + " at " + Sizes;
}

// "; next: about 15 more pairs, about 40 s more than this run (--max-time 360), or run
// when the machine is idle", with the cells no next run settles counted after it. The
// time is what the pairs themselves take; the limit fits a new run, which starts from
// nothing, giving them.
std::string NextStepText(const TNextStep& Step, TAudience Audience) {
  const bool Console = Audience == TAudience::ConsoleRunner;
  const std::string Idle = Console ? "run when the machine is idle" : "start the comparison again when the machine is idle";
  std::string Rest;
  if (Step.FNoPairs > 0) Rest += "; " + CellsNeed(Step.FNoPairs, "have", "has") + " no pairs to judge";
  if (Step.FBeyondCap > 0)
    Rest += "; " + CellsNeed(Step.FBeyondCap, "cannot", "cannot") + " settle within the " +
            std::to_string(Step.FPairCap) + " pairs a run may take";
  if (Step.FBeyondHour > 0) Rest += "; " + CellsNeed(Step.FBeyondHour, "need", "needs") + " more than an hour";
  if (!Step.FFilterModes.empty()) {
    if (Console)
      Rest += "; --filter \"" + FilterPattern(Step) + "\" settles the others in " +
              DurationText(Step.FFilterSeconds) + " (--max-time " + std::to_string(Step.FFilterMaxTime) + ")";
    else
      Rest += "; " + FilterCells(Step) + " alone would settle the others in " + DurationText(Step.FFilterSeconds) +
              " (a time limit of " + std::to_string(Step.FFilterMaxTime) + " s)";
  }
  if (Step.FMorePairs <= 0) return "; next: " + Idle + Rest;
  const std::string Pairs = std::to_string(Step.FMorePairs) + (Step.FMorePairs == 1 ? " more pair" : " more pairs");
  if (Console)
    return "; next: about " + Pairs + ", " + DurationText(Step.FPairSeconds) + " more than this run (--max-time " +
           std::to_string(Step.FMaxTime) + "), or " + Idle + Rest;
  return "; next: about " + Pairs + " would settle them, " + DurationText(Step.FPairSeconds) +
         " more than this comparison (a time limit of " + std::to_string(Step.FMaxTime) + " s), or " + Idle + Rest;
}

// "3%", the difference that matters.
std::string MattersText(double MinEffect) {
  const double Least = 100.0 * MinEffect;
  return FormatFixed(Least, std::fabs(Least - std::round(Least)) < 1e-9 ? 0 : 1) + "%";
}

// "slightly slower in 2 cells, by 1.2-2.9%, under the 3% that matters"
std::string Under(const TValueRange& By, double MinEffect) {
  return ", by " + DifferenceRangeText(By, MinEffect) + ", under the " + MattersText(MinEffect) + " that matters";
}

// "slower in 2 cells, by 1.2-5.3%, whether 3% or more is open"
std::string Across(const TValueRange& By, double MinEffect) {
  return ", by " + DifferenceRangeText(By, MinEffect) + ", whether " + MattersText(MinEffect) + " or more is open";
}

}  // namespace

std::string BusyText(const TBusyMachine& Busy) {
  return "other programs took " + FormatFixed(100.0 * Busy.Share(), 0) + "% of processor " + std::to_string(Busy.FCpu);
}

std::string AnswerText(const TRunRecord& Record, const TAnswer& Answer, TAudience Audience) {
  const bool Paired = Answer.FKind != TComparisonKind::Baseline;
  const bool OnProcessor = Answer.FClock == TClock::Processor;
  const std::string Next = Answer.FNext ? NextStepText(*Answer.FNext, Audience) : "";
  // On processor time, which leaves other programs' time out, a busy machine is named
  // only beside the cells still undecided.
  const std::string BusyNote =
      OnProcessor && Answer.FBusy ? " (the machine was busy: " + BusyText(*Answer.FBusy) + ")" : "";
  switch (Answer.FCannotTell) {
    case TCannotTell::No: break;
    case TCannotTell::DriftUnjudged:
      return std::string("Cannot tell: the machine's drift since the saved run cannot be judged (a side holds no "
                         "reference workloads of this version); compare builds side by side") +
             (Audience == TAudience::ConsoleRunner ? std::string(": ") + SideBySideWays : "");
    case TCannotTell::BusyOnWallClock:
      return "Cannot tell: the machine was busy (" + (Answer.FBusy ? BusyText(*Answer.FBusy) : "") + ")" + Next;
    case TCannotTell::TooFewPairs:
      return std::string("Cannot tell: no cell has ") + (Paired ? "pairs" : "runs") + " enough to judge" + BusyNote +
             Next;
    case TCannotTell::Scatter:
      return "Cannot tell: the pairs scatter by " + FormatFixed(100.0 * Answer.FScatter, Answer.FScatter < 0.01 ? 1 : 0) +
             "%" + (OnProcessor ? " on processor time" : "") + BusyNote + Next;
  }
  // Cells of one build against another are named where they differ: those are what a
  // maintainer goes to look at.
  const bool Name = Answer.FKind != TComparisonKind::Allocators;
  std::vector<std::string> Parts;
  const auto Add = [&](const std::string& Lead, int Count, const std::vector<TCellRef>& Cells) {
    if (Count == 0) return;
    std::string Part = Lead + (Parts.empty() ? CellCount(Count) : std::to_string(Count));
    if (Name && !Cells.empty()) Part += " (" + CellNames(Record, Cells, &Answer) + ")";
    Parts.push_back(Part);
  };
  Add("faster in ", Answer.FFaster, Answer.FFasterCells);
  Add("slower in ", Answer.FSlower, Answer.FSlowerCells);
  Add("slightly faster in ", Answer.FSlightlyFaster, Answer.FSlightlyFasterCells);
  if (Answer.FSlightlyFaster > 0) Parts.back() += Under(Answer.FSlightlyFasterBy, Answer.FMinEffect);
  Add("slightly slower in ", Answer.FSlightlySlower, Answer.FSlightlySlowerCells);
  if (Answer.FSlightlySlower > 0) Parts.back() += Under(Answer.FSlightlySlowerBy, Answer.FMinEffect);
  Add("faster in ", Answer.FFasterUnsized, Answer.FFasterUnsizedCells);
  if (Answer.FFasterUnsized > 0) Parts.back() += Across(Answer.FFasterUnsizedBy, Answer.FMinEffect);
  Add("slower in ", Answer.FSlowerUnsized, Answer.FSlowerUnsizedCells);
  if (Answer.FSlowerUnsized > 0) Parts.back() += Across(Answer.FSlowerUnsizedBy, Answer.FMinEffect);
  Add("the same in ", Answer.FSame, {});
  std::string Text = Answer.FKind == TComparisonKind::Allocators ? "FastMM is "
                     : Answer.FKind == TComparisonKind::Build    ? "This build is "
                                                                 : "This run is ";
  for (std::size_t I = 0; I < Parts.size(); ++I) Text += (I > 0 ? ", " : "") + Parts[I];
  if (Answer.FUndecided > 0) Text += ", " + std::to_string(Answer.FUndecided) + " undecided" + BusyNote;
  return Text + Next;
}

std::string AnswerText(const TRunRecord& Record, const TRunSummary& Summary, TAudience Audience) {
  return Summary.FAnswer ? AnswerText(Record, *Summary.FAnswer, Audience) : "";
}
