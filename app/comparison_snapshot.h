// What the comparison window shows of a run at one moment: its main comparison as a
// table of cells with their verdicts, the answer and the warnings, worded for the
// window. Made on the thread that holds the record and handed to the window by value,
// so the window never reads a record the run is still filling.
#pragma once

#include <string>
#include <vector>

#include "run_record.h"
#include "run_summary.h"

struct TSnapshotRow {
  std::vector<std::string> FTexts;
  TVerdict FVerdict = TVerdict::NoClearDifference;
  // Whether the cell has an interval at all: without one its verdict says nothing.
  bool FJudged = false;
};

struct TComparisonSnapshot {
  // What is compared: "FastMM against Default", "This build against /path/".
  std::string FTitle;
  // The plain table's columns for this comparison, and which hold numbers.
  std::vector<std::string> FHeaders;
  std::vector<bool> FNumeric;
  // The column that holds the verdict, or -1.
  int FVerdictColumn = -1;
  std::vector<TSnapshotRow> FRows;
  // The answer in the window's words; empty when the run answers no question.
  std::string FAnswer;
  std::vector<std::string> FWarnings;
};

// The main comparison of the run: against another build (a saved baseline's programs
// included) where there is one, else against a saved run's figures, else FastMM
// against Default.
const TComparison& MainComparison(const TRunSummary& Summary);

TComparisonSnapshot SnapshotOf(const TRunRecord& Record, const TRunSummary& Summary);

// Before the first round is judged: the cells the comparison will judge, each saying
// what it waits for, so the table is not empty for the first minute.
TComparisonSnapshot PendingSnapshot(const TRunRecord& Record);
