// Cells of one row: growth, its notification, reference stability and the drawn line.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "report_item.h"
#include "string_list.h"

namespace {

// A row that records every grow notification it sends.
struct TRecordingRow {
  // The handler set in the constructor captures this, so a recording row must stay where it was
  // built.
  TSReportItem Item;
  std::vector<int32_t> Counts;
  TRecordingRow() {
    Item.FOnGrow = [this](TSReportItem& Row, int32_t Count) {
      EXPECT_EQ(&Row, &Item);
      Counts.push_back(Count);
    };
  }
};

// Asking an empty row for cell 2 makes cells 0 to 2 in one go. The reference is taken before the
// others are read, so the last check shows that reading existing cells does not move it.
TEST(ReportItem, NewCellsAreEmptyAndEarlierOnesAreFilledIn) {
  TSReportItem Item;
  TReportRecord& Third = Item.Cell(2);
  EXPECT_EQ(Item.CellCount(), 3);
  for (int32_t Index = 0; Index < 3; ++Index) {
    EXPECT_EQ(Item.Cell(Index).Text, "");
    EXPECT_EQ(Item.Cell(Index).Width, 0);
  }
  EXPECT_EQ(&Third, &Item.Cell(2));
}

// Cell(3) takes the row from 0 to 4 cells and sends 4; Cell(2) and EnsureCells(3) find enough and
// send nothing. Cell(5) adds two cells but sends a single 6. Clear sends nothing, yet the count
// starts from zero again, so Cell(0) sends 1.
TEST(ReportItem, NotifiesOncePerGrowthWithTheNewCount) {
  TRecordingRow Row;
  Row.Item.Cell(3);
  Row.Item.Cell(2);
  Row.Item.EnsureCells(3);
  Row.Item.Cell(5);
  Row.Item.Clear();
  EXPECT_EQ(Row.Item.CellCount(), 0);
  Row.Item.Cell(0);
  EXPECT_EQ(Row.Counts, (std::vector<int32_t>{4, 6, 1}));
}

// First is written again after 1999 further cells were added. Storage that moves its elements when
// it grows would leave that reference dangling.
TEST(ReportItem, CellReferencesSurviveGrowth) {
  TSReportItem Item;
  TReportRecord& First = Item.Cell(0);
  First.Text = "kept";
  for (int32_t Index = 1; Index < 2000; ++Index) Item.Cell(Index).Text = std::to_string(Index);
  First.Width = 7;
  EXPECT_EQ(&First, &Item.Cell(0));
  EXPECT_EQ(Item.Cell(0).Text, "kept");
  EXPECT_EQ(Item.Cell(0).Width, 7);
}

// A refused index must not grow the row first: Counts holds just the 2 sent by Cell(1).
TEST(ReportItem, NegativeIndexRaisesAndCreatesNothing) {
  TRecordingRow Row;
  EXPECT_THROW(Row.Item.Cell(-1), std::out_of_range);
  Row.Item.Cell(1);
  EXPECT_THROW(Row.Item.Cell(-5), std::out_of_range);
  EXPECT_EQ(Row.Item.CellCount(), 2);
  EXPECT_EQ(Row.Counts, (std::vector<int32_t>{2}));
}

TEST(ReportItem, RepeatChar) {
  const std::vector<std::pair<int32_t, std::string>> Cases = {{3, "---"}, {1, "-"}, {0, ""}, {-4, ""}};
  for (const auto& [Count, Expected] : Cases) EXPECT_EQ(TSReportItem::RepeatChar(Count, '-'), Expected) << Count;
}

// RenderRow on a hand-made row: data and caption lines with every rule combination.
struct TRenderRowCase {
  const char* Name;
  std::vector<std::pair<std::string, int32_t>> Cells;  // text, width
  bool Caption;
  bool RuleBefore;
  bool RuleAfter;
  std::vector<std::string> Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type.
void PrintTo(const TRenderRowCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RenderRowTest : public testing::TestWithParam<TRenderRowCase> {};

TEST_P(RenderRowTest, AppendsExactLines) {
  const TRenderRowCase& Case = GetParam();
  TSReportItem Item;
  for (std::size_t Index = 0; Index < Case.Cells.size(); ++Index) {
    TReportRecord& Record = Item.Cell(static_cast<int32_t>(Index));
    Record.Text = Case.Cells[Index].first;
    Record.Width = Case.Cells[Index].second;
  }
  TStringList Lines;
  Lines.Add("before");
  Item.RenderRow(Lines, Case.Caption, Case.RuleBefore, Case.RuleAfter);
  std::vector<std::string> Expected = {"before"};
  Expected.insert(Expected.end(), Case.Expected.begin(), Case.Expected.end());
  EXPECT_EQ(Lines.Lines(), Expected);
}

// A caption's text is padded to the sum of the widths plus twice the number of cells plus one:
// widths 3, 2 and 1 give 6 + 6 + 1 = 13, and the rule has two dashes more, 15. A text longer than
// its room is kept whole and the rule follows it, as "abcdef" in width 2 gets 8 dashes.
INSTANTIATE_TEST_SUITE_P(
    ReportItem, RenderRowTest,
    testing::Values(
        TRenderRowCase{"DataPadsToWidth", {{"ab", 4}, {"c", 1}}, false, false, false, {"| ab   | c |"}},
        TRenderRowCase{"DataTextWiderThanWidthIsKept", {{"abcdef", 2}}, false, true, true,
                       {"|--------|", "| abcdef |", "|--------|"}},
        TRenderRowCase{"DataWithoutCells", {}, false, true, true, {"||", "|", "||"}},
        TRenderRowCase{"CaptionSpansAllColumns", {{"Title", 3}, {"x", 2}, {"y", 1}}, true, true, false,
                       {"|---------------|", "| Title         |"}},
        TRenderRowCase{"CaptionLongerThanRoomIsNotCut", {{"A long caption", 1}, {"", 1}}, true, false, true,
                       {"| A long caption |", "|----------------|"}}),
    [](const testing::TestParamInfo<TRenderRowCase>& Info) { return std::string(Info.param.Name); });

// The padding is that of a row with no cells, 0 + 0 + 1 = 1, which with a space on either side
// makes the three spaces; the cell gained while drawing does not widen it.
TEST(ReportItem, CaptionOfRowWithoutCellsGainsCellZero) {
  TRecordingRow Row;
  TStringList Lines;
  Row.Item.RenderRow(Lines, true, false, false);
  EXPECT_EQ(Row.Item.CellCount(), 1);
  EXPECT_EQ(Row.Counts, (std::vector<int32_t>{1}));
  EXPECT_EQ(Lines.Lines(), (std::vector<std::string>{"|   |"}));
}

}  // namespace
