// The exports: exact Markdown and CSV, JSON read back as data, all-or-nothing output
// files, and comparisons with a saved result through the console runner.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "baseline.h"
#include "bitmap.h"
#include "bench_run.h"
#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"
#include "run_export.h"

namespace {

using nlohmann::json;

// Checks what the exporters and the console runner write, using scripted children whose figures
// are known beforehand. The tests of the single formats take a record from FixtureRecord, which
// runs the fixed plan in this process and then fixes the parts that vary. The tests of output
// files and baselines mostly go through RunCli and judge the runner's exit code, its streams and
// the files it leaves. The exit codes expected here are 0 for a finished run, 2 for an unusable
// baseline, 3 for an unreadable result and 4 for a run slower than its baseline.
std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::stringstream Content;
  // A file that cannot be opened reads as an empty string, at which json::parse in a caller
  // throws.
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
  // Only the Default program is added, so each FastMM cell of the record stands for a program that
  // was not found.
  Dir.AddChild("bench_std.exe", StdScript);
  TBenchRun Run;
  Run.FProgramDir = Dir.Path().string() + "/";
  Run.FOptions.FRepeat = Repeat;
  Run.FOptions.FPinMode = TPinMode::None;
  // The bar in the processor's name is there for the Markdown test, which expects it escaped, and
  // the JSON test, which expects it unchanged.
  Run.CreateRunState("Test | CPU");
  Run.FRunChild = [](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
    TChildOutcome Outcome = RunChild(Command, Output, Errors);
    // The child really runs and its output is kept; only the processor times, which differ from
    // run to run, are replaced. Their sum, 0.25 + 0.125 = 0.375, is the cpu_seconds column of the
    // CSV rows.
    Outcome.FUserSeconds = 0.25;
    Outcome.FSystemSeconds = 0.125;
    return Outcome;
  };
  TStringList Memo;
  Run.Run(Memo);
  TRunRecord Record = Run.FRecord;
  // Set after the run and on the copy, because the Markdown heading prints the start time and is
  // compared as exact text.
  Record.FStartTime = "2026-12-16T10:00:00Z";
  return Record;
}

TEST(Export, MarkdownOfASingleRun) {
  // The total adds up the Default cells alone: five of 0.5 s at 256x256, then 0.5 + 2 + 0.5 at
  // 800x600, which makes 5.50. The 2 s cell keeps its figures although its child ended with status
  // 1; the failure shows under Errors.
  EXPECT_EQ(RunMarkdown(FixtureRecord(1), nullptr),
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
  const std::string Csv = RunCsv(FixtureRecord(2), nullptr);
  std::vector<std::string> Rows;
  for (std::size_t Start = 0; Start < Csv.size();) {
    const std::size_t End = Csv.find("\r\n", Start);
    // This has to be an ASSERT: with End at npos, End + 2 wraps round to 1 and the loop would
    // never end.
    ASSERT_NE(End, std::string::npos) << "every row ends in CR LF";
    Rows.push_back(Csv.substr(Start, End - Start));
    Start = End + 2;
  }
  // The header row, then 16 cells (two allocators with five modes at 256x256 and three at 800x600)
  // times two repetitions, so 33 rows.
  ASSERT_EQ(Rows.size(), 1u + 16u * 2u);
  EXPECT_EQ(Rows[0],
            "test,allocator,program,mode,label,width,height,count,repetition,seconds,bps,fillrate,checksum,"
            "exit_status,cpu_seconds");
  // Default and FastMM alternate; the missing FastMM program never started.
  EXPECT_EQ(Rows[1], "1,Default,bench_std.exe,draw,Draw (copy),256,256,2000,1,0.500000,1,2,0000000a,0,0.375000");
  EXPECT_EQ(Rows[2], "2,FastMM,bench_fmm.exe,draw,Draw (copy),256,256,2000,1,,,,,not started: not found,");
  // The second repetition starts the two allocators in the opposite order, so FastMM has two rows
  // running before Default comes back.
  EXPECT_EQ(Rows[3], "2,FastMM,bench_fmm.exe,draw,Draw (copy),256,256,2000,2,,,,,not started: not found,");
  EXPECT_EQ(Rows[4], "1,Default,bench_std.exe,draw,Draw (copy),256,256,2000,2,0.500000,1,2,0000000a,0,0.375000");
  // Each mode fills four rows, two allocators by two repetitions. Draw alpha at 800x600 is the
  // seventh mode, so its first row is 1 + 6 * 4 = 25.
  EXPECT_EQ(Rows[25], "3,Default,bench_std.exe,alpha,Draw alpha,800,600,1000,1,2.000000,1,2,0000000a,1,0.375000");
}

TEST(Export, JsonHoldsTheWholeRecord) {
  const TRunRecord Record = FixtureRecord(2);
  // Dumped and parsed again, so that the checks see what a reader of the text gets, not the object
  // in memory.
  const json Document = json::parse(RunJson(Record, *SharedCPUInfo, nullptr).dump());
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
  // Worked out from the pixels drawn and the seconds, 262.144 million a second, and not the 2 that
  // the child printed, which the CSV rows show.
  EXPECT_DOUBLE_EQ(Run["fillrate"].get<double>(), 256.0 * 256 * 2000 / 0.5 / 1e6);
  // Cells are grouped by allocator within a size: Default 0-4 and FastMM 5-9 at 256x256, Default
  // 10-12 and FastMM 13-15 at 800x600. So 13 is a FastMM cell that never started, and 11 below is
  // Default's failing Draw alpha.
  const json& Failed = Document["cells"][13]["runs"][0];
  EXPECT_EQ(Failed["started"], false);
  EXPECT_EQ(Failed["start_error"], "not found");
  EXPECT_EQ(Document["cells"][11]["runs"][0]["error_lines"],
            json::array({"bad, \"worse\"", "bench_std.exe /mode=alpha /size=800x600@1000: exit status 1"}));
  // No cell has both allocators, so there is nothing to compare.
  EXPECT_TRUE(Document["comparison"].empty());
}

TEST(Export, FilesAreWrittenWholeOrNotAtAll) {
  TFixtureDir Dir;
  const std::string Path = (Dir.Path() / "result.txt").string();
  WriteFileAtomically(Path, "first\n");
  // The second write goes to an existing file, which it must replace and not extend or refuse.
  WriteFileAtomically(Path, "second\n");
  EXPECT_EQ(ReadFile(Path), "second\n");
  std::filesystem::create_directory(Dir.Path() / "locked");
  // Without write permission on the directory no file can be created in it, neither the result nor
  // a temporary one.
  std::filesystem::permissions(Dir.Path() / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Three ways to fail: the parent directory does not exist, it may not be written to, or the path
  // names a directory instead of a file.
  const struct {
    std::string FPath;
  } Failures[] = {{(Dir.Path() / "missing" / "result.txt").string()},
                  {(Dir.Path() / "locked" / "result.txt").string()},
                  {Dir.Path().string() + "/"}};
  for (const auto& Case : Failures) {
    // Root may write anywhere; the directory that does not exist still fails.
    if (::geteuid() == 0 && Case.FPath.find("locked") != std::string::npos) continue;
    EXPECT_THROW(WriteFileAtomically(Case.FPath, "x"), std::runtime_error) << Case.FPath;
  }
  // Nothing but the finished file is left behind.
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) Names.push_back(Entry.path().filename());
  // Directory entries come in no fixed order, so they are sorted before the exact comparison.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"locked", "result.txt"}));
}

// The console runner leaves no output file when the run ends early, by an unreadable
// result or by a signal.
TEST(Export, NoOutputFileFromARunThatDidNotFinish) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT zzx1@2\\n\n");
  const std::string Output = (Dir.Path() / "out.json").string();
  // The script prints zz where the seconds belong, and the runner must end with 3 before it writes
  // any output.
  EXPECT_EQ(RunCli(Dir, {"--format", "json", "--output", Output}).FExitCode, 3);

  // Now the child sleeps, so that the run is still going when SIGTERM comes 0.3 s after the fork.
  Dir.AddChild("bench_std.exe", "SLEEP 5000\n");
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  // Forked by hand because the test needs the process id to send the signal to. If the exec fails,
  // _exit keeps the forked copy from going on with the tests.
  const pid_t Pid = ::fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    ::execl(Cli.c_str(), Cli.c_str(), "--format", "json", "--output", Output.c_str(), "--cpu-pin", "none",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::usleep(300000);
  ::kill(Pid, SIGTERM);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  // Death by the signal and a non-zero exit status both pass; only a normal exit with 0 fails.
  EXPECT_FALSE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  // Looks for the name anywhere in an entry, so a temporary file named after out.json counts as a
  // leftover too.
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    EXPECT_EQ(Entry.path().filename().string().find("out.json"), std::string::npos) << Entry.path();
}

// Fixture children whose figures and samples stay the same from run to run.
void AddSteadyChildren(const TFixtureDir& Dir) {
  // The median of the four samples is 0.5, equal to the printed seconds. The LOG line leaves
  // starts.log behind, by which UnusableBaselinesStartNoChild tells whether a child was started.
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    Dir.AddChild(Child, "LOG starts.log\nOUT 0.5x1@2\\nchecksum 0000000a\\nsamples 4 0.48 0.5 0.5 0.52\\n\n");
}

TEST(Baseline, RoundTripsAndAHalvedBaselineIsARegression) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Saved, "--cpu-pin", "none"}).FExitCode, 0);

  for (const char* Format : {"table", "json"}) {
    const TChildRun Same = RunCli(Dir, {"--compare", Saved, "--format", Format, "--cpu-pin", "none"});
    EXPECT_EQ(Same.FExitCode, 0) << Format << Same.FStderr;
    if (std::string(Format) == "json") {
      const json Result = json::parse(Same.FStdout);
      ASSERT_EQ(Result["baseline"]["cells"].size(), 16u);
      for (const json& Cell : Result["baseline"]["cells"]) EXPECT_EQ(Cell["verdict"], "no clear difference");
    }
  }

  // The saved times halved: this run is twice as slow everywhere.
  json Halved = json::parse(ReadFile(Saved));
  for (json& Cell : Halved["cells"])
    for (json& Run : Cell["runs"]) {
      // Seconds and samples are halved together, 0.5 to 0.25 and 0.48 to 0.24, so that the
      // samples' median still equals the seconds.
      Run["seconds"] = Run["seconds"].get<double>() / 2;
      for (json& Sample : Run["samples"]) Sample = Sample.get<double>() / 2;
    }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the runner reads it.
  std::ofstream(Dir.Path() / "halved.json") << Halved.dump();
  const TChildRun Slower = RunCli(Dir, {"--compare", (Dir.Path() / "halved.json").string(), "--format", "csv",
                                        "--cpu-pin", "none"});
  EXPECT_EQ(Slower.FExitCode, 4) << Slower.FStderr;
  // 0.5 s now over 0.25 s in the baseline gives the ratio 2.0000.
  EXPECT_NE(Slower.FStdout.find(",2.0000,"), std::string::npos) << Slower.FStdout;
  EXPECT_NE(Slower.FStdout.find(",slower\r\n"), std::string::npos);
  EXPECT_EQ(Slower.FStdout.find("no clear difference"), std::string::npos);
}

TEST(Baseline, UnusableBaselinesStartNoChild) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  // The cases go from the outside in: the file, its syntax, its top level, its version, then
  // single fields, where the message must name the path to the wrong one.
  const struct {
    const char* FName;
    const char* FContent;  // null: no file at all
    const char* FMessage;
  } Cases[] = {
      {"missing.json", nullptr, "cannot read it: No such file or directory"},
      {"text.json", "table, not JSON", "not JSON"},
      {"array.json", "[1, 2]", "not a result file (no JSON object)"},
      {"unversioned.json", "{\"cells\": []}", "not a result file (no schema_version)"},
      {"future.json", "{\"schema_version\": 9}", "schema_version 9 is unknown; this version reads 1"},
      {"nocells.json", "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1}",
       "lacks root.cells or it has the wrong type"},
      {"badrun.json",
       "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1, \"cells\": "
       "[{\"allocator\": \"Default\", \"mode\": \"draw\", \"width\": 1, \"height\": 1, \"count\": 1, \"runs\": "
       "[{\"seconds\": \"fast\"}]}]}",
       "lacks cells[0].runs[0].seconds or it has the wrong type"},
  };
  for (const auto& Case : Cases) {
    const std::string Path = (Dir.Path() / Case.FName).string();
    if (Case.FContent != nullptr) Dir.WriteFile(Case.FName, Case.FContent);
    const TChildRun Result = RunCli(Dir, {"--compare", Path});
    EXPECT_EQ(Result.FExitCode, 2) << Case.FName;
    EXPECT_EQ(Result.FStdout, "") << Case.FName;
    // Finding the text at position 0 means that the message starts with it; what follows, such as
    // a parser's details, is left open.
    EXPECT_EQ(Result.FStderr.rfind("test_qvx_cli: baseline '" + Path + "': " + Case.FMessage, 0), 0u)
        << Result.FStderr;
  }
  // The steady children log every start, so a missing log shows that the baseline was turned down
  // before the first child ran.
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

TEST(Baseline, ComparedAcrossProcessorsAndPlansWithAWarning) {
  TRunRecord Record = FixtureRecord(1);
  TSavedRun Saved;
  Saved.FFile = "old.json";
  Saved.FCpuName = "Other CPU";
  Saved.FPlan = "full";
  // The one cell that both runs have: 0.5 s now against 1.0 s saved gives the ratio 0.5, which is
  // faster.
  Saved.FCells.push_back({"Default", "draw", 256, 256, 2000, {1.0}, {{0.9, 1.0, 1.1}}});
  // The fixed plan has no 64x64 cell, so this one is left over and makes the last warning.
  Saved.FCells.push_back({"Default", "draw", 64, 64, 10, {1.0}, {{1.0}}});
  const TBaselineComparison Comparison = CompareWithBaseline(Record, Saved);
  ASSERT_EQ(Comparison.FCells.size(), 1u);
  EXPECT_EQ(Comparison.FCells[0].FEstimate.FVerdict, TVerdict::Faster);
  EXPECT_DOUBLE_EQ(Comparison.FCells[0].FEstimate.FRatio, 0.5);
  // The list is compared whole, so the order of the warnings counts as well. Of the eight Default
  // cells seven lack a counterpart and are named; the FastMM cells, which have no times, are not.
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

// The console runner's page holds the plain table it would print and the charts.
TEST(Export, HtmlPageFromTheConsoleRunner) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  // The table and the page come from two separate runs; their lines can agree only because the
  // children print the same figures each time.
  const TChildRun Table = RunCli(Dir, {"--cpu-pin", "none", "--repeat", "2"});
  const TChildRun Page = RunCli(Dir, {"--cpu-pin", "none", "--repeat", "2", "--format", "html"});
  ASSERT_EQ(Page.FExitCode, 0) << Page.FStderr;
  EXPECT_EQ(Page.FStdout.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(Page.FStdout.find("<svg"), std::string::npos);
  // The table's lines, which hold no character the page must escape here.
  for (const std::string& Line : Lines(Table.FStdout)) {
    // Such a line would stand escaped in the page, so a plain search for it would fail; it is
    // passed over.
    if (Line.find_first_of("<>&\"'") != std::string::npos) continue;
    EXPECT_NE(Page.FStdout.find(Line), std::string::npos) << Line;
  }
}

}  // namespace
