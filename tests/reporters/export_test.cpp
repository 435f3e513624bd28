// The exports: exact Markdown and CSV, JSON read back as data, and the comparison with
// a saved result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baseline.h"
#include "csv_report.h"
#include "fixture_dir.h"
#include "json_report.h"
#include "markdown_report.h"
#include "run_engine.h"
#include "run_summary.h"

namespace {

using nlohmann::json;

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::stringstream Content;
  Content << Stream.rdbuf();
  return Content.str();
}


// Every mode prints the same figures; FastMM is missing; a comma and a quote in the
// error output test the CSV quoting.
const char* const StdScript =
    "MATCH /mode=alpha /size=800\nOUT 2x1@2\\nchecksum 0000000a\\n\nERR bad, \"worse\"\\n\nEXIT 1\n"
    "MATCH *\nOUT 0.5x1@2\\nchecksum 0000000a\\nsamples 3 0.49 0.5 0.51\\n\n";

// A run of the fixed plan against fixture children, its measured parts made fixed.
TRunRecord FixtureRecord(int Repeat) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", StdScript);
  TRunEngine Run;
  Run.FProgramDir = Dir.Path().string() + "/";
  Run.FOptions.FRepeat = Repeat;
  Run.FOptions.FPinMode = TPinMode::None;
  Run.FCpuName = "Test | CPU";
  Run.FRunChild = [](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
    TChildOutcome Outcome = RunChild(Command, Output, Errors);
    Outcome.FUserSeconds = 0.25;
    Outcome.FSystemSeconds = 0.125;
    return Outcome;
  };
  TRunRecord Record = Run.Execute();
  Record.FStartTime = "2026-12-16T10:00:00Z";
  return Record;
}

TEST(Export, MarkdownOfASingleRun) {
  EXPECT_EQ(RunMarkdown(FixtureRecord(1), Summarize(FixtureRecord(1))),
            "## test_qvx: Test \\| CPU\n"
            "\n"
            "One run per cell, children not pinned, 2026-12-16T10:00:00Z.\n"
            "\n"
            "### 256x256, 2000 frames\n"
            "\n"
            "| Mode | Default sec | Default bps | Default fillrate | FastMM sec | FastMM bps | FastMM fillrate |\n"
            "|---|---:|---:|---:|---:|---:|---:|\n"
            "| Draw (copy) | 0.5 | 1 | 2 | – | – | – |\n"
            "| Draw alpha | 0.5 | 1 | 2 | – | – | – |\n"
            "| Draw alpha (MMX) | 0.5 | 1 | 2 | – | – | – |\n"
            "| Fill MMX | 0.5 | 1 | 2 | – | – | – |\n"
            "| Fill SSE | 0.5 | 1 | 2 | – | – | – |\n"
            "\n"
            "### 800x600, 1000 frames\n"
            "\n"
            "| Mode | Default sec | Default bps | Default fillrate | FastMM sec | FastMM bps | FastMM fillrate |\n"
            "|---|---:|---:|---:|---:|---:|---:|\n"
            "| Draw (copy) | 0.5 | 1 | 2 | – | – | – |\n"
            "| Draw alpha | 2 | 1 | 2 | – | – | – |\n"
            "| Draw alpha (MMX) | 0.5 | 1 | 2 | – | – | – |\n"
            "\n"
            "Total time: 5.50 sec\n"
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
            "test,allocator,program,mode,label,width,height,count,repetition,seconds,bps,fillrate,checksum,"
            "exit_status,cpu_seconds");
  // Default and FastMM alternate; the missing FastMM program never started.
  EXPECT_EQ(Rows[1], "1,Default,bench_std.exe,draw,Draw (copy),256,256,2000,1,0.500000,1,2,0000000a,0,0.375000");
  EXPECT_EQ(Rows[2], "2,FastMM,bench_fmm.exe,draw,Draw (copy),256,256,2000,1,,,,,not started: not found,");
  EXPECT_EQ(Rows[3], "2,FastMM,bench_fmm.exe,draw,Draw (copy),256,256,2000,2,,,,,not started: not found,");
  EXPECT_EQ(Rows[4], "1,Default,bench_std.exe,draw,Draw (copy),256,256,2000,2,0.500000,1,2,0000000a,0,0.375000");
  EXPECT_EQ(Rows[25], "3,Default,bench_std.exe,alpha,Draw alpha,800,600,1000,1,2.000000,1,2,0000000a,1,0.375000");
}

TEST(Export, JsonHoldsTheWholeRecord) {
  const TRunRecord Record = FixtureRecord(2);
  const json Document = json::parse(RunJson(Record, Summarize(Record)).dump());
  EXPECT_EQ(Document["schema_version"], ResultSchemaVersion);
  for (const char* Key : {"tool", "time", "processor", "allocators", "machine", "repeat", "cells", "comparison"})
    EXPECT_TRUE(Document.contains(Key)) << Key;
  EXPECT_EQ(Document["processor"]["name"], "Test | CPU");
  EXPECT_EQ(Document["repeat"], 2);
  ASSERT_EQ(Document["cells"].size(), 16u);
  const json& First = Document["cells"][0];
  EXPECT_EQ(First["allocator"], "Default");
  EXPECT_EQ(First["mode"], "draw");
  ASSERT_EQ(First["runs"].size(), 2u);
  const json& Run = First["runs"][0];
  EXPECT_EQ(Run["seconds"], 0.5);
  EXPECT_EQ(Run["samples"], json::array({0.49, 0.5, 0.51}));
  EXPECT_EQ(Run["checksum"], "0000000a");
  EXPECT_EQ(Run["exit_status"], 0);
  EXPECT_EQ(Run["cpu_user_seconds"], 0.25);
  EXPECT_DOUBLE_EQ(Run["fillrate"].get<double>(), 256.0 * 256 * 2000 / 0.5 / 1e6);
  const json& Failed = Document["cells"][13]["runs"][0];
  EXPECT_EQ(Failed["started"], false);
  EXPECT_EQ(Failed["start_error"], "not found");
  EXPECT_EQ(Document["cells"][11]["runs"][0]["error_lines"],
            json::array({"bad, \"worse\"", "bench_std.exe /mode=alpha /size=800x600@1000: exit status 1"}));
  // No cell has both allocators, so there is nothing to compare.
  EXPECT_TRUE(Document["comparison"].empty());
}

TEST(Baseline, ComparedAcrossProcessorsAndPlansWithAWarning) {
  TRunRecord Record = FixtureRecord(1);
  TSavedRun Saved;
  Saved.FFile = "old.json";
  Saved.FCpuName = "Other CPU";
  Saved.FPlan = "full";
  Saved.FCells.push_back({"Default", "draw", 256, 256, 2000, {1.0}, {{0.9, 1.0, 1.1}}});
  Saved.FCells.push_back({"Default", "draw", 64, 64, 10, {1.0}, {{1.0}}});
  const TBaselineComparison Comparison = CompareWithBaseline(Record, Saved);
  ASSERT_EQ(Comparison.FCells.size(), 1u);
  EXPECT_EQ(Comparison.FCells[0].FEstimate.FVerdict, TVerdict::Faster);
  EXPECT_DOUBLE_EQ(Comparison.FCells[0].FEstimate.FRatio, 0.5);
  EXPECT_EQ(Comparison.FWarnings,
            (std::vector<std::string>{
                "The baseline ran on another processor: Other CPU",
                "The baseline ran the full plan, this run the fixed plan",
                "Not in the baseline: Default Draw alpha 256x256, Default Draw alpha (MMX) 256x256, Default Fill MMX "
                "256x256, Default Fill SSE 256x256, Default Draw (copy) 800x600, Default Draw alpha 800x600, Default "
                "Draw alpha (MMX) 800x600",
                "1 cell(s) of the baseline have no counterpart in this run"}));
}

}  // namespace

namespace {

}  // namespace
