// A record as the saved side of a comparison across time.
#include "saved_run.h"

#include "drawing_modes.h"
#include "drift_guard.h"
#include "run_stats.h"

TSavedRun SavedRunOf(const TRunRecord& Record, const std::string& File) {
  TSavedRun Saved;
  Saved.FFile = File;
  Saved.FCpuName = Record.FCpuName;
  Saved.FPlan = Record.FPlan;
  Saved.FRepeat = Record.FRepeat;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    for (const int Mode : Plan.FModes) {
      TSavedCell Cell;
      Cell.FAllocator = Plan.FAllocator;
      Cell.FMode = ModeAt(Mode).FSwitch;
      Cell.FWidth = Plan.FWidth;
      Cell.FHeight = Plan.FHeight;
      Cell.FCount = Plan.FCount;
      for (const TStartRecord& Start : Record.FStarts) {
        if (Start.FTest != static_cast<int>(Test) || Start.FMode != Mode || !Start.FSeconds) continue;
        // A time of 0 (a child's four decimals of a very short run) gives no ratio.
        const double Seconds = PreciseSeconds(*Start.FSeconds, Start.FSamples);
        if (!(Seconds > 0.0)) continue;
        Cell.FSeconds.push_back(Seconds);
        Cell.FSamples.push_back(Start.FSamples);
        if (!Start.FCpuSamples.empty()) {
          Cell.FCpuSeconds.push_back(Median(Start.FCpuSamples));
          Cell.FCpuSamples.push_back(Start.FCpuSamples);
        }
      }
      // Processor times of some runs only pair with nothing.
      if (Cell.FCpuSeconds.size() != Cell.FSeconds.size()) {
        Cell.FCpuSeconds.clear();
        Cell.FCpuSamples.clear();
      }
      Saved.FCells.push_back(std::move(Cell));
    }
  }
  if (Record.FReferences.FVersion != 0) Saved.FReferences = Record.FReferences;
  Saved.FShares = ProcessorShares(Record.FStarts);
  return Saved;
}
