// A run compared with a saved one: per cell the ratio of median times (this run over
// the baseline), its 95% interval and a verdict.
#pragma once

#include <string>
#include <vector>

#include "run_record.h"
#include "run_stats.h"

struct TBaselineCell {
  // The cell in this run's record.
  int FTest = 0;
  int FMode = 0;
  // Median seconds in the baseline and in this run.
  double FBaseSeconds = 0.0;
  double FSeconds = 0.0;
  // This run over the baseline: the ratio of medians, the interval and the verdict
  // (Faster: this run is faster).
  TRatioEstimate FEstimate;
};

struct TBaselineComparison {
  // The baseline file as the user named it.
  std::string FFile;
  std::vector<TBaselineCell> FCells;
  // What differs between the two runs (processor, plan, …), one line each.
  std::vector<std::string> FWarnings;
};

// "faster", "slower" or "no clear difference".
std::string BaselineVerdictText(TVerdict Verdict);
