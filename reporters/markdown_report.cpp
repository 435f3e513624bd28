// Markdown from the record and its summary.
#include "markdown_report.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "answer_text.h"
#include "comparison_rows.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"
#include "text_escape.h"
#include "warning_text.h"

namespace {

// Text that renders as itself: every character that could open emphasis, code, a
// link, an image, raw HTML or an entity, or close a table cell, is escaped, and what
// a terminal would obey is shown instead (the file is read with `cat` as often as
// rendered).
std::string MarkdownCell(const std::string& Text) {
  std::string Result;
  for (const char C : TerminalSafe(Text)) {
    if (std::string_view("|\\`*_<>[]!&~").find(C) != std::string_view::npos) Result += '\\';
    Result += C;
  }
  return Result;
}

// A fence of tildes longer than any run of tildes or backticks in Lines, so that no
// line can close it.
std::string FenceFor(const std::vector<std::string>& Lines) {
  std::size_t Longest = 2;
  for (const std::string& Line : Lines) {
    std::size_t Run = 0;
    for (const char C : Line) {
      Run = C == '~' || C == '`' ? Run + 1 : 0;
      Longest = std::max(Longest, Run);
    }
  }
  return std::string(Longest + 1, '~');
}

const char* Label(int Mode) { return ModeAt(Mode).FLabel; }

// The cell's seconds to 6 significant digits, as CSV and JSON give each start's: the
// child's 4 decimals move a 10 ms cell in 1% steps. A dash where no start gave seconds.
std::string PreciseText(const TCellSummary& Cell) {
  const std::string Text = Cell.FRuns > 0 ? FormatSignificant(Cell.FMedianSeconds, 6) : "";
  return Text.empty() ? "–" : Text;
}

// The same by the children's processor time; a dash where a run printed none.
std::string ProcessorText(const TCellSummary& Cell) {
  return Cell.FMedianCpuSeconds ? FormatSignificant(*Cell.FMedianCpuSeconds, 6) : "–";
}

// A comparison's header, alignment row and rows. Names are escaped; figures are
// the program's own.
std::string ComparisonTable(const TRunRecord& Record, const TComparison& Comparison) {
  const std::vector<TColumnHead> Columns = MarkdownColumns(Comparison);
  std::string Header = "|", Rule = "|";
  for (const TColumnHead& Column : Columns) {
    Header += " " + Column.FHeader + " |";
    Rule += Column.FNumeric ? "---:|" : "---|";
  }
  std::string Text = Header + "\n" + Rule + "\n";
  for (const TComparisonRow& Row : ComparisonRows(Record, Comparison)) {
    Text += "|";
    for (const TColumnHead& Column : Columns) {
      const bool Name = Column.FColumn == TComparisonColumn::Allocator || Column.FColumn == TComparisonColumn::Mode ||
                        Column.FColumn == TComparisonColumn::Test;
      Text += ' ';
      Text += Name ? MarkdownCell(Row.Text(Column.FColumn)) : Row.Text(Column.FColumn);
      Text += " |";
    }
    Text += "\n";
  }
  return Text;
}

// Over rounds: how the rounds went and what the look and the pairs still needed mean,
// as sentences of a comparison's paragraph.
std::string RoundsSentences(const TRunRecord& Record, const TComparison& Comparison) {
  std::string Text;
  if (!Comparison.FSequential) return Text;
  Text += ' ';
  Text += MarkdownCell(RoundsText(Record));
  Text += ". ";
  Text += MarkdownCell(RoundsColumnsNote());
  Text += '.';
  return Text;
}

}  // namespace

std::string RunMarkdown(const TRunRecord& Record, const TRunSummary& Summary) {
  std::string Text = "## test_qvx: " + MarkdownCell(Record.FCpuName) + "\n\n";
  // The answer before everything it rests on.
  if (const std::string Answer = AnswerText(Record, Summary, TAudience::ConsoleRunner); !Answer.empty())
    Text += "**" + MarkdownCell(Answer) + "**\n\n";
  if (Record.FRounds > 0) Text += MarkdownCell(RoundsText(Record)) + "; the median of each cell's runs";
  else Text += Record.FRepeat >= 2 ? "Median of " + std::to_string(Record.FRepeat) + " runs per cell" : "One run per cell";
  if (!Record.FFilter.empty()) Text += ", " + MarkdownCell(FilterText(Record.FFilter));
  Text += Record.FPinnedCpu >= 0 ? ", children pinned to processor " + std::to_string(Record.FPinnedCpu) : ", children not pinned";
  if (!Record.FStartTime.empty()) Text += ", " + Record.FStartTime;
  Text += ".\n";
  // What the run noticed about its figures travels with them.
  if (!Summary.FWarnings.empty()) {
    Text += "\n### Notes\n\n";
    for (const std::string& Warning : WarningTexts(Record, Summary)) Text += "- " + MarkdownCell(Warning) + "\n";
  }

  // One table per picture size, Default and FastMM side by side; each size's first
  // test names it. A saved run may hold thousands of sizes: each is found once.
  std::vector<const TRunTest*> Sizes;
  std::map<std::string, std::vector<TCellPair>> PairsOf;
  for (const TRunTest& Plan : Record.FTests)
    if (PairsOf.try_emplace(Plan.SizeText()).second) Sizes.push_back(&Plan);
  for (const TCellPair& Pair : PairCells(Record)) PairsOf[TestOf(Record, Pair.AnyTest()).SizeText()].push_back(Pair);
  for (const TRunTest* Sample : Sizes) {
    Text += "\n### " + Sample->Dimensions() + ", " + std::to_string(Sample->FCount) + " frames\n\n";
    Text += "| Mode | Default sec (wall, s) | Default sec precise (wall, s) | Default processor time (s) "
            "| Default bps (1/s) | Default fillrate (Mpix/s) | FastMM sec (wall, s) | FastMM sec precise (wall, s) "
            "| FastMM processor time (s) | FastMM bps (1/s) | FastMM fillrate (Mpix/s) |\n";
    Text += "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const TCellPair& Pair : PairsOf[Sample->SizeText()]) {
      Text += "| " + MarkdownCell(Label(Pair.FMode));
      for (const int Test : {Pair.FBaseTest, Pair.FOtherTest}) {
        const TCellSummary* Cell = Test >= 0 ? Summary.Cell(Test, Pair.FMode) : nullptr;
        if (Cell == nullptr || !Cell->FHave) {
          Text += " | – | – | – | – | –";
          continue;
        }
        Text += " | " + MarkdownCell(Cell->FSeconds) + (Cell->FDisagree ? " \\*" : "") + " | " + PreciseText(*Cell) +
                " | " + ProcessorText(*Cell) + " | " + MarkdownCell(Cell->FBps) + " | " + MarkdownCell(Cell->FFillrate);
      }
      Text += " |\n";
    }
  }
  if (Record.FRepeat >= 2 || Record.FRounds > 0) {
    if (Summary.FAnyDisagree)
      Text += "\n\\* the runs of this cell disagree: their sec varies by more than " + PercentText(DisagreeingVariation) +
              ".\n";
    if (!Summary.FAllocators.FCells.empty()) {
      const TVerdictRule& Rule = Summary.FAllocators.FRule;
      Text += "\n### FastMM against Default\n\nRatio of sec (" + ClockWord(Summary.FAllocators.FClock) + ") and its interval: " +
              ComparisonMethodText(Summary.FAllocators) + ". " + StepRuleText() + ". " + FamilyMethodText(Rule) +
              ". " + AllocatorVerdictRule(Rule) + ". Callable: the smallest difference this run could have called in " +
              "the cell." + RoundsSentences(Record, Summary.FAllocators) + "\n\n";
      Text += ComparisonTable(Record, Summary.FAllocators);
    }
  }
  if (Summary.FAgainst) {
    const TComparison& Against = *Summary.FAgainst;
    Text += "\n### Against the build in " + MarkdownCell(Against.FSource) + "\n\nThis build over the other: " +
            ComparisonMethodText(Against) + ". " + FamilyMethodText(Against.FRule) + ". " +
            BuildVerdictRule(Against.FRule) + "." + RoundsSentences(Record, Against) + "\n\n";
    Text += ComparisonTable(Record, Against);
  }
  if (Summary.FBaseline) {
    const TComparison& Baseline = *Summary.FBaseline;
    Text += "\n### Against the baseline " + MarkdownCell(Baseline.FSource) + "\n\n";
    const std::vector<std::string> Warnings = BaselineWarningTexts(Record, Baseline);
    for (const std::string& Warning : Warnings) Text += "- " + MarkdownCell(Warning) + "\n";
    if (!Warnings.empty()) Text += "\n";
    Text += ComparisonMethodText(Baseline) + ". " + FamilyMethodText(Baseline.FRule) + ". " +
            BaselineVerdictRule(Baseline.FRule, Baseline.FSetsExitStatus) + "." + RoundsSentences(Record, Baseline) +
            "\n\n";
    Text += ComparisonTable(Record, Baseline) + "\n";
    for (const std::string& Line : DriftLines(Baseline.FDrift, Baseline.FRule)) Text += "- " + MarkdownCell(Line) + "\n";
  }
  const std::string Took = RunTookText(Record);
  Text += "\nTotal time: " + FormatFixed(Summary.FTotalTime, 2) + " sec, " + TotalSumText(Record) +
          (Took.empty() ? "" : "; " + Took) + "\n";
  if (!Summary.FErrors.empty()) {
    std::vector<std::string> Lines;
    for (const std::string& Line : Summary.FErrors) Lines.push_back(TerminalSafe(Line));
    const std::string Fence = FenceFor(Lines);
    Text += "\n### Errors\n\n" + Fence + "\n";
    for (const std::string& Line : Lines) Text += Line + "\n";
    Text += Fence + "\n";
  }
  // Whatever else a saved run brought in (--from) is held to the same rule.
  return ValidUtf8(TerminalSafe(Text));
}
