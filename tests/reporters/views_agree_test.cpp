// Every view of one record reads the same figures: the plain table, Markdown, CSV, JSON
// and the HTML page share one formatter and one summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comparison_json.h"
#include "fixed_text.h"
#include "golden_record.h"
#include "reporters.h"
#include "view_text.h"
#include "run_summary.h"

namespace {

using nlohmann::json;

std::string Write(const char* Format, const TRunRecord& Record, const TRunSummary& Summary) {
  return ViewText(Format, Record, Summary);
}

// The cells of Label's row in the Markdown table of a Width x Height picture, the
// label first; empty when there is no such row.
std::vector<std::string> MarkdownRow(const std::string& Markdown, int Width, int Height, const std::string& Label) {
  const std::size_t Section = Markdown.find("\n### " + std::to_string(Width) + "x" + std::to_string(Height) + ",");
  if (Section == std::string::npos) return {};
  const std::size_t Row = Markdown.find("\n| " + Label + " | ", Section);
  if (Row == std::string::npos) return {};
  const std::string Line = Markdown.substr(Row + 3, Markdown.find('\n', Row + 1) - Row - 3);
  std::vector<std::string> Columns;
  for (std::size_t Start = 0, Bar; (Bar = Line.find(" |", Start)) != std::string::npos; Start = Bar + 3)
    Columns.push_back(Line.substr(Start, Bar - Start));
  return Columns;
}

// One Default start of draw and one of alpha whose seconds texts add up to 2.675.
TRunRecord TotalOnAHalf() {
  TRunRecord Record;
  Record.FCpuName = "X";
  Record.FTests = MakeTestPlan(false);
  const char* const Texts[][3] = {{"1.2500", "1600.0", "104.9"}, {"1.4250", "1403.5", "92.0"}};
  for (int Mode = 0; Mode < 2; ++Mode) {
    TStartRecord Start;
    Start.FMode = Mode;
    Start.FHaveResult = true;
    Start.FSecondsText = Texts[Mode][0];
    Start.FBpsText = Texts[Mode][1];
    Start.FFillrateText = Texts[Mode][2];
    Start.FSeconds = ParseNumber(Start.FSecondsText);
    Record.FStarts.push_back(Start);
  }
  return Record;
}

TEST(ViewsAgree, TheTotalReadsTheSameEverywhere) {
  const TRunRecord Record = TotalOnAHalf();
  const TRunSummary Summary = Summarize(Record);
  // The double nearest 2.675 lies just below it: a formatter that rounds the double
  // itself prints 2.67, the table's rule 2.68.
  ASSERT_EQ(Summary.FTotalTime, 2.675);
  for (const char* Format : {"table", "markdown", "html"})
    EXPECT_NE(Write(Format, Record, Summary).find("Total time: 2.68 sec"), std::string::npos) << Format;
  EXPECT_DOUBLE_EQ(json::parse(Write("json", Record, Summary))["total_seconds"].get<double>(), 1.25 + 1.425);
  // The children's own texts, the same in every view that shows them.
  for (const char* Format : {"table", "markdown", "csv", "html", "json"})
    for (const char* Text : {"1600.0", "104.9", "1403.5", "92.0"})
      EXPECT_NE(Write(Format, Record, Summary).find(Text), std::string::npos) << Format << " " << Text;
}

// Repeated runs: each cell's median figures and each allocator ratio, as the summary
// gives them, appear in every view that shows them.
TEST(ViewsAgree, MediansAndRatiosOfRepeatedRuns) {
  const TRunRecord Record = GoldenRecord(3);
  const TRunSummary Summary = Summarize(Record);
  const std::string Table = Write("table", Record, Summary);
  const std::string Markdown = Write("markdown", Record, Summary);
  const std::string Html = Write("html", Record, Summary);
  for (const TCellSummary& Cell : Summary.FCells) {
    ASSERT_TRUE(Cell.FHave);
    const std::string Row = std::string(ModeAt(Cell.FMode).FLabel) + " ";
    for (const std::string& Figure : {Cell.FSeconds, Cell.FBps, Cell.FFillrate}) {
      EXPECT_NE(Table.find(Figure), std::string::npos) << "table " << Row << Figure;
      EXPECT_NE(Markdown.find(Figure), std::string::npos) << "markdown " << Row << Figure;
    }
    EXPECT_NE(Html.find(": " + Cell.FFillrate + " Mpix/s"), std::string::npos) << "html " << Row << Cell.FFillrate;
  }
  const json Json = json::parse(Write("json", Record, Summary));
  ASSERT_EQ(ComparisonOf(Json, "allocators")["cells"].size(), Summary.FAllocators.FCells.size());
  for (std::size_t I = 0; I < Summary.FAllocators.FCells.size(); ++I) {
    const TRatioEstimate& E = Summary.FAllocators.FCells[I].FEstimate;
    const std::string Ratio = FormatFixed(E.FRatio, 2);
    for (const std::string* View : {&Table, &Markdown, &Html})
      EXPECT_NE(View->find(Ratio), std::string::npos) << Ratio;
    EXPECT_DOUBLE_EQ(ComparisonOf(Json, "allocators")["cells"][I]["ratio"].get<double>(), E.FRatio);
  }
  EXPECT_DOUBLE_EQ(Json["total_seconds"].get<double>(), Summary.FTotalTime);
  // Markdown's precise seconds and processor time are the medians of the figures JSON
  // gives each run, in the allocator's own columns of the cell's row.
  for (const json& Cell : Json["cells"]) {
    const std::vector<std::string> Columns =
        MarkdownRow(Markdown, Cell["width"].get<int>(), Cell["height"].get<int>(), Cell["label"].get<std::string>());
    ASSERT_EQ(Columns.size(), 11u) << Cell["label"];
    const std::size_t First = Cell["allocator"] == "Default" ? 2 : 7;
    for (const auto& [Key, Column] : {std::pair{"seconds_precise", First}, std::pair{"processor_seconds", First + 1}}) {
      std::vector<double> Figures;
      for (const json& Run : Cell["runs"]) Figures.push_back(Run[Key].get<double>());
      ASSERT_EQ(Figures.size(), 3u);
      std::sort(Figures.begin(), Figures.end());
      EXPECT_EQ(Columns[Column], FormatSignificant(Figures[1], 6))
          << Key << " " << Cell["allocator"] << " " << Cell["label"] << " " << Cell["width"];
    }
  }
  EXPECT_NE(Table.find("Total time: " + FormatFixed(Summary.FTotalTime, 2) + " sec"), std::string::npos);
  EXPECT_NE(Markdown.find("Total time: " + FormatFixed(Summary.FTotalTime, 2) + " sec"), std::string::npos);
}

// The registry drives --format: every name finds its own entry.
TEST(Reporters, RegistryNamesEveryFormatOnce) {
  EXPECT_EQ(ReporterNames(), "table, markdown, csv, json or html");
  for (const TReporter& Reporter : Reporters()) EXPECT_EQ(FindReporter(Reporter.FName), &Reporter);
  EXPECT_EQ(FindReporter("xml"), nullptr);
}

}  // namespace
