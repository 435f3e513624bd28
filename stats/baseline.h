// A run compared with a saved one: per cell the ratio of median times (this run over
// the baseline), its interval and a verdict, called only beyond the machine's own drift
// between the two runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comparison.h"
#include "drift_guard.h"
#include "run_record.h"
#include "run_stats.h"

// One cell of a saved run: the seconds of each of its runs and their samples.
struct TSavedCell {
  std::string FAllocator;
  std::string FMode;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  int64_t FCount = 0;
  std::vector<double> FSeconds;
  std::vector<std::vector<double>> FSamples;
  // The same runs by the children's processor time: one value and one list per run,
  // or none at all in a file saved before children printed it.
  std::vector<double> FCpuSeconds;
  std::vector<std::vector<double>> FCpuSamples;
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
// count, on Clock where both runs' figures and references have it, else on the wall
// clock (the comparison says it fell back). The interval is Welch's t interval on the log seconds at the family's cell
// confidence, centred on the ratio of the medians: one value per run where a side has
// two runs or more, otherwise that run's samples. Differences under MinEffect, or
// under the threshold the references' drift sets, are not called; without references
// on both sides none is.
// The comparison's kind is Baseline and its source the saved file.
TComparison CompareWithBaseline(const TRunRecord& Record, const TSavedRun& Saved,
                                double MinEffect = DefaultMinEffect, TClock Clock = TClock::Wall);
