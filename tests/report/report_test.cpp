// The report table: row bookkeeping, column layout and the drawn text, checked line by
// line against tables written out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "report.h"
#include "string_list.h"

namespace {

using TLines = std::vector<std::string>;

// The two ways the benchmark run fills a report.
void AddCaption(TSReport& Report, const std::string& Text) { Report.AddRowCell(-1).Text = Text; }

// A row from AddRow has kind 0, plain data. Filling it from left to right grows it cell by cell,
// and the report's column count follows through the row's notification.
void AddData(TSReport& Report, std::initializer_list<std::string> Texts) {
  TReportRow& Row = Report.AddRow();
  int32_t Index = 0;
  for (const std::string& Text : Texts) Row.Item->Cell(Index++).Text = Text;
}

// Drawing is not read-only: it fills short rows up to the column count and stores the widths in
// the cells, so tests call this for those effects too. The lines are returned by value and outlive
// the local list.
TLines RenderLines(TSReport& Report) {
  TStringList Lines;
  Report.Render(Lines);
  return Lines.Lines();
}

struct TTableCase {
  const char* Name;
  // Receives a report without rows, and may clear it or set row kinds itself before it is drawn.
  std::function<void(TSReport&)> Fill;
  TLines Expected;
};

void PrintTo(const TTableCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RenderTableTest : public testing::TestWithParam<TTableCase> {};

// The report is built anew for each case, because the column count survives Clear and would carry
// over from one table to the next.
TEST_P(RenderTableTest, DrawsExactly) {
  TSReport Report;
  GetParam().Fill(Report);
  EXPECT_EQ(RenderLines(Report), GetParam().Expected);
}

// The case name becomes part of the test's name, so it must be unique here and hold nothing but
// letters, digits and underscores. For n columns a data line has the sum of the widths plus 3n - 1
// characters between its outer bars, a caption the sum plus 2n + 3 unless its text is longer. The
// two meet at four columns; with fewer the caption line sticks out, with five it falls short.
INSTANTIATE_TEST_SUITE_P(
    Report, RenderTableTest,
    testing::Values(
        TTableCase{"BenchmarkShape",
                   [](TSReport& R) {
                     // The widths come from the data rows alone: 11, 5, 5 and 8 make 29. A data
                     // line then has 29 + 11 = 40 characters between its bars and a caption 29 + 8
                     // + 3 = 40, so both edges line up.
                     AddCaption(R, "CPU: X");
                     AddData(R, {"Test name", "sec", "bps", "fillrate"});
                     AddCaption(R, "Test 1");
                     AddData(R, {"Draw (copy)", "0.51", "128.5", "33.7"});
                     AddData(R, {"Fill MMX", "12.25", "5.3", "1024"});
                     AddCaption(R, "Total time: 12.76 sec");
                   },
                   {"|----------------------------------------|",
                    "| CPU: X                                 |",
                    "|----------------------------------------|",
                    "| Test name   | sec   | bps   | fillrate |",
                    "|----------------------------------------|",
                    "| Test 1                                 |",
                    "|----------------------------------------|",
                    "| Draw (copy) | 0.51  | 128.5 | 33.7     |",
                    "| Fill MMX    | 12.25 | 5.3   | 1024     |",
                    "|----------------------------------------|",
                    "| Total time: 12.76 sec                  |",
                    "|----------------------------------------|"}},
        TTableCase{"TwoColumnsCaptionIsTwoLonger",
                   [](TSReport& R) {
                     AddCaption(R, "Name list");
                     AddData(R, {"Name", "Value"});
                     AddData(R, {"alpha", "1"});
                   },
                   {"|-----------------|",
                    "| Name list       |",
                    "|-----------------|",
                    "| Name  | Value |",
                    "| alpha | 1     |"}},
        TTableCase{"RunsOfCaptionsAlternateTheRuleAbove",
                   [](TSReport& R) {
                     // "two", "four" and "six" get a rule above and below, "three" and "five" just
                     // the one below. Two rules therefore stand together before "four" and before
                     // "six".
                     AddCaption(R, "one");
                     AddData(R, {"x", "y", "z", "w"});
                     for (const char* Text : {"two", "three", "four", "five", "six"}) AddCaption(R, Text);
                   },
                   {"|---------------|", "| one           |", "|---------------|", "| x | y | z | w |",
                    "|---------------|", "| two           |", "|---------------|", "| three         |",
                    "|---------------|", "|---------------|", "| four          |", "|---------------|",
                    "| five          |", "|---------------|", "|---------------|", "| six           |",
                    "|---------------|"}},
        TTableCase{"CaptionAfterFirstDataRowHasNoRuleAbove",
                   [](TSReport& R) {
                     // The rule at the top belongs to the first row of the table, whatever its
                     // kind. The caption in second place adds just the rule below it.
                     AddData(R, {"x", "y", "z", "w"});
                     AddCaption(R, "A");
                     AddData(R, {"p", "q", "r", "s"});
                   },
                   {"|---------------|",
                    "| x | y | z | w |",
                    "| A             |",
                    "|---------------|",
                    "| p | q | r | s |"}},
        TTableCase{"HeaderKindFramedWithoutClosingRule",
                   [](TSReport& R) {
                     // A negative column stands for the row's kind and yields cell 0. Kind -2 is
                     // drawn in columns like data, but with a rule below, and its texts count for
                     // the widths: "Value" makes the second column 5 wide although "22" needs 2.
                     R.RowCell(0, -2);
                     R.Row(0).Item->Cell(0).Text = "Name";
                     R.Row(0).Item->Cell(1).Text = "Value";
                     AddData(R, {"alpha", "1"});
                     AddData(R, {"b", "22"});
                   },
                   {"|---------------|",
                    "| Name  | Value |",
                    "|---------------|",
                    "| alpha | 1     |",
                    "| b     | 22    |"}},
        TTableCase{"CaptionOnlyHello", [](TSReport& R) { AddCaption(R, "Hello"); },
                   {"|-------|", "| Hello |", "|-------|"}},
        TTableCase{"CaptionOnlyShort", [](TSReport& R) { AddCaption(R, "A"); }, {"|-----|", "| A   |", "|-----|"}},
        TTableCase{"WideCaptionKindCountsForWidths",
                   [](TSReport& R) {
                     // Kind -3 takes part in the widths: its 14 characters widen the first column
                     // from 2 to 14. The caption's room then becomes 15 + 4 + 1 = 20, so its text
                     // is padded by six.
                     AddData(R, {"ab", "x"});
                     AddData(R, {"d", "e"});
                     R.AddRowCell(-3).Text = "a long caption";
                   },
                   {"|--------------------|",
                    "| ab             | x |",
                    "| d              | e |",
                    "|----------------------|",
                    "| a long caption       |",
                    "|----------------------|"}},
        TTableCase{"PlainCaptionLongerThanTableIsNotCut",
                   [](TSReport& R) {
                     // The same text under kind -1 leaves the first column at 2. The caption runs
                     // past the table, and its two rules follow the caption's length, 16 dashes
                     // against the 8 of the top rule.
                     AddData(R, {"ab", "x"});
                     AddData(R, {"d", "e"});
                     AddCaption(R, "a long caption");
                   },
                   {"|--------|",
                    "| ab | x |",
                    "| d  | e |",
                    "|----------------|",
                    "| a long caption |",
                    "|----------------|"}},
        TTableCase{"ShortRowsDrawMissingCellsAsSpaces",
                   [](TSReport& R) {
                     // The second row has one cell; the two it lacks are drawn as blanks in the
                     // widths 2 and 1 set by the first row.
                     AddData(R, {"a", "bb", "e"});
                     AddData(R, {"dd"});
                   },
                   {"|-------------|", "| a  | bb | e |", "| dd |    |   |"}},
        TTableCase{"ColumnsOutliveClear",
                   [](TSReport& R) {
                     // Clear drops the rows but keeps the column count of five. The fifth column
                     // has no text left, so its width is 0 and just the two spaces around it are
                     // drawn.
                     AddData(R, {"1", "2", "3", "4", "5"});
                     R.Clear();
                     AddCaption(R, "T");
                     AddData(R, {"a", "b", "c", "d"});
                   },
                   {"|-----------------|", "| T               |", "|-----------------|", "| a | b | c | d |  |"}},
        TTableCase{"EmptyReport", [](TSReport&) {}, {}},
        TTableCase{"RowsWithoutCells",
                   [](TSReport& R) {
                     // No row ever gained a cell, so there are no columns: the rule shrinks to its
                     // two bars and a row to its opening one.
                     R.AddRow();
                     R.AddRow();
                   },
                   {"||", "|", "|"}}),
    [](const testing::TestParamInfo<TTableCase>& Info) { return std::string(Info.param.Name); });

// An index of zero or more makes a data row with cells up to it. A negative one becomes the row's
// kind, and the reference returned is to cell 0, the single cell made.
TEST(Report, AddRowCellMakesOneRowUpToThatCell) {
  TSReport Report;
  TReportRecord& Cell = Report.AddRowCell(2);
  ASSERT_EQ(Report.RowCount(), 1);
  TReportRow& Row = Report.Row(0);
  EXPECT_EQ(Row.Kind, 0);
  EXPECT_EQ(Row.Item->CellCount(), 3);
  EXPECT_EQ(&Cell, &Row.Item->Cell(2));
  EXPECT_EQ(Cell.Text, "");
  EXPECT_EQ(Cell.Width, 0);
  EXPECT_EQ(Report.MaxColumns(), 3);

  TReportRecord& Caption = Report.AddRowCell(-4);
  EXPECT_EQ(Report.RowCount(), 2);
  EXPECT_EQ(Report.Row(1).Kind, -4);
  EXPECT_EQ(&Caption, &Report.Row(1).Item->Cell(0));
  EXPECT_EQ(Report.Row(1).Item->CellCount(), 1);
}

// Row 3 is asked for in an empty report, so rows 0 to 2 appear as data rows without cells.
TEST(Report, RowAndRowCellFillInMissingRows) {
  TSReport Report;
  Report.RowCell(3, 1).Text = "v";
  EXPECT_EQ(Report.RowCount(), 4);
  for (int32_t Index = 0; Index < 3; ++Index) {
    EXPECT_EQ(Report.Row(Index).Kind, 0);
    EXPECT_EQ(Report.Row(Index).Item->CellCount(), 0);
  }
  EXPECT_EQ(Report.Row(3).Item->Cell(1).Text, "v");
  // A count already met, or a negative one, changes nothing and does not raise, unlike a negative
  // index to Row.
  Report.EnsureRows(1);
  Report.EnsureRows(-1);
  EXPECT_EQ(Report.RowCount(), 4);
  // Rows made on the way notify the report like any other.
  Report.Row(0).Item->Cell(4);
  EXPECT_EQ(Report.MaxColumns(), 5);
}

// The first row sets five columns, and neither a shorter row nor clearing the row and then the
// report lowers that.
TEST(Report, MaxColumnsIsOnlyRaised) {
  TSReport Report;
  Report.AddRowCell(4);
  AddData(Report, {"a", "b"});
  EXPECT_EQ(Report.MaxColumns(), 5);
  Report.Row(0).Item->Clear();
  Report.Clear();
  EXPECT_EQ(Report.RowCount(), 0);
  EXPECT_EQ(Report.MaxColumns(), 5);
  // Only rows of this report notify it.
  TSReportItem Stray;
  Stray.Cell(9);
  EXPECT_EQ(Report.MaxColumns(), 5);
}

// In the caption call the column -1 is valid and the row index alone is at fault, so the check on
// Kind shows that the existing row was not turned into a caption. A new report for each call keeps
// one call's effects out of the next.
TEST(Report, NegativeRowIndexRaisesAndCreatesNothing) {
  const std::vector<std::pair<const char*, std::function<void(TSReport&)>>> Calls = {
      {"Row", [](TSReport& R) { R.Row(-1); }},
      {"RowCell data", [](TSReport& R) { R.RowCell(-1, 2); }},
      {"RowCell caption", [](TSReport& R) { R.RowCell(-3, -1); }},
      {"Item cell", [](TSReport& R) { R.Row(0).Item->Cell(-1); }},
  };
  for (const auto& [Name, Call] : Calls) {
    TSReport Report;
    AddData(Report, {"a", "b"});
    EXPECT_THROW(Call(Report), std::out_of_range) << Name;
    EXPECT_EQ(Report.RowCount(), 1) << Name;
    EXPECT_EQ(Report.Row(0).Kind, 0) << Name;
    EXPECT_EQ(Report.Row(0).Item->CellCount(), 2) << Name;
    EXPECT_EQ(Report.MaxColumns(), 2) << Name;
  }
}

TEST(Report, RowAndCellReferencesSurviveGrowth) {
  TSReport Report;
  TReportRow& First = Report.AddRow();
  TReportRecord& FirstCell = First.Item->Cell(0);
  TReportRecord& Caption = Report.AddRowCell(-1);
  for (int32_t Index = 0; Index < 1000; ++Index) AddData(Report, {"x", "y", "z"});
  // There are 1002 rows by now, so this adds 499 in one step, on top of the growth row by row. The
  // writes come after it, through references taken before.
  Report.Row(1500);
  First.Kind = -2;
  FirstCell.Text = "head";
  Caption.Text = "cap";
  for (int32_t Index = 1; Index < 500; ++Index) First.Item->Cell(Index);
  EXPECT_EQ(&First, &Report.Row(0));
  EXPECT_EQ(&FirstCell, &Report.Row(0).Item->Cell(0));
  EXPECT_EQ(&Caption, &Report.Row(1).Item->Cell(0));
  EXPECT_EQ(Report.Row(0).Kind, -2);
  EXPECT_EQ(Report.Row(0).Item->Cell(0).Text, "head");
  EXPECT_EQ(Report.Row(1).Item->Cell(0).Text, "cap");
  EXPECT_EQ(Report.MaxColumns(), 500);
}

// The caption row gains a second cell and the same widths as the data rows, 3 from "abc" and 1
// from "d". Its own long text counts for neither.
TEST(Report, RenderGrowsRowsAndSharesWidthsWithCaptions) {
  TSReport Report;
  AddCaption(Report, "a caption wider than any cell");
  AddData(Report, {"abc", "d"});
  AddData(Report, {"x"});
  RenderLines(Report);
  for (int32_t Row = 0; Row < Report.RowCount(); ++Row) {
    ASSERT_EQ(Report.Row(Row).Item->CellCount(), 2) << Row;
    EXPECT_EQ(Report.Row(Row).Item->Cell(0).Width, 3) << Row;
    EXPECT_EQ(Report.Row(Row).Item->Cell(1).Width, 1) << Row;
  }
}

// The second drawing must equal the first, so the cells and widths stored by one Render may not
// alter the next.
TEST(Report, RenderAppendsWithoutClearingAndRepeats) {
  TSReport Report;
  AddData(Report, {"a", "b"});
  TStringList Lines;
  Lines.Add("kept");
  Report.Render(Lines);
  Report.Render(Lines);
  EXPECT_EQ(Lines.Lines(), (TLines{"kept", "|-------|", "| a | b |", "|-------|", "| a | b |"}));
}

// Widths follow the texts at each drawing, not the texts at the first one.
TEST(Report, RenderRecomputesWidths) {
  TSReport Report;
  AddData(Report, {"long text", "b"});
  RenderLines(Report);
  // The first drawing stored width 9. If widths were only ever raised, "s" would still be padded
  // to nine characters.
  Report.Row(0).Item->Cell(0).Text = "s";
  EXPECT_EQ(RenderLines(Report), (TLines{"|-------|", "| s | b |"}));
}

}  // namespace
