// The exports: exact Markdown and CSV, JSON read back as data, and the comparison with
// a saved result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baseline.h"
#include "comparison_json.h"
#include "csv_report.h"
#include "golden_record.h"
#include "json_report.h"
#include "markdown_report.h"
#include "reporters.h"
#include "run_fields.h"
#include "run_summary.h"
#include "warning_text.h"

namespace {

using nlohmann::json;



TRunRecord FixtureRecord(int Repeat) {
  TRunRecord Record = GoldenRecord(Repeat);
  Record.FCpuName = "Test | CPU";
  return Record;
}

std::string WriteJson(const TRunRecord& Record) {
  TStringSink Sink;
  FindReporter("json")->FWrite(Record, Summarize(Record), Sink);
  return Sink.FText;
}

TEST(Export, MarkdownOfASingleRun) {
  const TRunRecord Record = FixtureRecord(1);
  EXPECT_EQ(RunMarkdown(Record, Summarize(Record)),
            "## test_qvx: Test \\| CPU\n"
            "\n"
            "One run per cell, children pinned to processor 1, 2026-12-16T03:00:00Z.\n"
            "\n"
            "### Notes\n"
            "\n"
            "- The processors differ: processor 0 took 1.20 times as long as processor 1 in the memory probe; every "
            "child ran on processor 1\n"
            "\n"
            "### 256x256, 2000 frames\n"
            "\n"
            "| Mode | Default sec (wall, s) | Default sec precise (wall, s) | Default processor time (s) "
            "| Default bps (1/s) | Default fillrate (Mpix/s) | FastMM sec (wall, s) | FastMM sec precise (wall, s) "
            "| FastMM processor time (s) | FastMM bps (1/s) | FastMM fillrate (Mpix/s) |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
            "| Draw (copy) | 0.1311 | 0.131072 | 0.12714 | 15258.8 | 1000.0 | 0.1049 | 0.104858 | 0.101712 | 19073.5 | 1250.0 |\n"
            "| Draw alpha | 0.0655 | 0.065536 | 0.0635699 | 30517.6 | 2000.0 | 0.0819 | 0.08192 | 0.0794624 | 24414.1 | 1600.0 |\n"
            "| Draw alpha (MMX) | 0.0437 | 0.0436907 | 0.0423799 | 45776.4 | 3000.0 | 0.0437 | 0.0436907 | 0.0423799 | 45776.4 | 3000.0 |\n"
            "| Fill MMX | 0.0328 | 0.032768 | 0.031785 | 61035.2 | 4000.0 | 0.0298 | 0.0297891 | 0.0288954 | 67138.7 | 4400.0 |\n"
            "| Fill SSE | 0.0262 | 0.0262144 | 0.025428 | 76293.9 | 5000.0 | 0.0291 | 0.0291271 | 0.0282533 | 68664.6 | 4500.0 |\n"
            "\n"
            "### 800x600, 1000 frames\n"
            "\n"
            "| Mode | Default sec (wall, s) | Default sec precise (wall, s) | Default processor time (s) "
            "| Default bps (1/s) | Default fillrate (Mpix/s) | FastMM sec (wall, s) | FastMM sec precise (wall, s) "
            "| FastMM processor time (s) | FastMM bps (1/s) | FastMM fillrate (Mpix/s) |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
            "| Draw (copy) | 0.4800 | 0.48 | 0.4656 | 2083.3 | 1000.0 | 0.3840 | 0.384 | 0.37248 | 2604.2 | 1250.0 |\n"
            "| Draw alpha | 0.2400 | 0.24 | 0.2328 | 4166.7 | 2000.0 | 0.3000 | 0.3 | 0.291 | 3333.3 | 1600.0 |\n"
            "| Draw alpha (MMX) | 0.1600 | 0.16 | 0.1552 | 6250.0 | 3000.0 | 0.1600 | 0.16 | 0.1552 | 6250.0 | 3000.0 |\n"
            "\n"
            "Total time: 2.31 sec, the sum of the sec column (wall); the run took 42.0 s\n"
            "\n"
            "### Errors\n"
            "\n"
            "~~~\n"
            "bad, \"worse\"\n"
            "bench_std.exe /mode=alpha /size=800x600@1000: exit status 1\n"
            "~~~\n");
}

TEST(Export, CsvHasOneRowPerStart) {
  const TRunRecord Record = FixtureRecord(2);
  const std::string Csv = RunCsv(Record, Summarize(Record));
  std::vector<std::string> Rows;
  for (std::size_t Start = 0; Start < Csv.size();) {
    const std::size_t End = Csv.find("\r\n", Start);
    ASSERT_NE(End, std::string::npos) << "every row ends in CR LF";
    Rows.push_back(Csv.substr(Start, End - Start));
    Start = End + 2;
  }
  ASSERT_EQ(Rows.size(), 1u + 16u * 2u);
  EXPECT_EQ(Rows[0],
            "test,allocator,program,mode,label,width,height,count,repetition,seconds_text,seconds,bitmaps_per_second,"
            "fillrate_mpix_per_second,checksum,exit_status,cpu_seconds,processor_seconds");
  // The child's 4-decimal text beside the samples' median at 6 significant digits, and
  // the processor-time samples' median last; repetitions count from 0, as in JSON.
  EXPECT_EQ(Rows[1],
            "1,Default,bench_std.exe,draw,Draw (copy),256,256,2000,0,0.1311,0.131072,15258.8,1000.0,0000000a,0,0.375000,0.12714");
  EXPECT_EQ(Rows[12],
            "3,Default,bench_std.exe,alpha,Draw alpha,800,600,1000,0,0.2400,0.24,4166.7,2000.0,0000000a,1,0.375000,0.2328");
  EXPECT_EQ(Rows[17],
            "1,Default,bench_std.exe,draw,Draw (copy),256,256,2000,1,0.1298,0.129774,15411.4,1010.0,0000000a,0,0.375000,0.125881");
}

// The processor comes from the run's record, not from the machine the export runs on.
TEST(Export, JsonHoldsTheWholeRecord) {
  const TRunRecord Record = FixtureRecord(2);
  const json Document = json::parse(RunJson(Record, Summarize(Record)).dump());
  EXPECT_EQ(Document["schema_version"], ResultSchemaVersion);
  for (const char* Key : {"tool", "time", "processor", "allocators", "machine", "repeat", "cells", "comparisons"})
    EXPECT_TRUE(Document.contains(Key)) << Key;
  EXPECT_EQ(Document["processor"]["name"], "Test | CPU");
  EXPECT_EQ(Document["processor"]["family"], 15);
  EXPECT_EQ(Document["processor"]["model"], 4);
  EXPECT_EQ(Document["processor"]["signature"], "0x00000F4A");
  EXPECT_EQ(Document["processor"]["extensions"], json::array({"MMX", "SSE", "SSE2"}));
  EXPECT_EQ(Document["repeat"], 2);
  ASSERT_EQ(Document["cells"].size(), 16u);
  const json& First = Document["cells"][0];
  EXPECT_EQ(First["allocator"], "Default");
  EXPECT_EQ(First["mode"], "draw");
  ASSERT_EQ(First["runs"].size(), 2u);
  const json& Run = First["runs"][0];
  EXPECT_DOUBLE_EQ(Run["seconds"].get<double>(), 0.131072);
  EXPECT_EQ(Run["seconds_text"], "0.1311");
  EXPECT_EQ(Run["samples"].size(), 2u);
  EXPECT_EQ(Run["checksum"], "0000000a");
  EXPECT_EQ(Run["exit_status"], 0);
  EXPECT_EQ(Run["cpu_user_seconds"], 0.25);
  EXPECT_DOUBLE_EQ(Run["fillrate"].get<double>(), 1000.0);
  EXPECT_EQ(Document["cells"][11]["runs"][0]["error_lines"],
            json::array({"bad, \"worse\"", "bench_std.exe /mode=alpha /size=800x600@1000: exit status 1"}));
  EXPECT_EQ(Document["errors"].size(), 2u);
  // Every cell ran with both allocators.
  ASSERT_EQ(ComparisonOf(Document, "allocators")["cells"].size(), 8u);
  EXPECT_EQ(ComparisonOf(Document, "allocators")["cells"][0]["verdict"], "FastMM faster");
  EXPECT_EQ(ComparisonOf(Document, "allocators")["cells"][1]["verdict"], "FastMM slower");
}

// Every finite seconds a start can hold is written: the precise seconds to six
// significant digits, the smallest subnormal and the largest double included.
TEST(Export, JsonWritesEveryFiniteSeconds) {
  const struct {
    double FSeconds;
    double FPrecise;
  } Cases[] = {{5e-324, 4.94066e-324}, {2.2250738585072014e-308, 2.22507e-308}, {1.7976931348623157e308, 1.79769e308},
               {0.1234567, 0.123457}, {0.0, 0.0}};
  for (const auto& Case : Cases) {
    TRunRecord Record = FixtureRecord(1);
    Record.FStarts[0].FSeconds = Case.FSeconds;
    Record.FStarts[0].FSamples.clear();
    json Document;
    ASSERT_NO_THROW(Document = json::parse(WriteJson(Record))) << Case.FSeconds;
    EXPECT_EQ(Document["cells"][0]["runs"][0]["seconds_precise"].get<double>(), Case.FPrecise) << Case.FSeconds;
  }
}

// A child's text renders as text in Markdown, stays text in a spreadsheet, and bytes
// that are not UTF-8 become U+FFFD in every export.
TEST(Export, HostileChildTexts) {
  TRunRecord Record = FixtureRecord(1);
  TStartRecord& First = Record.FStarts[0];
  First.FBpsText = "[x](http://e)";
  First.FFillrateText = "=HYPERLINK(\"http://e\")";
  First.FErrorLines = {"~~~", "~~~~~ ```` # <img src=x onerror=alert(1)>", "bad \xff byte"};
  const TRunSummary Summary = Summarize(Record);
  const std::string Markdown = RunMarkdown(Record, Summary);
  EXPECT_NE(Markdown.find("| \\[x\\](http://e) |"), std::string::npos) << Markdown;
  // The fence is longer than any run of tildes or backticks inside it.
  EXPECT_NE(Markdown.find("\n~~~~~~\n~~~\n~~~~~ ```` # <img src=x onerror=alert(1)>\nbad \xEF\xBF\xBD byte\n"),
            std::string::npos)
      << Markdown;
  EXPECT_EQ(Markdown.find('\xff'), std::string::npos);

  const std::string Csv = RunCsv(Record, Summary);
  EXPECT_NE(Csv.find(",\"'=HYPERLINK(\"\"http://e\"\")\","), std::string::npos) << Csv;
  // Numbers keep their sign.
  const struct {
    const char* FText;
    const char* FField;
  } Cells[] = {{"-5", ",-5,"}, {"+1.5", ",+1.5,"}, {"-cmd", ",'-cmd,"}, {"@SUM(A1)", ",'@SUM(A1),"}};
  for (const auto& Cell : Cells) {
    First.FBpsText = Cell.FText;
    EXPECT_NE(RunCsv(Record, Summary).find(Cell.FField), std::string::npos) << Cell.FText;
  }
}

// A child's ESC and BEL sequences and the C1 controls (encoded, and as bare bytes) never
// reach a file that `cat` shows: every view writes them by its rule, visible escapes in
// Markdown and CSV, U+FFFD in HTML, JSON's escapes in JSON. The plain table is made
// safe where it meets a terminal (tests/cli/hostile_output_test.cpp).
TEST(Export, NoViewPassesTerminalCommands) {
  const std::string Hostile = "a\x1b[2Jb\x07" "c\xC2\x9B" "d\xC2\x9D" "e\x9B" "f";
  TRunRecord Record = FixtureRecord(1);
  Record.FCpuName = Hostile;
  Record.FStarts[0].FBpsText = Hostile;
  Record.FStarts[0].FErrorLines = {Hostile};
  const TRunSummary Summary = Summarize(Record);
  const struct {
    const char* FView;
    std::string FShown;
  } Cases[] = {
      {"markdown", "## test_qvx: a\\\\x1b\\[2Jb\\\\x07c\\\\u009bd\\\\u009de\\\\x9bf\n"},
      {"markdown", "\n~~~\na\\x1b[2Jb\\x07c\\u009bd\\u009de\\x9bf\n"},
      {"csv", ",a\\x1b[2Jb\\x07c\\u009bd\\u009de\\x9bf,"},
      {"html", "<title>test_qvx: a\xEF\xBF\xBD[2Jb\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\xEF\xBF\xBD" "e\xEF\xBF\xBD" "f</title>"},
      {"json", "\"a\\u001b[2Jb\\u0007c\\u009bd\\u009de\xEF\xBF\xBD" "f\""},
  };
  for (const auto& Case : Cases) {
    TStringSink Sink;
    FindReporter(Case.FView)->FWrite(Record, Summary, Sink);
    EXPECT_NE(Sink.FText.find(Case.FShown), std::string::npos) << Case.FView << "\n" << Sink.FText;
    EXPECT_EQ(Sink.FText.find_first_of(std::string("\x1b\x07\x9b\x9d")), std::string::npos) << Case.FView;
  }
}

// What the run noticed reaches the Markdown as a list of notes, and the HTML page.
TEST(Export, WarningsTravelWithTheFigures) {
  TRunRecord Record = FixtureRecord(1);
  Record.FProbes = {{0, 0.001}, {1, 0.002}};
  const TRunSummary Summary = Summarize(Record);
  ASSERT_FALSE(Summary.FWarnings.empty());
  const std::string Markdown = RunMarkdown(Record, Summary);
  const std::size_t Notes = Markdown.find("\n### Notes\n\n");
  ASSERT_NE(Notes, std::string::npos) << Markdown;
  EXPECT_LT(Notes, Markdown.find("\n### 256x256"));
  TStringSink Html;
  FindReporter("html")->FWrite(Record, Summary, Html);
  for (const std::string& Warning : WarningTexts(Record, Summary)) {
    EXPECT_NE(Markdown.find("- " + Warning + "\n", Notes), std::string::npos) << Warning;
    EXPECT_NE(Html.FText.find(Warning), std::string::npos) << Warning;
  }
}

bool IsRule(const std::string& Line) { return Line.size() >= 2 && Line.rfind("|-", 0) == 0; }

// The boxes of the plain output: runs of lines that start with "|". Two rules in a row
// end one box and begin the next: inside a box a rule is never doubled.
std::vector<std::vector<std::string>> Boxes(const std::string& Text) {
  std::vector<std::vector<std::string>> Result;
  bool Open = false;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    const std::size_t End = Text.find('\n', Start);
    const std::string Line = Text.substr(Start, End - Start);
    Start = End == std::string::npos ? Text.size() : End + 1;
    const bool Boxed = !Line.empty() && Line[0] == '|';
    if (Boxed && (!Open || (IsRule(Line) && IsRule(Result.back().back()) && Result.back().size() > 1)))
      Result.emplace_back();
    if (Boxed) Result.back().push_back(Line);
    Open = Boxed;
  }
  return Result;
}

// Every line of every box is as wide as its rules: the result table, the allocator
// comparison and the baseline comparison, whose captions (the verdict rules, a
// baseline's path) are longer or shorter than their rows.
TEST(Table, EveryBoxLinesUp) {
  const TRunRecord Record = FixtureRecord(3);
  TSavedRun Saved;
  Saved.FCpuName = Record.FCpuName;
  Saved.FPlan = "fixed";
  Saved.FCells.push_back({"Default", "draw", 256, 256, 2000, {0.1, 0.2}, {{0.1}, {0.2}}, {}, {}});
  for (const std::string File : {"b.json", "/a/rather/long/directory/name/that/goes/on/and/on/baseline.json"}) {
    Saved.FFile = File;
    TStringSink Sink;
    FindReporter("table")->FWrite(Record, Summarize(Record, &Saved), Sink);
    const std::vector<std::vector<std::string>> Found = Boxes(Sink.FText);
    ASSERT_EQ(Found.size(), 3u) << Sink.FText;
    for (const std::vector<std::string>& Box : Found)
      for (const std::string& Line : Box) {
        EXPECT_EQ(Line.size(), Box.front().size()) << File << "\n" << Line;
        EXPECT_EQ(Line.back(), '|') << Line;
      }
  }
}

// A cell whose text escaping lengthens (a child's ESC in its seconds, bps or fill rate
// text) keeps the borders in line: the columns are laid out from the escaped text.
TEST(Table, EscapedCellsLineUp) {
  const struct {
    const char* FName;
    std::string TStartRecord::*FField;
  } Cases[] = {{"seconds", &TStartRecord::FSecondsText},
               {"bps", &TStartRecord::FBpsText},
               {"fill rate", &TStartRecord::FFillrateText}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TRunRecord Record = FixtureRecord(1);
    Record.FStarts[0].*Case.FField = "1.0\x1b[2J000";
    TStringSink Sink;
    FindReporter("table")->FWrite(Record, Summarize(Record), Sink);
    EXPECT_NE(Sink.FText.find("1.0\\x1b[2J000"), std::string::npos) << Sink.FText;
    const std::vector<std::vector<std::string>> Found = Boxes(Sink.FText);
    ASSERT_FALSE(Found.empty()) << Sink.FText;
    for (const std::string& Line : Found.front()) EXPECT_EQ(Line.size(), Found.front().front().size()) << Line;
  }
}

TEST(Baseline, ComparedAcrossProcessorsAndPlansWithAWarning) {
  TRunRecord Record = FixtureRecord(1);
  TSavedRun Saved;
  Saved.FFile = "old.json";
  Saved.FCpuName = "Other CPU";
  Saved.FPlan = "full";
  Saved.FCells.push_back({"Default", "draw", 256, 256, 2000, {1.0}, {{0.9, 1.0, 1.1}}, {}, {}});
  Saved.FCells.push_back({"Default", "draw", 64, 64, 10, {1.0}, {{1.0}}, {}, {}});
  Saved.FReferences = Record.FReferences;
  const TComparison Comparison = CompareWithBaseline(Record, Saved);
  ASSERT_EQ(Comparison.FCells.size(), 1u);
  EXPECT_EQ(Comparison.FCells[0].FEstimate.FVerdict, TVerdict::Faster);
  EXPECT_DOUBLE_EQ(Comparison.FCells[0].FEstimate.FRatio, 0.131072);
  EXPECT_EQ(BaselineWarningTexts(Record, Comparison),
            (std::vector<std::string>{
                "The baseline ran on another processor: Other CPU",
                "The baseline ran the full plan, this run the fixed plan",
                "Not in the baseline: Default Draw alpha 256x256, Default Draw alpha (MMX) 256x256, Default Fill MMX "
                "256x256, Default Fill SSE 256x256, FastMM Draw (copy) 256x256, FastMM Draw alpha 256x256, FastMM "
                "Draw alpha (MMX) 256x256, FastMM Fill MMX 256x256, FastMM Fill SSE 256x256, Default Draw (copy) "
                "800x600, Default Draw alpha 800x600, Default Draw alpha (MMX) 800x600, FastMM Draw (copy) 800x600, "
                "FastMM Draw alpha 800x600, FastMM Draw alpha (MMX) 800x600",
                "1 cell(s) of the baseline have no counterpart in this run"}));
}

}  // namespace

namespace {

}  // namespace
