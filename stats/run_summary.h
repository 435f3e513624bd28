// The run's summary, computed once from its record by Summarize: per cell the figures
// the table shows and the values behind them, their spread and disagreement mark, the
// total, the allocator comparison, the baseline comparison when asked for, and what
// the run noticed about its figures. Every view reads its figures from here; none
// computes a statistic of its own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baseline.h"
#include "run_record.h"
#include "run_stats.h"

// A smallest and a largest value.
struct TSpread {
  double FLow = 0.0;
  double FHigh = 0.0;
};

// One test's figures for one mode.
struct TCellSummary {
  int FTest = 0;
  int FMode = 0;
  // Not started: the instruction set the processor lacks.
  std::string FNeeds;
  // A figure to show. The texts: the child's own for a single run; for repeated runs
  // the median seconds and the bps and fillrate that follow from it, as the children
  // compute theirs.
  bool FHave = false;
  std::string FSeconds, FBps, FFillrate;
  // The seconds for the statistics and the fill rate (Mpix/s) that follows.
  double FMedianSeconds = 0.0;
  double FFillrateValue = 0.0;
  // Runs with a readable result, and their samples.
  int FRuns = 0;
  int FSampleCount = 0;
  // Repeated runs whose spread is above DisagreeingSpread.
  bool FDisagree = false;
  // Fill rates of the runs (two or more) and of every sample of every run (two or more).
  std::optional<TSpread> FRunFillrates;
  std::optional<TSpread> FSampleFillrates;
};

// FastMM against Default in one cell.
struct TAllocatorComparison {
  TCellPair FCell;
  std::string FSize;
  // Pairs the estimate comes from, and the repetitions of the pairs set aside as
  // caught by a step in the machine's speed, with their FastMM/Default ratios.
  int FPairs = 0;
  std::vector<std::pair<int, double>> FSetAside;
  TRatioEstimate FEstimate;
};

// This build against another in one cell (one allocator, mode and size): this build's
// seconds over the other's, from the pairs of neighbouring starts.
struct TBuildCell {
  int FTest = 0;
  int FMode = 0;
  int FPairs = 0;
  std::vector<std::pair<int, double>> FSetAside;
  TRatioEstimate FEstimate;
};

struct TBuildComparison {
  // The other build's directory.
  std::string FDir;
  TVerdictRule FRule;
  std::vector<TBuildCell> FCells;
};

// True when a cell of this build is slower than the other build's beyond the noise.
bool HasRegression(const TBuildComparison& Comparison);

struct TRunSummary {
  // Test by test, each test's modes in plan order; only the cells the run reached.
  std::vector<TCellSummary> FCells;
  // The run went through the whole plan.
  bool FComplete = true;
  // The sum of the seconds column: the children's seconds for a single run, the
  // cells' medians for repeated ones.
  double FTotalTime = 0.0;
  bool FAnyDisagree = false;
  // Every cell both allocators ran (the tables show it for repeated runs only), all
  // judged under one rule: the family is every cell with an interval.
  std::vector<TAllocatorComparison> FAllocators;
  TVerdictRule FAllocatorRule;
  std::optional<TBaselineComparison> FBaseline;
  // The saved run FBaseline was compared with, as it was read: a saved result carries
  // it, so that its redraw compares again.
  std::optional<TSavedRun> FBaselineRun;
  // With another build run alongside.
  std::optional<TBuildComparison> FAgainst;
  // The run's error lines (RunErrorLines).
  std::vector<std::string> FErrors;
  // Unlike processors, other programs on the pinned processor, a processor whose
  // speed moved.
  std::vector<std::string> FWarnings;
  // Cells whose Default and FastMM pictures differ.
  std::vector<std::string> FChecksumMismatches;
  // Starts that ran but printed nothing (or a zero byte first): their rows are lost.
  std::vector<std::string> FSilentStarts;
  // Starts whose checksum is missing where the other allocator gave one: the cell's
  // pictures went unchecked.
  std::vector<std::string> FChecksumGaps;
  // Each program that could not be started, once, with the reason, in the order met.
  std::vector<std::pair<std::string, std::string>> FStartFailures;

  // The cell of Test and Mode, or null.
  const TCellSummary* Cell(int Test, int Mode) const;
};

// A start whose probe of the pinned processor strays further than this from the run's
// typical probe ran on a processor whose speed had moved.
inline constexpr double DriftLimit = 0.10;

// Above this coefficient of variation a cell's runs are taken to disagree.
inline constexpr double DisagreeingSpread = 0.05;

// Other programs that took more than this share of the pinned processor's time during
// the run are named in a warning.
inline constexpr double OtherWorkLimit = 0.05;

// Processors whose probes differ by more than this are called unlike.
inline constexpr double UnlikeProcessors = 0.10;

// MinEffect is the smallest difference that matters (a fraction), for every comparison.
TRunSummary Summarize(const TRunRecord& Record, const TSavedRun* Baseline = nullptr,
                      double MinEffect = DefaultMinEffect);
