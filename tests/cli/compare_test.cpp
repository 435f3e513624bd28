// The console runner's result files and comparisons with a saved result: files written
// whole or not at all, no file from a run that did not finish, a baseline read back and
// compared beyond the machine's drift, unusable baselines, and the HTML page it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "comparison_json.h"
#include "fixture_dir.h"
#include "output_file.h"

namespace {

using nlohmann::json;

// The console runner leaves no output file when the run ends early, by an unreadable
// result or by a signal.
TEST(Export, NoOutputFileFromARunThatDidNotFinish) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT zzx1@2\\n\n");
  const std::string Output = (Dir.Path() / "out.json").string();
  EXPECT_EQ(RunCli(Dir, {"--format", "json", "--output", Output}).FExitCode, 3);

  Dir.AddChild("bench_std.exe", "SLEEP 5000\n");
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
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
  EXPECT_FALSE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    EXPECT_EQ(Entry.path().filename().string().find("out.json"), std::string::npos) << Entry.path();
}

// Fixture children whose figures and samples stay the same from run to run.
void AddSteadyChildren(const TFixtureDir& Dir) {
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    Dir.AddChild(Child, "LOG starts.log\nOUT 0.5x1@2\\nchecksum 0000000a\\nsamples 4 0.48 0.5 0.5 0.52\\n\n");
}

// Reference workloads that did not move: every time the same, Scale times these.
json SteadyReferences(double Scale) {
  return {{"version", 1},
          {"method", "fixed"},
          {"workloads",
           {{{"name", "arithmetic"}, {"seconds", std::vector<double>(16, 0.0004 * Scale)}},
            {{"name", "memory"}, {"seconds", std::vector<double>(16, 0.00015)}}}}};
}

// The same steady children compared with their own file from an earlier run: nothing is
// called whatever the machine did meanwhile, and both runs carry their references.
TEST(Baseline, IdenticalCodeAgainstItsOwnEarlierFileIsNoRegression) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Saved, "--cpu-pin", "none"}).FExitCode, 0);

  for (const char* Format : {"table", "json"}) {
    const TChildRun Same = RunCli(Dir, {"--compare", Saved, "--format", Format, "--cpu-pin", "none"});
    EXPECT_EQ(Same.FExitCode, 0) << Format << Same.FStderr;
    if (std::string(Format) == "json") {
      const json Result = json::parse(Same.FStdout);
      // The tool's version is the build's.
      EXPECT_EQ(Result["tool"]["version"], QVX_TEST_VERSION);
      ASSERT_EQ(ComparisonOf(Result, "baseline")["cells"].size(), 16u);
      for (const json& Cell : ComparisonOf(Result, "baseline")["cells"]) EXPECT_EQ(Cell["verdict"], "no clear difference");
      // One measurement of each workload before each of the 16 starts.
      for (const json& Workload : Result["references"]["workloads"]) {
        ASSERT_EQ(Workload["seconds"].size(), 16u) << Workload;
        for (const json& Seconds : Workload["seconds"]) EXPECT_GT(Seconds.get<double>(), 0.0);
      }
      EXPECT_NE(ComparisonOf(Result, "baseline")["drift"]["state"], "no_references");
    }
  }
}

// A saved file that holds some cells of the plan: only those run, the others are named
// as left out before the first start, and a file with none of the run's cells is
// refused before anything starts.
TEST(Baseline, RunsOnlyTheCellsTheFileHolds) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Saved, "--cpu-pin", "none"}).FExitCode, 0);
  const json Whole = json::parse(ReadFile(Saved));
  const struct {
    const char* FName;
    // The saved cells kept, by allocator, mode and width.
    std::vector<std::tuple<std::string, std::string, int>> FKeep;
    int FExit;
    std::string FStderr;
    std::size_t FCells;
  } Cases[] = {
      {"two cells",
       {{"Default", "alpha", 256}, {"FastMM", "alpha", 256}},
       0,
       "test_qvx_cli: --compare '" + Saved +
           "': only the 2 cells it holds run; left out: Default Draw (copy) 256x256, Default Draw alpha (MMX) 256x256, "
           "Default Fill MMX 256x256, Default Fill SSE 256x256, FastMM Draw (copy) 256x256, FastMM Draw alpha (MMX) "
           "256x256, FastMM Fill MMX 256x256, FastMM Fill SSE 256x256, Default Draw (copy) 800x600, Default Draw alpha "
           "800x600, Default Draw alpha (MMX) 800x600, FastMM Draw (copy) 800x600, FastMM Draw alpha 800x600, FastMM "
           "Draw alpha (MMX) 800x600\n",
       2},
      {"no cell of the plan", {{"Default", "alpha", 640}}, 2,
       "test_qvx_cli: --compare '" + Saved + "': it holds none of the cells this run would run\n", 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    json Part = Whole;
    json Cells = json::array();
    for (const json& Cell : Whole["cells"])
      for (const auto& [Allocator, Mode, Width] : Case.FKeep)
        if (Cell["allocator"] == Allocator && Cell["mode"] == Mode && Cell["width"] == 256) {
          json Kept = Cell;
          Kept["width"] = Width;
          Cells.push_back(Kept);
        }
    Part["cells"] = Cells;
    std::ofstream(Saved) << Part.dump();
    std::remove((Dir.Path() / "starts.log").c_str());
    const TChildRun Run = RunCli(Dir, {"--compare", Saved, "--format", "json", "--cpu-pin", "none"});
    EXPECT_EQ(Run.FExitCode, Case.FExit) << Run.FStderr;
    EXPECT_NE(Run.FStderr.find(Case.FStderr), std::string::npos) << Run.FStderr;
    if (Case.FExit != 0) {
      EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
      continue;
    }
    const json Result = json::parse(Run.FStdout);
    EXPECT_EQ(ComparisonOf(Result, "baseline")["cells"].size(), Case.FCells);
    EXPECT_EQ(Result["cells"].size(), Case.FCells);
    EXPECT_EQ(Run.FStderr.find("Not in the baseline"), std::string::npos) << Run.FStderr;
  }
}

// Saved figures halved or doubled, with references that moved as given: a regression
// only beyond the drift, and no call at all when the drift cannot be judged. The run
// compared is a saved one too, so that every reference is the test's own.
TEST(Baseline, HalvedAndDoubledBaselinesBeyondTheDrift) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const std::string Run = (Dir.Path() / "run.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Run, "--cpu-pin", "none"}).FExitCode, 0);
  json Steady = json::parse(ReadFile(Run));
  Steady["references"] = SteadyReferences(1.0);
  std::ofstream(Run) << Steady.dump();
  const std::string Judged =
      "Smallest difference callable against this baseline: 10.3% (the arithmetic reference moved 5.0% between and "
      "within the runs; 2 times that on the log scale, never under --min-effect 3%)";
  const std::string Advice = "compare builds side by side instead: --against DIR, or a baseline that keeps its programs";
  const struct {
    const char* FName;
    double FTimes;       // the saved times over this run's
    double FReferences;  // the saved arithmetic reference over this run's; 0: none saved
    int FExit;
    const char* FCsvVerdict;
    std::string FLastLine;
    // How the answer begins.
    std::string FAnswer = "This run is slower in 16 cells (";
  } Cases[] = {
      {"halved", 0.5, 1.05, 4, ",slower\r\n", Judged},
      {"doubled", 2.0, 1.05, 0, ",faster\r\n", Judged, "This run is faster in 16 cells ("},
      // However far the machine moved, twice as slow is called and sets the status.
      {"halved, the machine moved far", 0.5, 1.3, 4, ",slower\r\n",
       "Smallest difference callable against this baseline: 69.0% (the arithmetic reference moved 30.0% between and "
       "within the runs; 2 times that on the log scale, never under --min-effect 3%); smaller differences need the "
       "builds side by side: --against DIR, or a baseline that keeps its programs"},
      {"halved, an old file without references", 0.5, 0.0, 0, ",no clear difference\r\n",
       "The baseline holds no reference workloads (it was saved by an earlier version): the machine's drift since "
       "then cannot be judged, so no cell is called; " + Advice,
       "Cannot tell: the machine's drift since the saved run cannot be judged (a side holds no reference workloads of "
       "this version); compare builds side by side: --against DIR, or a baseline that keeps its programs"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    json Baseline = Steady;
    for (json& Cell : Baseline["cells"])
      for (json& Entry : Cell["runs"]) {
        Entry["seconds"] = Entry["seconds"].get<double>() * Case.FTimes;
        for (json& Sample : Entry["samples"]) Sample = Sample.get<double>() * Case.FTimes;
      }
    if (Case.FReferences > 0) Baseline["references"] = SteadyReferences(Case.FReferences);
    else Baseline.erase("references");
    const std::string Path = Dir.WriteFile("baseline.json", Baseline.dump());
    const TChildRun Csv = RunCli(Dir, {"--from", Run, "--compare", Path, "--format", "csv"});
    EXPECT_EQ(Csv.FExitCode, Case.FExit) << Csv.FStderr;
    // Every row carries the verdict.
    const std::vector<std::string> Rows = Lines(Csv.FStdout);
    ASSERT_EQ(Rows.size(), 17u);
    for (std::size_t Row = 1; Row < Rows.size(); ++Row)
      EXPECT_NE((Rows[Row] + "\n").find(Case.FCsvVerdict + 1), std::string::npos) << Rows[Row];
    const TChildRun Table = RunCli(Dir, {"--from", Run, "--compare", Path});
    EXPECT_EQ(Table.FExitCode, Case.FExit);
    // The drift line, then the one line that answers the comparison.
    const std::vector<std::string> TableLines = Lines(Table.FStdout);
    ASSERT_GE(TableLines.size(), 2u);
    EXPECT_EQ(TableLines[TableLines.size() - 2], Case.FLastLine);
    EXPECT_EQ(TableLines.back().rfind(Case.FAnswer, 0), 0u) << TableLines.back();
  }
}

// A saved run of no cell whose arithmetic reference holds Value among its times.
std::string SavedWithReferences(const std::string& Value) {
  return "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1, "
         "\"cells\": [], \"references\": {\"version\": 1, \"workloads\": [{\"name\": \"arithmetic\", "
         "\"seconds\": [0.0004, " + Value + "]}]}}";
}

TEST(Baseline, UnusableBaselinesStartNoChild) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const struct {
    const char* FName;
    std::optional<std::string> FContent;  // none: no file at all
    const char* FMessage;
  } Cases[] = {
      {"missing.json", std::nullopt, "cannot read it: No such file or directory"},
      {"text.json", "table, not JSON", "not JSON"},
      {"array.json", "[1, 2]", "not a result file (no JSON object)"},
      {"unversioned.json", "{\"cells\": []}", "not a result file (no schema_version)"},
      {"future.json", "{\"schema_version\": 9}", "schema_version 9 is unknown; this version reads 1 to 4"},
      {"nocells.json", "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1}",
       "lacks cells or it has the wrong type"},
      {"badrun.json",
       "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1, \"cells\": "
       "[{\"allocator\": \"Default\", \"mode\": \"draw\", \"width\": 1, \"height\": 1, \"count\": 1, \"runs\": "
       "[{\"seconds\": \"fast\"}]}]}",
       "lacks cells[0].runs[0].seconds or it has the wrong type"},
      {"negativeref.json", SavedWithReferences("-0.0004"),
       "references.workloads[0].seconds holds -0.0004, not a time a run can take"},
      {"zeroref.json", SavedWithReferences("0"),
       "references.workloads[0].seconds holds 0, not a time a run can take"},
      {"textref.json", SavedWithReferences("\"fast\""),
       "lacks references.workloads[0].seconds or it has the wrong type"},
      {"nullref.json", SavedWithReferences("null"),
       "lacks references.workloads[0].seconds or it has the wrong type"},
      {"hugeref.json", SavedWithReferences("1e999"),
       "references.workloads[0].seconds[1] is 1e999, not a number a double can hold"},
      {"negativewall.json",
       "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1, \"cells\": "
       "[{\"allocator\": \"Default\", \"mode\": \"draw\", \"width\": 1, \"height\": 1, \"count\": 1, \"runs\": "
       "[{\"seconds\": 0.5, \"wall_seconds\": -1, \"cpu_user_seconds\": 0.5, \"cpu_system_seconds\": 0}]}]}",
       "cells[0].runs[0].wall_seconds is -1, not a time a run can take"},
      {"refsnotobject.json",
       "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1, "
       "\"cells\": [], \"references\": [0.0004]}",
       "lacks references or it has the wrong type"},
  };
  for (const auto& Case : Cases) {
    const std::string Path = (Dir.Path() / Case.FName).string();
    if (Case.FContent) Dir.WriteFile(Case.FName, *Case.FContent);
    const TChildRun Result = RunCli(Dir, {"--compare", Path});
    EXPECT_EQ(Result.FExitCode, 2) << Case.FName;
    EXPECT_EQ(Result.FStdout, "") << Case.FName;
    EXPECT_EQ(Result.FStderr.rfind("test_qvx_cli: baseline '" + Path + "': " + Case.FMessage, 0), 0u)
        << Result.FStderr;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// The console runner's page holds the plain table it would print and the charts.
TEST(Export, HtmlPageFromTheConsoleRunner) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const TChildRun Table = RunCli(Dir, {"--cpu-pin", "none", "--repeat", "2"});
  const TChildRun Page = RunCli(Dir, {"--cpu-pin", "none", "--repeat", "2", "--format", "html"});
  ASSERT_EQ(Page.FExitCode, 0) << Page.FStderr;
  EXPECT_EQ(Page.FStdout.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(Page.FStdout.find("<svg"), std::string::npos);
  // The table's lines, which hold no character the page must escape here.
  for (const std::string& Line : Lines(Table.FStdout)) {
    if (Line.find_first_of("<>&\"'") != std::string::npos) continue;
    EXPECT_NE(Page.FStdout.find(Line), std::string::npos) << Line;
  }
}

// One run writes every export beside its table; each file is what that format alone
// would print, and a saved run draws the same again without starting a child.
TEST(Export, EveryFormatFromOneRunAndFromTheSavedRun) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const auto File = [&](const std::string& Name) { return (Dir.Path() / Name).string(); };
  const TChildRun Run =
      RunCli(Dir, {"--cpu-pin", "none", "--export-json", File("a.json"), "--export-csv", File("a.csv"),
                   "--export-markdown", File("a.md"), "--export-html", File("a.html"), "--export-json",
                   File("b.json")});
  ASSERT_EQ(Run.FExitCode, 0) << Run.FStderr;
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "starts.log"));
  EXPECT_EQ(ReadFile(File("a.json")), ReadFile(File("b.json")));
  const struct {
    const char* FFormat;
    const char* FFile;
  } Formats[] = {{"table", nullptr}, {"json", "a.json"}, {"csv", "a.csv"}, {"markdown", "a.md"}, {"html", "a.html"}};
  std::filesystem::remove(Dir.Path() / "starts.log");
  for (const auto& Format : Formats) {
    const TChildRun Saved = RunCli(Dir, {"--from", File("a.json"), "--format", Format.FFormat});
    EXPECT_EQ(Saved.FExitCode, 0) << Format.FFormat << Saved.FStderr;
    EXPECT_EQ(Saved.FStdout, Format.FFile == nullptr ? Run.FStdout : ReadFile(File(Format.FFile))) << Format.FFormat;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// Files that could not be written are named before any child starts.
TEST(Export, UnwritableTargetsStartNoChild) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Saved, "--cpu-pin", "none"}).FExitCode, 0);
  std::filesystem::remove(Dir.Path() / "starts.log");
  const std::string Twice = (Dir.Path() / "twice.csv").string();
  const struct {
    std::vector<std::string> FArguments;
    std::string FMessage;
  } Cases[] = {
      {{"--export-csv", (Dir.Path() / "none" / "r.csv").string()}, "no directory '"},
      {{"--export-html", Dir.Path().string()}, "it names a directory"},
      {{"--compare", Saved, "--export-json", Saved}, "it is the baseline this run is compared with"},
      {{"--compare", Saved, "--output", (Dir.Path() / "." / "saved.json").string()},
       "it is the baseline this run is compared with"},
      {{"--export-csv", Twice, "--export-markdown", Twice}, "it is named for two outputs"},
  };
  for (const auto& Case : Cases) {
    const TChildRun Result = RunCli(Dir, Case.FArguments);
    EXPECT_EQ(Result.FExitCode, 2) << Case.FMessage;
    const std::vector<std::string> Own = Said(Result.FStderr);
    ASSERT_EQ(Own.size(), 1u) << Result.FStderr;
    EXPECT_EQ(Own[0].rfind("test_qvx_cli: cannot write '", 0), 0u) << Own[0];
    EXPECT_NE(Own[0].find(Case.FMessage), std::string::npos) << Own[0];
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// A saved run that cannot be read: one line, status 2.
TEST(Export, UnreadableSavedRunIsAUsageError) {
  TFixtureDir Dir;
  Dir.WriteFile("old.json", "{\"schema_version\": 0}");
  const TChildRun Result = RunCli(Dir, {"--from", (Dir.Path() / "old.json").string()});
  EXPECT_EQ(Result.FExitCode, 2);
  EXPECT_EQ(Result.FStdout, "");
  EXPECT_EQ(Lines(Result.FStderr).size(), 1u) << Result.FStderr;
}

}  // namespace
