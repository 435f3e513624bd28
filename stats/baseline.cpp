// Comparing a run with a saved one cell by cell.
#include "baseline.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "cell_filter.h"
#include "drawing_modes.h"
#include "start_index.h"

namespace {

// Pairs each cell of a run with the saved cell of the same key and judges the ratio of their
// medians. The clock is chosen first, as it decides which figures are read. One pass over the
// record then collects ratios and log observations, and the intervals wait until that pass has
// shown how many cells form the family. The drift guard comes last, over estimates that already
// have their intervals.
struct TLogSide {
  std::vector<double> FLogs;
};

// One value per run when there are two runs or more, otherwise the one run's samples.
TLogSide Observations(const std::vector<double>& RunSeconds, const std::vector<std::vector<double>>& Samples) {
  TLogSide Side;
  // Times of zero or less have no logarithm and are dropped, so two runs can yield fewer than two
  // observations; FamilySize then leaves the cell out.
  if (RunSeconds.size() >= 2) {
    for (const double Seconds : RunSeconds)
      if (Seconds > 0) Side.FLogs.push_back(std::log(Seconds));
    return Side;
  }
  for (const std::vector<double>& Run : Samples)
    for (const double Sample : Run)
      if (Sample > 0) Side.FLogs.push_back(std::log(Sample));
  // A lone run without usable samples still gives its own time, but a single observation is too
  // few for the cell to count in the family.
  if (Side.FLogs.empty() && RunSeconds.size() == 1 && RunSeconds[0] > 0) Side.FLogs.push_back(std::log(RunSeconds[0]));
  return Side;
}

// The ratio of the medians, this run over the baseline; the interval follows once the
// family's size is known.
TRatioEstimate MedianRatio(const std::vector<double>& BaseRuns, const std::vector<double>& Runs) {
  TRatioEstimate Result;
  const double BaseMedian = Median(BaseRuns);
  // A baseline median of zero cannot be divided by, so the ratio becomes NaN.
  Result.FRatio = BaseMedian > 0 ? Median(Runs) / BaseMedian : std::nan("");
  return Result;
}


// The cell a saved cell is by what names it in any plan.
TPlanCell KeyOf(const TSavedCell& Cell) {
  // The fields must stand in the same order as in the key CompareWithBaseline builds for its
  // lookup, or no cell would match.
  return {Cell.FAllocator, Cell.FMode, Cell.FWidth, Cell.FHeight, Cell.FCount};
}

// Whether both runs hold processor times of every figure and reference.
bool BothTimedByProcessor(const TRunRecord& Record, const TSavedRun& Saved) {
  if (UsableClock(TClock::Processor, {&Record.FStarts}) != TClock::Processor) return false;
  // One saved cell with fewer processor times than wall times, say 0 against 5, is enough to put
  // the whole comparison on the wall clock.
  for (const TSavedCell& Cell : Saved.FCells)
    if (Cell.FCpuSeconds.size() != Cell.FSeconds.size()) return false;
  if (!Saved.FReferences) return true;
  // On each side a reference must have both clocks or neither; one missing altogether does not
  // rule out processor time.
  for (const TReferenceKind Kind : ReferenceKinds)
    if (Saved.FReferences->Of(Kind, TClock::Processor).empty() != Saved.FReferences->Of(Kind).empty() ||
        Record.FReferences.Of(Kind, TClock::Processor).empty() != Record.FReferences.Of(Kind).empty())
      return false;
  return true;
}

}  // namespace

TComparison CompareWithBaseline(const TRunRecord& Record, const TSavedRun& Saved, double MinEffect, TClock Clock) {
  TComparison Comparison;
  Comparison.FKind = TComparisonKind::Baseline;
  Comparison.FRule.FMinEffect = MinEffect;
  ChooseClock(Comparison, Clock, BothTimedByProcessor(Record, Saved));
  const bool Processor = Comparison.FClock == TClock::Processor;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> Logs;
  Comparison.FSource = Saved.FFile;
  // The directory is compared as text with its slash kept: "old/run.json" gives "old/", and an
  // FAgainstDir of "old/" then keeps this comparison from setting the exit status.
  if (const std::size_t Slash = Saved.FFile.rfind('/'); Slash != std::string::npos && !Record.FAgainstDir.empty())
    Comparison.FSetsExitStatus = Saved.FFile.substr(0, Slash + 1) != Record.FAgainstDir;
  if (Saved.FCpuName != Record.FCpuName)
    Comparison.FWarnings.push_back({.FKind = TBaselineWarningKind::OtherProcessor, .FSaved = Saved.FCpuName});
  if (Saved.FPlan != Record.FPlan)
    Comparison.FWarnings.push_back(
        {.FKind = TBaselineWarningKind::OtherPlan, .FSaved = Saved.FPlan, .FThis = Record.FPlan});
  // Where the file holds a cell twice, the last counts.
  std::map<TPlanCell, std::vector<std::size_t>> SavedCells;
  // Indexes go in by file order, which is what makes the last one of a key the cell that counts.
  for (std::size_t I = 0; I < Saved.FCells.size(); ++I) SavedCells[KeyOf(Saved.FCells[I])].push_back(I);
  std::vector<bool> Used(Saved.FCells.size(), false);
  std::vector<TCellRef> Unmatched;
  const TStartIndex Starts(Record.FStarts);
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    for (const int Mode : Plan.FModes) {
      const TDrawingMode& DrawingMode = ModeAt(Mode);
      std::vector<double> Seconds;
      std::vector<std::vector<double>> Samples;
      for (const TStartRecord* Start : Starts.Of(static_cast<int>(Test), Mode)) {
        const std::optional<double> Value = ClockSeconds(*Start, Comparison.FClock);
        // A start without a time on the chosen clock is left out of both lists, so they stay
        // parallel.
        if (!Value) continue;
        Seconds.push_back(*Value);
        Samples.push_back(Processor ? Start->FCpuSamples : Start->FSamples);
      }
      // A cell with no times in this run gets no warning of its own; its saved counterpart stays
      // unmarked and is counted as unused below.
      if (Seconds.empty()) continue;
      const TSavedCell* Match = nullptr;
      const auto Found = SavedCells.find(TPlanCell{Plan.FAllocator, DrawingMode.FSwitch, Plan.FWidth, Plan.FHeight, Plan.FCount});
      if (Found != SavedCells.end()) {
        // Duplicates are all marked: with saved cells 3 and 7 under one key, 7 is compared and 3
        // is not reported as unused.
        for (const std::size_t I : Found->second) Used[I] = true;
        Match = &Saved.FCells[Found->second.back()];
      }
      if (Match == nullptr || Match->FSeconds.empty()) {
        Unmatched.push_back({static_cast<int>(Test), Mode, Plan.FAllocator});
        continue;
      }
      TComparisonCell Cell;
      Cell.FTest = static_cast<int>(Test);
      Cell.FMode = Mode;
      Cell.FAllocator = Plan.FAllocator;
      Cell.FWidth = Plan.FWidth;
      Cell.FHeight = Plan.FHeight;
      Cell.FCount = Plan.FCount;
      const std::vector<double>& BaseSeconds = Processor ? Match->FCpuSeconds : Match->FSeconds;
      Cell.FBaseSeconds = Median(BaseSeconds);
      Cell.FSeconds = Median(Seconds);
      Cell.FEstimate = MedianRatio(BaseSeconds, Seconds);
      Comparison.FCells.push_back(Cell);
      // Added in step with FCells, since the interval loop below pairs the two by index.
      Logs.emplace_back(Observations(BaseSeconds, Processor ? Match->FCpuSamples : Match->FSamples).FLogs,
                        Observations(Seconds, Samples).FLogs);
    }
  }
  Comparison.FRule.FCells = FamilySize(Logs);
  for (std::size_t I = 0; I < Logs.size(); ++I)
    SetWelchInterval(Comparison.FCells[I].FEstimate, Logs[I].first, Logs[I].second, Comparison.FRule);
  // A saved run without references passes a null pointer here.
  Comparison.FDrift = JudgeDrift({&Record.FReferences, ProcessorShares(Record.FStarts)},
                                 {Saved.FReferences ? &*Saved.FReferences : nullptr, Saved.FShares}, MinEffect,
                                 Comparison.FClock);
  for (TComparisonCell& Cell : Comparison.FCells) ApplyDriftGuard(Cell.FEstimate, Comparison.FDrift, MinEffect);
  if (!Unmatched.empty())
    Comparison.FWarnings.push_back({.FKind = TBaselineWarningKind::NotInBaseline, .FCells = std::move(Unmatched)});
  std::size_t Unused = 0;
  for (const bool Taken : Used) Unused += Taken ? 0 : 1;
  if (Unused > 0)
    Comparison.FWarnings.push_back(
        {.FKind = TBaselineWarningKind::UnusedSavedCells, .FCount = static_cast<int>(Unused)});
  return Comparison;
}
