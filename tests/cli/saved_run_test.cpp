// A run saved as JSON and drawn again with --from: every format, its comparisons with
// another build and with a saved run included, byte for byte what the run exported, and
// the run's exit status; and what cannot be a result file refused in one line, at once
// and in bounded memory, whether --from or --compare reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "comparison_json.h"
#include "fixture_dir.h"

namespace {

using nlohmann::json;

// A child that answers --version and prints Seconds for every cell but those Special
// answers, with steady samples, logging each start to starts.log in its directory.
std::string ChildScript(const std::string& Seconds, const std::string& Special = "") {
  return "MATCH --version\nOUT fake 1\\n\n" + Special + "MATCH *\nLOG starts.log\nOUT " + Seconds +
         "x1@2\\nchecksum 0000000a\\nsamples 3 " + Seconds + " " + Seconds + " " + Seconds + "\\n\n";
}

// Reference workloads that did not move.
json SteadyReferences() {
  return {{"version", 1},
          {"method", "fixed"},
          {"workloads",
           {{{"name", "arithmetic"}, {"seconds", std::vector<double>(16, 0.0004)}},
            {{"name", "memory"}, {"seconds", std::vector<double>(16, 0.00015)}}}}};
}

// The run's every export beside its table, then the saved JSON drawn in every format:
// each the run's own, with the run's exit status (Exit, or 0 or 4 for a live comparison
// across time, which the machine's drift decides), and no child started.
void ExpectRedrawnAlike(const TFixtureDir& Dir, std::vector<std::string> Arguments, std::optional<int> Exit,
                        const char* Section, const std::vector<std::string>& Environment = {}) {
  const auto File = [&](const std::string& Name) { return (Dir.Path() / Name).string(); };
  Arguments.insert(Arguments.end(), {"--export-json", File("a.json"), "--export-csv", File("a.csv"),
                                     "--export-markdown", File("a.md"), "--export-html", File("a.html")});
  const TChildRun Run = RunCli(Dir, Arguments, Environment);
  if (Exit) ASSERT_EQ(Run.FExitCode, *Exit) << Run.FStderr;
  else ASSERT_TRUE(Run.FExitCode == 0 || Run.FExitCode == 4) << Run.FStderr;
  const json Saved = json::parse(ReadFile(File("a.json")));
  ASSERT_TRUE(HasComparison(Saved, Section));
  EXPECT_FALSE(ComparisonOf(Saved, Section).at("cells").empty());
  std::filesystem::remove(Dir.Path() / "starts.log");
  const struct {
    const char* FFormat;
    const char* FFile;
  } Formats[] = {{"table", nullptr}, {"json", "a.json"}, {"csv", "a.csv"}, {"markdown", "a.md"}, {"html", "a.html"}};
  for (const auto& Format : Formats) {
    SCOPED_TRACE(Format.FFormat);
    const TChildRun Again = RunCli(Dir, {"--from", File("a.json"), "--format", Format.FFormat}, Environment);
    EXPECT_EQ(Again.FExitCode, Run.FExitCode) << Again.FStderr;
    EXPECT_EQ(Again.FStdout, Format.FFile == nullptr ? Run.FStdout : ReadFile(File(Format.FFile)));
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// Beside another build that runs one cell faster: this build is slower there (status 4),
// unless the smallest difference that matters is larger than that; the redraw keeps the
// run's own.
TEST(SavedRun, AComparisonWithAnotherBuildIsDrawnAgain) {
  const struct {
    const char* FName;
    std::vector<std::string> FExtra;
    int FExit;
  } Cases[] = {
      {"slower beyond 3%", {}, 4},
      {"under a min effect of 20%", {"--min-effect", "20"}, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir This, Other;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) This.AddChild(Child, ChildScript("1.0000"));
    Other.AddChild("bench_std.exe", ChildScript("1.0000", "MATCH /mode=alpha /size=800\nOUT 0.9000x1@2\\n\n"));
    Other.AddChild("bench_fmm.exe", ChildScript("1.0000"));
    std::vector<std::string> Arguments = {"--cpu-pin", "none", "--repeat", "3", "--against", Other.Path().string()};
    Arguments.insert(Arguments.end(), Case.FExtra.begin(), Case.FExtra.end());
    ExpectRedrawnAlike(This, Arguments, Case.FExit, "against");
  }
}

// Compared with a saved file: a live run, whatever the machine did meanwhile, and a
// saved run compared with its own figures halved, a regression beyond the drift.
TEST(SavedRun, AComparisonWithASavedFileIsDrawnAgain) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, ChildScript("0.5000"));
  const std::string Run = (Dir.Path() / "run.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Run, "--cpu-pin", "none"}).FExitCode, 0);
  json Steady = json::parse(ReadFile(Run));
  Steady["references"] = SteadyReferences();
  std::ofstream(Run) << Steady.dump();
  json Halved = Steady;
  for (json& Cell : Halved["cells"])
    for (json& Entry : Cell["runs"]) {
      Entry["seconds"] = Entry["seconds"].get<double>() * 0.5;
      for (json& Sample : Entry["samples"]) Sample = Sample.get<double>() * 0.5;
    }
  const std::string Baseline = Dir.WriteFile("halved.json", Halved.dump());
  {
    SCOPED_TRACE("a saved run against its figures halved");
    ExpectRedrawnAlike(Dir, {"--from", Run, "--compare", Baseline}, 4, "baseline");
  }
  {
    SCOPED_TRACE("a live run");
    ExpectRedrawnAlike(Dir, {"--cpu-pin", "none", "--compare", Run}, std::nullopt, "baseline");
  }
}

// Compared with a saved baseline's programs side by side, and shown its figures: the
// programs' comparison sets the status, and both comparisons are drawn again.
TEST(SavedRun, AComparisonWithASavedBaselineIsDrawnAgain) {
  TFixtureDir This, Data, Scripts;
  // This build's children read their scripts from beside them; every copy of them (the
  // save runs its copies, the comparison copies the saved ones) from Scripts.
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) {
    AddCarriedChild(This, Child, Scripts.Path(), ChildScript("1.0000"));
    This.WriteFile(std::string(Child) + ".script", ChildScript("1.0000"));
  }
  const std::vector<std::string> Environment = {"XDG_DATA_HOME=" + Data.Path().string()};
  const TChildRun Saved = RunCli(This, {"--cpu-pin", "none", "--repeat", "2", "--save-baseline", "base"}, Environment);
  ASSERT_EQ(Saved.FExitCode, 0) << Saved.FStderr;
  // From now on the saved programs draw one cell faster than this build's.
  Scripts.WriteFile("bench_std.exe.script", ChildScript("1.0000", "MATCH /mode=alpha /size=800\nOUT 0.9000x1@2\\n\n"));
  ExpectRedrawnAlike(This, {"--cpu-pin", "none", "--repeat", "2", "--compare", "base"}, 4, "baseline", Environment);
  const json Document = json::parse(ReadFile(This.Path() / "a.json"));
  EXPECT_EQ(ComparisonOf(Document, "baseline")["saved"]["file"], ComparisonOf(Document, "against")["programs_dir"].get<std::string>() + "run.json");
}

// The console runner reading Path as Option's file, with at most 256 MiB of address
// space and a minute to answer: a reader that took in a device or a huge file whole
// would fail or hang instead of refusing it.
TChildRun RunBounded(const TFixtureDir& Dir, const std::string& Option, const std::string& Path) {
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  std::filesystem::copy_file(CLI_PATH, Cli, std::filesystem::copy_options::overwrite_existing);
#if defined(__SANITIZE_ADDRESS__)
  const std::string Limit = "";  // the sanitizer reserves far more address space
#else
  const std::string Limit = "ulimit -v 262144 && ";
#endif
  return RunChild("/bin/sh", {"-c", Limit + "exec /usr/bin/timeout 60 \"$0\" \"$@\"", Cli, Option, Path});
}

TEST(SavedRun, WhatCannotBeAResultFileIsRefusedAtOnceInBoundedMemory) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, ChildScript("0.5000"));
  const std::string Fifo = (Dir.Path() / "fifo.json").string();
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(Dir.Path() / "dir.json");
  {
    // 100 MiB written out, a JSON string that never ends.
    std::ofstream Big(Dir.Path() / "big.json", std::ios::binary);
    Big << "{\"schema_version\": 1, \"plan\": \"";
    const std::string Block(1 << 20, 'x');
    for (int I = 0; I < 100; ++I) Big << Block;
  }
  const std::string Sparse = Dir.WriteFile("sparse.json", "{");
  std::filesystem::resize_file(Sparse, 1000LL * 1000 * 1000);
  const struct {
    std::string FPath;
    std::string FProblem;
  } Cases[] = {
      {"/dev/zero", "a character device, not a regular file"},
      {Fifo, "a FIFO, not a regular file"},
      {(Dir.Path() / "dir.json").string(), "a directory, not a regular file"},
      {(Dir.Path() / "big.json").string(), "104857631 bytes; a result file has at most 64 MiB"},
      {Sparse, "1000000000 bytes; a result file has at most 64 MiB"},
  };
  for (const auto& Case : Cases) {
    for (const auto& [Option, Name] :
         {std::pair<std::string, std::string>{"--from", "run file"}, {"--compare", "baseline"}}) {
      SCOPED_TRACE(Option + " " + Case.FPath);
      const TChildRun Result = RunBounded(Dir, Option, Case.FPath);
      EXPECT_EQ(Result.FExitCode, 2);
      EXPECT_EQ(Result.FStdout, "");
      EXPECT_EQ(Lines(Result.FStderr),
                std::vector<std::string>{"test_qvx_cli: " + Name + " '" + Case.FPath + "': " + Case.FProblem});
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// A saved run with a field no run can hold is refused in one line that names it; both
// layout versions this version reads are drawn.
TEST(SavedRun, AbsurdFieldsAndLayoutVersions) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, ChildScript("0.5000"));
  const std::string Run = (Dir.Path() / "run.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Run, "--cpu-pin", "none"}).FExitCode, 0);
  const json Saved = json::parse(ReadFile(Run));
  const auto With = [&](const std::string& Pointer, const std::string& Raw) {
    json Document = Saved;
    Document[json::json_pointer(Pointer)] = "@raw@";
    std::string Text = Document.dump();
    return Text.replace(Text.find("\"@raw@\""), 7, Raw);
  };
  const std::string Time = ", not a time a run can take";
  const struct {
    const char* FName;
    std::string FText;
    std::string FProblem;  // empty: drawn
  } Cases[] = {
      {"version 0", With("/schema_version", "0"), "schema_version 0 is unknown; this version reads 1 to 4"},
      {"version 1", With("/schema_version", "1"), ""},
      {"version 2", With("/schema_version", "2"), ""},
      {"version 3", With("/schema_version", "3"), ""},
      {"version 4", With("/schema_version", "4"), ""},
      {"version 5", With("/schema_version", "5"), "schema_version 5 is unknown; this version reads 1 to 4"},
      {"a width beyond any double", With("/cells/3/width", "1e999999999"),
       "cells[3].width is 1e999999999, not a number a double can hold"},
      {"seconds below any double", With("/cells/3/runs/0/seconds", "-1e400"),
       "cells[3].runs[0].seconds is -1e400, not a number a double can hold"},
      {"width 1e300", With("/cells/3/width", "1e300"), "cells[3].width is 1e+300, not a whole number from 1 to 16384"},
      {"width -1", With("/cells/3/width", "-1"), "cells[3].width is -1, not a whole number from 1 to 16384"},
      {"count -5", With("/cells/3/count", "-5"), "cells[3].count is -5, not a whole number from 1 to 1000000000"},
      {"repeat 0", With("/repeat", "0"), "repeat is 0, not a whole number from 1 to 1000"},
      {"test -1", With("/cells/0/test", "-1"), "cells[0].test is -1, not 1, the first cell's test"},
      {"seconds 5e-324", With("/cells/3/runs/0/seconds", "5e-324"), "cells[3].runs[0].seconds is 5e-324" + Time},
      {"negative seconds", With("/cells/3/runs/0/seconds", "-0.5"), "cells[3].runs[0].seconds is -0.5" + Time},
      {"the seconds a child prints at least", With("/cells/3/runs/0", [&] {
         // Without samples, which the seconds would have to be the median of.
         json Start = Saved["cells"][3]["runs"][0];
         Start["seconds"] = 0.0001;
         Start.erase("samples");
         Start.erase("processor_samples");
         return Start.dump();
       }()),
       ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const std::string Path = Dir.WriteFile("case.json", Case.FText);
    const TChildRun Result = RunCli(Dir, {"--from", Path});
    if (Case.FProblem.empty()) {
      EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
      continue;
    }
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Result.FStdout, "");
    EXPECT_EQ(Lines(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: run file '" + Path + "': " + Case.FProblem});
  }
}

// A file holding only the fields a reader needs (the run's layout, each start's seconds)
// is drawn as the run it records: each start printed its result, named as the plan names
// its tests and programs, and nothing is taken for a start that printed nothing.
TEST(SavedRun, AFileOfTheRequiredFieldsAloneIsDrawn) {
  TFixtureDir Dir;
  const std::string Path = Dir.WriteFile("minimal.json", R"({"schema_version": 4, "processor": {"name": "Test CPU"}, "clock": "wall",
    "plan": "fixed", "repeat": 2, "cells": [
    {"allocator": "Default", "mode": "draw", "width": 256, "height": 256, "count": 2000,
     "runs": [{"seconds": 0.5}, {"seconds": 0.5}]},
    {"allocator": "FastMM", "mode": "draw", "width": 256, "height": 256, "count": 2000,
     "runs": [{"seconds": 0.25}, {"seconds": 0.25}]}]})");
  const TChildRun Result = RunCli(Dir, {"--from", Path});
  EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
  EXPECT_EQ(Result.FStderr, "");
  // Two runs a cell: the table of medians names its clock; the file kept no run time.
  const std::vector<std::string> Expected = {
      "|----------------------------------------------|",
      "| CPU: Test CPU                                |",
      "|----------------------------------------------|",
      "| Test name   | sec (wall) | bps    | fillrate |",
      "|----------------------------------------------|",
      "| Test 1, Default: noise, 256x256, x2000       |",
      "|----------------------------------------------|",
      "| Draw (copy) | 0.5000     | 4000.0 | 262.1    |",
      "|----------------------------------------------|",
      "| Test 2, FastMM: noise, 256x256, x2000        |",
      "|----------------------------------------------|",
      "| Draw (copy) | 0.2500     | 8000.0 | 524.3    |",
      "|----------------------------------------------|",
      "| Total time: 0.75 sec                         |",
      "|----------------------------------------------|",
      "Total time: the sum of the cells' median sec (wall)",
  };
  const std::vector<std::string> Printed = Lines(Result.FStdout);
  ASSERT_GE(Printed.size(), Expected.size());
  EXPECT_EQ(std::vector<std::string>(Printed.begin(), Printed.begin() + static_cast<long>(Expected.size())), Expected);
  EXPECT_EQ(Printed.back(), "FastMM is faster in 1 cell");
}

}  // namespace
