// What a run's record says beyond the single table: the cells of repeated runs, their
// medians and spread, the paired allocator comparison, and the warnings about figures
// that other work or a changing processor may have spoiled.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report.h"
#include "run_record.h"
#include "run_stats.h"
#include "string_list.h"

// Value in fixed-point notation with Decimals decimals and "." as the mark, whatever
// the locale, as the children write their figures.
std::string FixedText(double Value, int Decimals);

// An interval as the tables print it, "0.93 - 0.97", or "-" when there is none.
std::string FormatInterval(const TRatioEstimate& Estimate);

// The Default and the FastMM test of one mode at one size; -1 where the plan has none.
struct TCellPair {
  int FMode = 0;
  int FBaseTest = -1;
  int FOtherTest = -1;
};

// Every mode at every size, sizes in plan order, modes in mode order.
std::vector<TCellPair> PairCells(const TRunRecord& Record);

// A start's seconds for the statistics: the median of its samples when they agree
// with line 1 (which carries that median to 4 decimals only; a 5 ms cell would move in
// steps of 2%), otherwise line 1's seconds. Only for a start whose seconds were read.
double PreciseSeconds(const TStartRecord& Start);
double PreciseSeconds(double Seconds, const std::vector<double>& Samples);

// The seconds of a cell's runs that gave a readable result, by repetition.
std::vector<double> CellSeconds(const TRunRecord& Record, int Test, int Mode);

// A start whose probe of the pinned processor strays further than this from the run's
// typical probe ran on a processor whose speed had moved.
inline constexpr double DriftLimit = 0.10;

// Above this coefficient of variation a cell's runs are taken to disagree.
inline constexpr double DisagreeingSpread = 0.05;

// The row of a cell the processor cannot run: its label and what it lacks.
void AddUnsupportedRow(TSReport& Report, int Mode, const std::string& Needs);

// The three figures a cell shows: the child's own texts for a single run; for
// repeated runs the median seconds and the bps and fillrate that follow from it, as
// the children compute theirs.
struct TCellFigures {
  bool FHave = false;
  std::string FSeconds, FBps, FFillrate;
  // Repeated runs only: the median, and whether the runs disagree.
  double FMedianSeconds = 0.0;
  bool FDisagree = false;
};

TCellFigures CellFigures(const TRunRecord& Record, int Test, int Mode);

// True when some cell's repeated runs disagree.
bool AnyCellDisagrees(const TRunRecord& Record);

// Adds each test's caption and a row per mode with the median seconds of its runs
// (bps and fillrate computed from it as the children compute theirs), a disagreeing
// cell's seconds marked "*". Returns the total of the medians.
double FillMedianReport(const TRunRecord& Record, TSReport& Report);

struct TAllocatorComparison {
  TCellPair FCell;
  std::string FSize;
  int FPairs = 0;
  TRatioEstimate FEstimate;
};

// FastMM against Default for every cell that both ran.
std::vector<TAllocatorComparison> CompareAllocators(const TRunRecord& Record);

// "FastMM faster", "FastMM slower" or "no clear difference".
std::string VerdictText(TVerdict Verdict);

// The explanation of the "*" mark, when a cell carries it, and the comparison table.
void RenderRepeatedSummary(const TRunRecord& Record, TLineSink& Lines);

// Each program that could not be started, once, with the reason, in the order met.
std::vector<std::pair<std::string, std::string>> StartFailures(const TRunRecord& Record);

// Lines naming the cells whose Default and FastMM pictures differ.
std::vector<std::string> ChecksumMismatches(const TRunRecord& Record);

// Unequal processors, other work on the machine, a processor whose speed moved.
std::vector<std::string> ReliabilityWarnings(const TRunRecord& Record);

// Seconds the rest of the run will take, judged from the runs so far; negative while
// no cell has run twice.
double EstimateSecondsLeft(const TRunRecord& Record);
