// The plain table and what follows it, drawn from the record and its summary.
#include "table_report.h"

#include <algorithm>
#include <string>

#include "comparison_rows.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"
#include "warning_text.h"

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

// A comparison's rows under its captions, and its notes under them.
void RenderComparison(const TRunRecord& Record, const TComparison& Comparison, const std::vector<std::string>& Captions,
                      const std::vector<std::string>& Notes, TLineSink& Lines) {
  TSReport Table;
  for (const std::string& Caption : Captions) Table.AddRowCell(-1).Text = Caption;
  const std::vector<TColumnHead> Columns = PlainColumns(Comparison);
  std::vector<std::string> Texts;
  for (const TColumnHead& Column : Columns) Texts.push_back(Column.FHeader);
  AddCells(Table, Texts);
  for (const TComparisonRow& Row : ComparisonRows(Record, Comparison)) {
    Texts.clear();
    for (const TColumnHead& Column : Columns) Texts.push_back(Row.Text(Column.FColumn));
    AddCells(Table, Texts);
  }
  for (const std::string& Note : Notes) Table.AddRowCell(-1).Text = Note;
  RenderAligned(Table, Lines);
}

// Over rounds, the captions say how the rounds went and the notes what the look and
// the pairs still needed mean.
std::vector<std::string> WithRounds(const TRunRecord& Record, const TComparison& Comparison,
                                    std::vector<std::string> Lines, bool Notes) {
  if (Comparison.FSequential) Lines.push_back(Notes ? RoundsColumnsNote() : RoundsText(Record));
  return Lines;
}

void RenderAllocatorTable(const TRunRecord& Record, const TComparison& Comparison, TLineSink& Lines) {
  if (Comparison.FCells.empty()) return;
  RenderComparison(Record, Comparison,
                   WithRounds(Record, Comparison,
                              {"FastMM/Default: ratio of sec, interval (" + ComparisonMethodText(Comparison) + ")",
                               FamilyMethodText(Comparison.FRule)},
                              false),
                   WithRounds(Record, Comparison,
                              {AllocatorVerdictRule(Comparison.FRule),
                               "Callable: the smallest difference this run could have called in the cell"},
                              true),
                   Lines);
}

void RenderBaselineTable(const TRunRecord& Record, const TComparison& Comparison, TLineSink& Lines) {
  for (const std::string& Warning : BaselineWarningTexts(Record, Comparison)) Lines.Add("Baseline: " + Warning);
  RenderComparison(Record, Comparison,
                   WithRounds(Record, Comparison,
                              {"Against " + Comparison.FSource + ": ratio of median sec (this run / baseline), interval (" +
                                   ComparisonMethodText(Comparison) + ")",
                               FamilyMethodText(Comparison.FRule)},
                              false),
                   WithRounds(Record, Comparison, {BaselineVerdictRule(Comparison.FRule, Comparison.FSetsExitStatus)},
                              true),
                   Lines);
  for (const std::string& Line : DriftLines(Comparison.FDrift, Comparison.FRule)) Lines.Add(Line);
}

void RenderBuildTable(const TRunRecord& Record, const TComparison& Comparison, TLineSink& Lines) {
  RenderComparison(Record, Comparison,
                   WithRounds(Record, Comparison,
                              {"Against the build in " + Comparison.FSource + ": this build / other build",
                               ComparisonMethodText(Comparison), FamilyMethodText(Comparison.FRule)},
                              false),
                   WithRounds(Record, Comparison, {BuildVerdictRule(Comparison.FRule)}, true), Lines);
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
  // A caption is drawn as wide as the columns or its own text: where the columns hold
  // no figures (children that timed out) the tests' captions are the wider, and the
  // total closing them is drawn as wide.
  std::string Total = "Total time: " + FormatFixed(Summary.FTotalTime, 2) + " sec";
  for (const TRunTest& Plan : Record.FTests) Total.resize(std::max(Total.size(), Plan.FCaption.size()), ' ');
  Table.AddRowCell(-1).Text = Total;
}

void RenderAfterTable(const TRunRecord& Record, const TRunSummary& Summary, TLineSink& Lines, TAudience Audience) {
  if (Record.FRepeat > 1 || Record.FRounds > 0) {
    if (Summary.FAnyDisagree) Lines.Add(DisagreementNote());
    if (Summary.FAgainst) RenderBuildTable(Record, *Summary.FAgainst, Lines);
    RenderAllocatorTable(Record, Summary.FAllocators, Lines);
  }
  // The answer closes what the comparisons found: right after their tables, so that the
  // error lines stay the table's last section, unless the saved run's table, which
  // follows the errors, is one of them.
  const bool AnswerLast = Summary.FBaseline.has_value();
  const std::string Answer = AnswerText(Record, Summary, Audience);
  if (!AnswerLast && !Answer.empty()) Lines.Add(Answer);
  if (!Summary.FErrors.empty()) {
    Lines.Add("Errors:");
    for (const std::string& Line : Summary.FErrors) Lines.Add(Line);
  }
  if (Summary.FBaseline) RenderBaselineTable(Record, *Summary.FBaseline, Lines);
  if (AnswerLast && !Answer.empty()) Lines.Add(Answer);
}

void RenderPlainTable(const TRunRecord& Record, const TRunSummary& Summary, TSReport& Table, TLineSink& Lines) {
  FillResultTable(Record, Summary, Table);
  Table.Render(Lines);
  RenderAfterTable(Record, Summary, Lines);
}
