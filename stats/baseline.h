// A run compared with a saved one: per cell the ratio of median times (this run over
// the baseline), its interval and a verdict, called only beyond the machine's own drift
// between the two runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drift_guard.h"
#include "run_record.h"
#include "run_stats.h"

// The result file's layout version (the JSON export) and the oldest a reader still
// reads: later versions only add to the layout.
inline constexpr int ResultSchemaVersion = 2;
inline constexpr int OldestResultSchemaVersion = 1;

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
  // The rule every cell was judged by; the family is every cell with an interval.
  TVerdictRule FRule;
  // How far the machine moved between the runs, and the threshold that follows.
  TDriftGuard FDrift;
  // Whether a slower cell sets the exit status. Not for figures saved beside the
  // programs this run compared itself with side by side (the baseline's file in the
  // other build's directory): those share the machine's drift with this run, and their
  // comparison decides; the figures are shown.
  bool FSetsExitStatus = true;
};

// One cell of a saved run: the seconds of each of its runs and their samples.
struct TSavedCell {
  std::string FAllocator;
  std::string FMode;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  int64_t FCount = 0;
  std::vector<double> FSeconds;
  std::vector<std::vector<double>> FSamples;
};

struct TSavedRun {
  std::string FFile;
  std::string FCpuName;
  std::string FPlan;
  int FRepeat = 0;
  std::vector<TSavedCell> FCells;
  // None in a file saved before runs measured them.
  std::optional<TReferenceTimes> FReferences;
  // ProcessorShares of its starts.
  std::vector<double> FShares;
};

// Each cell of Record against the saved cell of the same allocator, mode, size and
// count. The interval is Welch's t interval on the log seconds at the family's cell
// confidence, centred on the ratio of the medians: one value per run where a side has
// two runs or more, otherwise that run's samples. Differences under MinEffect, or
// under the threshold the references' drift sets, are not called; without references
// on both sides, or when they moved too much, none is.
TBaselineComparison CompareWithBaseline(const TRunRecord& Record, const TSavedRun& Saved,
                                        double MinEffect = DefaultMinEffect);

// True when a cell got slower beyond the noise.
bool HasRegression(const TBaselineComparison& Comparison);
