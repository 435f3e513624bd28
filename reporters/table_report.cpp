// The plain table and what follows it, drawn from the record and its summary.
#include "table_report.h"

#include <algorithm>
#include <string>

#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"

namespace {

void AddCells(TSReport& Table, const std::vector<std::string>& Texts) {
  TReportRow& Row = Table.AddRow();
  for (std::size_t I = 0; I < Texts.size(); ++I) Row.Item->Cell(static_cast<int>(I)).Text = Texts[I];
}

// A comparison table drawn as wide as its widest line. The report draws a caption as
// wide as its text and a data row as wide as its cells, so a long caption would stick
// out past the rules: the last column is widened until every caption fits, and every
// caption is padded to the data rows' width. (The result table keeps the report's own
// drawing.)
void RenderAligned(TSReport& Table, TLineSink& Lines) {
  std::vector<int> Widths;
  std::size_t Longest = 0;
  TReportRow* Header = nullptr;
  for (int Index = 0; Index < Table.RowCount(); ++Index) {
    TReportRow& Row = Table.Row(Index);
    if (Row.Kind == -1) {
      Longest = std::max(Longest, Row.Item->Cell(0).Text.size());
      continue;
    }
    if (Header == nullptr) Header = &Row;
    Widths.resize(std::max<std::size_t>(Widths.size(), static_cast<std::size_t>(Row.Item->CellCount())), 0);
    for (int Cell = 0; Cell < Row.Item->CellCount(); ++Cell)
      Widths[static_cast<std::size_t>(Cell)] =
          std::max(Widths[static_cast<std::size_t>(Cell)], static_cast<int>(Row.Item->Cell(Cell).Text.size()));
  }
  if (Header == nullptr) {
    Table.Render(Lines);
    return;
  }
  // A data line is "| cell " per column and a closing "|"; a caption line "| text |".
  std::size_t Width = 1;
  for (const int Column : Widths) Width += static_cast<std::size_t>(Column) + 3;
  if (Longest + 4 > Width) {
    std::string& Last = Header->Item->Cell(static_cast<int>(Widths.size()) - 1).Text;
    Last.append(static_cast<std::size_t>(Widths.back()) - Last.size() + Longest + 4 - Width, ' ');
    Width = Longest + 4;
  }
  for (int Index = 0; Index < Table.RowCount(); ++Index) {
    TReportRow& Row = Table.Row(Index);
    if (Row.Kind == -1) Row.Item->Cell(0).Text.resize(Width - 4, ' ');
  }
  Table.Render(Lines);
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
  RenderAligned(Table, Lines);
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
  Table.AddRowCell(-1).Text = BaselineVerdictRule(Comparison.FRule, Comparison.FSetsExitStatus);
  RenderAligned(Table, Lines);
  for (const std::string& Line : DriftLines(Comparison.FDrift, Comparison.FRule)) Lines.Add(Line);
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
  RenderAligned(Table, Lines);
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
