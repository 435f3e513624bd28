// Comparing a run with a saved one cell by cell.
#include "baseline.h"

#include <algorithm>
#include <cmath>

#include "drawing_modes.h"

namespace {

struct TLogSide {
  std::vector<double> FLogs;
};

// One value per run when there are two runs or more, otherwise the one run's samples.
TLogSide Observations(const std::vector<double>& RunSeconds, const std::vector<std::vector<double>>& Samples) {
  TLogSide Side;
  if (RunSeconds.size() >= 2) {
    for (const double Seconds : RunSeconds)
      if (Seconds > 0) Side.FLogs.push_back(std::log(Seconds));
    return Side;
  }
  for (const std::vector<double>& Run : Samples)
    for (const double Sample : Run)
      if (Sample > 0) Side.FLogs.push_back(std::log(Sample));
  if (Side.FLogs.empty() && RunSeconds.size() == 1 && RunSeconds[0] > 0) Side.FLogs.push_back(std::log(RunSeconds[0]));
  return Side;
}

// The ratio of the medians, this run over the baseline; the interval follows once the
// family's size is known.
TRatioEstimate MedianRatio(const std::vector<double>& BaseRuns, const std::vector<double>& Runs) {
  TRatioEstimate Result;
  const double BaseMedian = Median(BaseRuns);
  Result.FRatio = BaseMedian > 0 ? Median(Runs) / BaseMedian : std::nan("");
  return Result;
}

}  // namespace

TBaselineComparison CompareWithBaseline(const TRunRecord& Record, const TSavedRun& Saved, double MinEffect) {
  TBaselineComparison Comparison;
  Comparison.FRule.FMinEffect = MinEffect;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> Logs;
  Comparison.FFile = Saved.FFile;
  if (const std::size_t Slash = Saved.FFile.rfind('/'); Slash != std::string::npos && !Record.FAgainstDir.empty())
    Comparison.FSetsExitStatus = Saved.FFile.substr(0, Slash + 1) != Record.FAgainstDir;
  if (Saved.FCpuName != Record.FCpuName)
    Comparison.FWarnings.push_back("The baseline ran on another processor: " + Saved.FCpuName);
  if (Saved.FPlan != Record.FPlan)
    Comparison.FWarnings.push_back("The baseline ran the " + Saved.FPlan + " plan, this run the " + Record.FPlan + " plan");
  std::vector<bool> Used(Saved.FCells.size(), false);
  std::vector<std::string> Unmatched;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    for (const int Mode : Plan.FModes) {
      const TDrawingMode& DrawingMode = ModeAt(Mode);
      std::vector<double> Seconds;
      std::vector<std::vector<double>> Samples;
      for (const TStartRecord& Start : Record.FStarts) {
        if (Start.FTest != static_cast<int>(Test) || Start.FMode != Mode || !Start.FSeconds) continue;
        Seconds.push_back(PreciseSeconds(*Start.FSeconds, Start.FSamples));
        Samples.push_back(Start.FSamples);
      }
      if (Seconds.empty()) continue;
      const TSavedCell* Match = nullptr;
      for (std::size_t I = 0; I < Saved.FCells.size(); ++I) {
        const TSavedCell& Cell = Saved.FCells[I];
        if (Cell.FAllocator == Plan.FAllocator && Cell.FMode == DrawingMode.FSwitch && Cell.FWidth == Plan.FWidth &&
            Cell.FHeight == Plan.FHeight && Cell.FCount == Plan.FCount) {
          Match = &Cell;
          Used[I] = true;
        }
      }
      if (Match == nullptr || Match->FSeconds.empty()) {
        Unmatched.push_back(Plan.FAllocator + " " + DrawingMode.FLabel + " " + Plan.Dimensions());
        continue;
      }
      TBaselineCell Cell;
      Cell.FTest = static_cast<int>(Test);
      Cell.FMode = Mode;
      Cell.FBaseSeconds = Median(Match->FSeconds);
      Cell.FSeconds = Median(Seconds);
      Cell.FEstimate = MedianRatio(Match->FSeconds, Seconds);
      Comparison.FCells.push_back(Cell);
      Logs.emplace_back(Observations(Match->FSeconds, Match->FSamples).FLogs, Observations(Seconds, Samples).FLogs);
    }
  }
  // The family: every cell that can be called at all.
  Comparison.FRule.FCells = 0;
  for (const auto& [Base, New] : Logs) Comparison.FRule.FCells += Base.size() >= 2 && New.size() >= 2 ? 1 : 0;
  for (std::size_t I = 0; I < Logs.size(); ++I)
    SetWelchInterval(Comparison.FCells[I].FEstimate, Logs[I].first, Logs[I].second, Comparison.FRule);
  Comparison.FDrift = JudgeDrift({&Record.FReferences, ProcessorShares(Record.FStarts)},
                                 {Saved.FReferences ? &*Saved.FReferences : nullptr, Saved.FShares}, MinEffect);
  for (TBaselineCell& Cell : Comparison.FCells) ApplyDriftGuard(Cell.FEstimate, Comparison.FDrift, MinEffect);
  if (!Unmatched.empty()) {
    std::string Line = "Not in the baseline:";
    for (std::size_t I = 0; I < Unmatched.size(); ++I) Line += (I == 0 ? " " : ", ") + Unmatched[I];
    Comparison.FWarnings.push_back(Line);
  }
  std::size_t Unused = 0;
  for (const bool Taken : Used) Unused += Taken ? 0 : 1;
  if (Unused > 0)
    Comparison.FWarnings.push_back(std::to_string(Unused) + " cell(s) of the baseline have no counterpart in this run");
  return Comparison;
}

bool HasRegression(const TBaselineComparison& Comparison) {
  for (const TBaselineCell& Cell : Comparison.FCells)
    if (Cell.FEstimate.FVerdict == TVerdict::Slower) return true;
  return false;
}
