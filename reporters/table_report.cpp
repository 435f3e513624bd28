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

// Text broken at spaces into lines of at most Width characters; a word longer than
// Width stands on a line of its own.
std::vector<std::string> Wrapped(const std::string& Text, std::size_t Width) {
  std::vector<std::string> Lines;
  std::string Line;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t Space = Text.find(' ', At);
    const std::string Word = Text.substr(At, Space == std::string::npos ? std::string::npos : Space - At);
    At = Space == std::string::npos ? Text.size() : Space + 1;
    if (Word.empty()) continue;
    if (!Line.empty() && Line.size() + 1 + Word.size() > Width) {
      Lines.push_back(Line);
      Line.clear();
    }
    Line += (Line.empty() ? "" : " ") + Word;
  }
  if (!Line.empty() || Lines.empty()) Lines.push_back(Line);
  return Lines;
}

// A comparison table: captions, the header and a row per cell, then notes, each column
// as wide as its widest text and no wider. A caption or note wider than the columns is
// broken into lines of their width rather than widening a column to hold it. The rules
// fall as the result table's (report.h): a caption gets a rule above when the row
// before had none, and one below.
void RenderComparisonTable(const std::vector<std::string>& Captions, const std::vector<std::vector<std::string>>& Rows,
                           const std::vector<std::string>& Notes, TLineSink& Lines) {
  std::vector<std::size_t> Widths;
  for (const std::vector<std::string>& Row : Rows) {
    Widths.resize(std::max(Widths.size(), Row.size()), 0);
    for (std::size_t Cell = 0; Cell < Row.size(); ++Cell) Widths[Cell] = std::max(Widths[Cell], Row[Cell].size());
  }
  // A data line is "| cell " per column and a closing "|"; a caption line "| text |".
  std::size_t Width = 1;
  for (const std::size_t Column : Widths) Width += Column + 3;
  std::vector<std::vector<std::string>> CaptionLines, NoteLines;
  std::size_t Longest = 0;
  for (const auto& [Texts, Into] : {std::pair{&Captions, &CaptionLines}, std::pair{&Notes, &NoteLines}})
    for (const std::string& Text : *Texts) {
      Into->push_back(Wrapped(Text, Width > 4 ? Width - 4 : 1));
      for (const std::string& Line : Into->back()) Longest = std::max(Longest, Line.size());
    }
  // Only a word longer than the columns (a long path) widens the table, at its last
  // column.
  if (Longest + 4 > Width) {
    if (!Widths.empty()) Widths.back() += Longest + 4 - Width;
    Width = Longest + 4;
  }
  std::string Rule(Width, '-');
  Rule.front() = Rule.back() = '|';
  bool RuleBefore = false;
  bool First = true;
  const auto Caption = [&](const std::vector<std::string>& Paragraph) {
    if (First || !RuleBefore) Lines.Add(Rule);
    RuleBefore = First || !RuleBefore;
    First = false;
    for (const std::string& Line : Paragraph) Lines.Add("| " + Line + std::string(Width - 4 - Line.size(), ' ') + " |");
    Lines.Add(Rule);
  };
  for (const std::vector<std::string>& Paragraph : CaptionLines) Caption(Paragraph);
  for (const std::vector<std::string>& Row : Rows) {
    if (First) Lines.Add(Rule);
    RuleBefore = First;
    First = false;
    std::string Line;
    for (std::size_t Cell = 0; Cell < Widths.size(); ++Cell) {
      const std::string Text = Cell < Row.size() ? Row[Cell] : "";
      Line += "| " + Text + std::string(Widths[Cell] - Text.size(), ' ') + " ";
    }
    Lines.Add(Line + "|");
  }
  for (const std::vector<std::string>& Paragraph : NoteLines) Caption(Paragraph);
}

// A comparison's rows under its captions, and its notes under them.
void RenderComparison(const TRunRecord& Record, const TComparison& Comparison, const std::vector<std::string>& Captions,
                      const std::vector<std::string>& Notes, TLineSink& Lines) {
  const std::vector<TColumnHead> Columns = PlainColumns(Comparison);
  std::vector<std::vector<std::string>> Rows(1);
  for (const TColumnHead& Column : Columns) Rows.back().push_back(Column.FHeader);
  for (const TComparisonRow& Row : ComparisonRows(Record, Comparison)) {
    Rows.emplace_back();
    for (const TColumnHead& Column : Columns) Rows.back().push_back(Row.Text(Column.FColumn));
  }
  RenderComparisonTable(Captions, Rows, Notes, Lines);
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
                              {"FastMM/Default: ratio of sec (" + ClockWord(Comparison.FClock) + "), interval (" +
                                   ComparisonMethodText(Comparison) + ")",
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
                              {"Against " + Comparison.FSource + ": ratio of median sec (" + ClockWord(Comparison.FClock) +
                                   "; this run / baseline), interval (" + ComparisonMethodText(Comparison) + ")",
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
  AddCells(Table, {"Test name", ResultSecondsHeader(Record), "bps", "fillrate"});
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
  if (const std::string Note = ResultTableNote(Record, Summary); !Note.empty()) Lines.Add(Note);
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
