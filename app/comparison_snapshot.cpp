// The comparison window's view of a run, taken from the views' own column table.
#include "comparison_snapshot.h"

#include <cmath>

#include "answer_text.h"
#include "comparison_rows.h"
#include "drawing_modes.h"
#include "warning_text.h"

// Turns a run's record and summary into the strings and flags a table needs. SnapshotOf takes one
// comparison from MainComparison and builds headers and rows from the same column list, so a row's
// text lines up with its header. PendingSnapshot fills the same structure from the record alone.
// MainComparison returns a reference into Summary, so Summary must outlive its use.
const TComparison& MainComparison(const TRunSummary& Summary) {
  if (Summary.FAgainst) return *Summary.FAgainst;
  if (Summary.FBaseline) return *Summary.FBaseline;
  return Summary.FAllocators;
}

TComparisonSnapshot SnapshotOf(const TRunRecord& Record, const TRunSummary& Summary) {
  TComparisonSnapshot Snapshot;
  const TComparison& Comparison = MainComparison(Summary);
  switch (Comparison.FKind) {
    case TComparisonKind::Allocators: Snapshot.FTitle = "FastMM against Default"; break;
    case TComparisonKind::Build: Snapshot.FTitle = "This build against " + Comparison.FSource; break;
    case TComparisonKind::Baseline: Snapshot.FTitle = "This run against the saved run " + Comparison.FSource; break;
  }
  const std::vector<TColumnHead> Columns = PlainColumns(Comparison);
  for (const TColumnHead& Column : Columns) {
    // Read before the header is added, so the size is this column's index: with two headers
    // already in, it is 2.
    if (Column.FColumn == TComparisonColumn::Verdict) Snapshot.FVerdictColumn = static_cast<int>(Snapshot.FHeaders.size());
    Snapshot.FHeaders.push_back(Column.FHeader);
    Snapshot.FNumeric.push_back(Column.FNumeric);
  }
  for (const TComparisonRow& Row : ComparisonRows(Record, Comparison)) {
    // The reference stays valid because no other row is added until this one is filled.
    TSnapshotRow& Shown = Snapshot.FRows.emplace_back();
    for (const TColumnHead& Column : Columns) Shown.FTexts.push_back(Row.Text(Column.FColumn));
    Shown.FVerdict = Row.FCell->FEstimate.FVerdict;
    // One NaN bound is enough to leave the cell without an interval.
    Shown.FJudged = !std::isnan(Row.FCell->FEstimate.FLow) && !std::isnan(Row.FCell->FEstimate.FHigh);
  }
  if (Summary.FAnswer) Snapshot.FAnswer = AnswerText(Record, *Summary.FAnswer, TAudience::Window);
  Snapshot.FWarnings = RunWarningTexts(Record, Summary);
  return Snapshot;
}

TComparisonSnapshot PendingSnapshot(const TRunRecord& Record) {
  TComparisonSnapshot Snapshot;
  Snapshot.FTitle = Record.FAgainstDir.empty() ? "FastMM against Default" : "This build against " + Record.FAgainstDir;
  Snapshot.FHeaders = {"Mode", "Size", "Verdict"};
  Snapshot.FNumeric = {false, false, false};
  // Index of "Verdict" in the headers above; the row texts below must keep that order.
  Snapshot.FVerdictColumn = 2;
  const std::string Waiting = "judged after the first round of " + std::to_string(Record.FRepeat) + " pairs";
  for (const TCellPair& Pair : PairCells(Record)) {
    TSnapshotRow& Row = Snapshot.FRows.emplace_back();
    // FJudged keeps its default false, so the row's default verdict does not count as a result.
    Row.FTexts = {ModeAt(Pair.FMode).FLabel, TestOf(Record, Pair.AnyTest()).Dimensions(), Waiting};
  }
  return Snapshot;
}
