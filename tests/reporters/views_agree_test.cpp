// Every view of one record reads the same figures: the plain table, Markdown, CSV, JSON
// and the HTML page share one formatter and one summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixed_text.h"
#include "golden_record.h"
#include "reporters.h"
#include "run_summary.h"

namespace {

using nlohmann::json;

std::string Write(const char* Format, const TRunRecord& Record, const TRunSummary& Summary) {
  TStringSink Sink;
  FindReporter(Format)->FWrite(Record, Summary, Sink);
  return Sink.FText;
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
  ASSERT_EQ(Json["comparison"].size(), Summary.FAllocators.size());
  for (std::size_t I = 0; I < Summary.FAllocators.size(); ++I) {
    const TRatioEstimate& E = Summary.FAllocators[I].FEstimate;
    const std::string Ratio = FormatFixed(E.FRatio, 2);
    for (const std::string* View : {&Table, &Markdown, &Html})
      EXPECT_NE(View->find(Ratio), std::string::npos) << Ratio;
    EXPECT_DOUBLE_EQ(Json["comparison"][I]["ratio"].get<double>(), E.FRatio);
  }
  EXPECT_DOUBLE_EQ(Json["total_seconds"].get<double>(), Summary.FTotalTime);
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
