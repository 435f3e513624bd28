// The run's summary, computed once from its record by Summarize: per cell the figures
// the table shows and the values behind them, their range and disagreement mark, the
// total, each start's seconds for the statistics, the reference workloads' medians,
// the three comparisons, and what the run noticed about its figures. Every view reads
// its figures from here; none computes a statistic of its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baseline.h"
#include "comparison.h"
#include "run_record.h"
#include "run_stats.h"

// A smallest and a largest value.
struct TValueRange {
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
  // The median of the runs' seconds by the children's processor time; none unless
  // every run with seconds has them.
  std::optional<double> FMedianCpuSeconds;
  // Runs with a readable result, and their samples.
  int FRuns = 0;
  int FSampleCount = 0;
  // Repeated runs whose coefficient of variation is above DisagreeingVariation.
  bool FDisagree = false;
  // The range of the fill rates of the runs (two or more) and of every sample of every
  // run (two or more).
  std::optional<TValueRange> FRunFillrates;
  std::optional<TValueRange> FSampleFillrates;
};

// One reference workload of the run: its median seconds and its scatter
// (ReferenceScatter); none without times.
struct TReferenceFigures {
  TReferenceKind FKind = TReferenceKind::Arithmetic;
  std::optional<double> FMedian;
  std::optional<double> FScatter;
};

// Comparisons read the children's processor time unless told otherwise: other
// programs' time on the processor is not the program's.
inline constexpr TClock DefaultClock = TClock::Processor;

struct TRunSummary {
  // The clock the comparisons were asked to read (each says which it did read).
  TClock FClock = DefaultClock;
  // Test by test, each test's modes in plan order; only the cells the run reached.
  std::vector<TCellSummary> FCells;
  // The run went through the whole plan.
  bool FComplete = true;
  // The sum of the seconds column: the children's seconds for a single run, the
  // cells' medians for repeated ones.
  double FTotalTime = 0.0;
  bool FAnyDisagree = false;
  // Each start's seconds for the statistics (PreciseSeconds), in the order of the
  // record's starts; none for a start without seconds.
  std::vector<std::optional<double>> FStartSeconds;
  // ... and by the child's processor time (ClockSeconds); none for a start without
  // processor-time samples.
  std::vector<std::optional<double>> FStartCpuSeconds;
  // The reference workloads, in the order of ReferenceKinds.
  std::vector<TReferenceFigures> FReferences;
  // Every cell both allocators ran (the tables show it for repeated runs only).
  TComparison FAllocators;
  std::optional<TComparison> FBaseline;
  // The saved run FBaseline was compared with, as it was read: a saved result carries
  // it, so that its redraw compares again.
  std::optional<TSavedRun> FBaselineRun;
  // With another build run alongside.
  std::optional<TComparison> FAgainst;
  // The one plain line that answers the run's comparison: what was found, why it
  // cannot tell when it cannot, and the next step with its cost; empty without a
  // comparison.
  std::string FAnswer;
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
  // Where each cell is in FCells, by test and mode.
  std::map<std::pair<int, int>, std::size_t> FCellIndex;
};

// A start whose probe of the pinned processor strays further than this from the run's
// typical probe ran on a processor whose speed had moved.
inline constexpr double DriftLimit = 0.10;

// Above this coefficient of variation a cell's runs are taken to disagree.
inline constexpr double DisagreeingVariation = 0.05;

// Other programs that took more than this share of the pinned processor's time during
// the run are named in a warning.
inline constexpr double OtherWorkLimit = 0.05;

// Processors whose probes differ by more than this are called unlike.
inline constexpr double UnlikeProcessors = 0.10;

// The family of the allocator comparison of a run of Tests repeated: every mode at
// every size that both allocators run.
int AllocatorFamilySize(const std::vector<TRunTest>& Tests);
// ... of the fixed plan.
int FixedPlanAllocatorFamily();

// MinEffect is the smallest difference that matters (a fraction), for every comparison;
// Clock the clock every comparison reads where both sides have figures on it.
TRunSummary Summarize(const TRunRecord& Record, const TSavedRun* Baseline = nullptr,
                      double MinEffect = DefaultMinEffect, TClock Clock = DefaultClock);
