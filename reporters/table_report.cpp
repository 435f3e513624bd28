// The plain table and what follows it, drawn from the record and its summary.
#include "table_report.h"

#include <string>

#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"

namespace {

void AddCells(TSReport& Table, const std::vector<std::string>& Texts) {
  TReportRow& Row = Table.AddRow();
  for (std::size_t I = 0; I < Texts.size(); ++I) Row.Item->Cell(static_cast<int>(I)).Text = Texts[I];
}

void RenderAllocatorTable(const TRunSummary& Summary, TLineSink& Lines) {
  if (Summary.FAllocators.empty()) return;
  TSReport Table;
  Table.AddRowCell(-1).Text = "FastMM/Default: ratio of sec, interval (" + AllocatorMethodText() + ")";
  Table.AddRowCell(-1).Text = FamilyMethodText(Summary.FAllocatorRule);
  AddCells(Table, {"Mode", "Size", "Ratio", "Interval", "Pairs", "Verdict", "Callable"});
  for (const TAllocatorComparison& Comparison : Summary.FAllocators) {
    const TRatioEstimate& E = Comparison.FEstimate;
    AddCells(Table, {ModeAt(Comparison.FCell.FMode).FLabel, Comparison.FSize, FormatFixed(E.FRatio, 2),
                     FormatInterval(E), std::to_string(Comparison.FPairs), VerdictText(E.FVerdict),
                     SmallestCallableText(E)});
  }
  Table.AddRowCell(-1).Text = AllocatorVerdictRule(Summary.FAllocatorRule);
  Table.AddRowCell(-1).Text = "Callable: the smallest difference this run could have called in the cell";
  Table.Render(Lines);
}

void RenderBaselineTable(const TRunRecord& Record, const TBaselineComparison& Comparison, TLineSink& Lines) {
  for (const std::string& Warning : Comparison.FWarnings) Lines.Add("Baseline: " + Warning);
  TSReport Table;
  Table.AddRowCell(-1).Text = "Against " + Comparison.FFile + ": ratio of median sec (this run / baseline), interval (" +
                              BaselineMethodText() + ")";
  Table.AddRowCell(-1).Text = FamilyMethodText(Comparison.FRule);
  AddCells(Table, {"Test", "Size", "Base sec", "sec", "Ratio", "Interval", "Verdict", "Callable"});
  for (const TBaselineCell& Cell : Comparison.FCells) {
    const TRunTest& Plan = TestOf(Record, Cell.FTest);
    const TRatioEstimate& E = Cell.FEstimate;
    AddCells(Table, {Plan.FAllocator + " " + ModeAt(Cell.FMode).FLabel, Plan.Dimensions(),
                     FormatFixed(Cell.FBaseSeconds, 4), FormatFixed(Cell.FSeconds, 4), FormatFixed(E.FRatio, 2),
                     FormatInterval(E), BaselineVerdictText(E.FVerdict), SmallestCallableText(E)});
  }
  Table.AddRowCell(-1).Text = BaselineVerdictRule(Comparison.FRule);
  Table.Render(Lines);
}

void RenderBuildTable(const TRunRecord& Record, const TBuildComparison& Comparison, TLineSink& Lines) {
  TSReport Table;
  Table.AddRowCell(-1).Text = "Against the build in " + Comparison.FDir + ": this build / other build";
  Table.AddRowCell(-1).Text = BuildMethodText();
  Table.AddRowCell(-1).Text = FamilyMethodText(Comparison.FRule);
  AddCells(Table, {"Test", "Size", "Ratio", "Interval", "Pairs", "Verdict", "Callable"});
  for (const TBuildCell& Cell : Comparison.FCells) {
    const TRunTest& Plan = TestOf(Record, Cell.FTest);
    const TRatioEstimate& E = Cell.FEstimate;
    AddCells(Table, {Plan.FAllocator + " " + ModeAt(Cell.FMode).FLabel, Plan.Dimensions(), FormatFixed(E.FRatio, 2),
                     FormatInterval(E), std::to_string(Cell.FPairs), BaselineVerdictText(E.FVerdict),
                     SmallestCallableText(E)});
  }
  Table.AddRowCell(-1).Text = BuildVerdictRule(Comparison.FRule);
  Table.Render(Lines);
}

}  // namespace

void FillResultTable(const TRunRecord& Record, const TRunSummary& Summary, TSReport& Table) {
  Table.Clear();
  Table.AddRowCell(-1).Text = "CPU: " + Record.FCpuName;
  AddCells(Table, {"Test name", "sec", "bps", "fillrate"});
  int Test = -1;
  for (const TCellSummary& Cell : Summary.FCells) {
    for (; Test < Cell.FTest; ++Test) Table.AddRowCell(-1).Text = TestOf(Record, Test + 1).FCaption;
    const char* Label = ModeAt(Cell.FMode).FLabel;
    if (!Cell.FNeeds.empty()) AddCells(Table, {Label, "-", "-", "needs " + Cell.FNeeds + ", not run"});
    else if (Cell.FHave) AddCells(Table, {Label, Cell.FSeconds + (Cell.FDisagree ? "*" : ""), Cell.FBps, Cell.FFillrate});
  }
  if (!Summary.FComplete) return;
  for (; Test + 1 < static_cast<int>(Record.FTests.size()); ++Test)
    Table.AddRowCell(-1).Text = TestOf(Record, Test + 1).FCaption;
  Table.AddRowCell(-1).Text = "Total time: " + FormatFixed(Summary.FTotalTime, 2) + " sec";
}

void RenderAfterTable(const TRunRecord& Record, const TRunSummary& Summary, TLineSink& Lines) {
  if (Record.FRepeat > 1) {
    if (Summary.FAnyDisagree) Lines.Add(DisagreementNote());
    if (Summary.FAgainst) RenderBuildTable(Record, *Summary.FAgainst, Lines);
    RenderAllocatorTable(Summary, Lines);
  }
  if (!Summary.FErrors.empty()) {
    Lines.Add("Errors:");
    for (const std::string& Line : Summary.FErrors) Lines.Add(Line);
  }
  if (Summary.FBaseline) RenderBaselineTable(Record, *Summary.FBaseline, Lines);
}

void RenderPlainTable(const TRunRecord& Record, const TRunSummary& Summary, TSReport& Table, TLineSink& Lines) {
  FillResultTable(Record, Summary, Table);
  Table.Render(Lines);
  RenderAfterTable(Record, Summary, Lines);
}
