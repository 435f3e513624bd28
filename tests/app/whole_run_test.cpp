// Whole runs of the plan against fixture children: the finished memo, the early end on
// an unreadable seconds text, and the console runner's output and exit status.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench_run.h"
#include "child_run.h"
#include "fixture_dir.h"
#include "processor_name.h"
#include "std_only_run.h"

namespace {

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) Result.push_back(Line);
  return Result;
}

const char* const NoRowsWithErrors =
    "|----------------------------------|\n"
    "| CPU: X                           |\n"
    "|----------------------------------|\n"
    "| Test name | sec | bps | fillrate |\n"
    "|----------------------------------------|\n"
    "| Test 1, Default: noise, 256x256, x2000 |\n"
    "|----------------------------------------|\n"
    "| Test 2, FastMM: noise, 256x256, x2000 |\n"
    "|---------------------------------------|\n"
    "|----------------------------------------|\n"
    "| Test 3, Default: noise, 800x600, x1000 |\n"
    "|----------------------------------------|\n"
    "| Test 4, FastMM: noise, 800x600, x1000 |\n"
    "|---------------------------------------|\n"
    "|----------------------------------|\n"
    "| Total time: 0.00 sec             |\n"
    "|----------------------------------|\n"
    "Errors:\n"
    "Error param: \"done\"\n"
    "out of memory\n";

const char* const DoneThenSilence =
    "MATCH /mode=draw /size=256x256@2000\nOUT done\\r\\n\nERR out of memory\\r\\n\nMATCH *\n";

class WholeRun : public ::testing::Test {
protected:
  void SetUp() override {
    AppDir = FDir.Path().string() + "/";
    FRun.CreateRunState("X");
  }
  void TearDown() override { AppDir.clear(); }

  TFixtureDir FDir;
  TBenchRun FRun;
  TStringList FMemo;
};

TEST_F(WholeRun, MissingFastChildLeavesItsTestsWithCaptionsOnly) {
  FDir.AddChild("bench_std.exe", "OUT 1.25x3000@450\\r\\n\n");
  FRun.Run(FMemo);
  EXPECT_EQ(FMemo.Lines(), Lines(StdOnlyRun));
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 10.0);
  EXPECT_EQ(FRun.FErrors->Count(), 0);
}

TEST_F(WholeRun, RejectedLineAndErrorOutputBecomeErrorLines) {
  FDir.AddChild("bench_std.exe", DoneThenSilence);
  FDir.AddChild("bench_fmm.exe", "");
  FRun.Run(FMemo);
  EXPECT_EQ(FMemo.Lines(), Lines(NoRowsWithErrors));
}

TEST_F(WholeRun, ResultOnTheSecondLineIsRejected) {
  FDir.AddChild("bench_std.exe", "MATCH /mode=draw /size=256x256\nOUT \\n1x2@3\\n\nMATCH *\n");
  FRun.Run(FMemo);
  EXPECT_EQ(FRun.FErrors->Lines(), std::vector<std::string>{"Error param: \"\""});
  EXPECT_EQ(FRun.FReport->RowCount(), 7);  // CPU, header, four captions, total: no data row
}

TEST_F(WholeRun, ChildWritingOnlyALineBreakToStderrShowsErrors) {
  FDir.AddChild("bench_std.exe", "MATCH /mode=fillsse /size=256\nERR \\n\nMATCH *\nOUT 1x2@3\n");
  FRun.Run(FMemo);
  const std::vector<std::string>& Memo = FMemo.Lines();
  ASSERT_GE(Memo.size(), 2u);
  EXPECT_EQ(Memo[Memo.size() - 2], "Errors:");
  EXPECT_EQ(Memo.back(), "");
}

TEST_F(WholeRun, UnreadableSecondsEndTheRunAndTheNextRunStartsAfresh) {
  FDir.AddChild("bench_std.exe",
                "MATCH /mode=alpha /size=256\nOUT abcx1@2\\n\nERR noted\\n\nMATCH *\nOUT 0.5x1@2\\n\nERR warn\\n\n");
  try {
    FRun.Run(FMemo);
    FAIL() << "the run did not end early";
  } catch (const TConvertError& Error) {
    EXPECT_EQ(ErrorDisplayText(Error.what()), "'' is not a valid floating point value.");
  }
  const std::vector<std::string> Progress = {"CPU: X", "=============================", "Running...",
                                             "Test 1: noise, 256x256, x2000"};
  EXPECT_EQ(FMemo.Lines(), Progress);
  // CPU caption, header, test caption, the draw row and the complete failing row.
  ASSERT_EQ(FRun.FReport->RowCount(), 5);
  EXPECT_EQ(FRun.FReport->Row(4).Item->Cell(1).Text, "abc");
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 0.5);
  EXPECT_EQ(FRun.FErrors->Lines(), std::vector<std::string>{"warn"});

  FDir.AddChild("bench_std.exe", "OUT 0.5x1@2\\n\n");
  FRun.Run(FMemo);
  EXPECT_EQ(FRun.FErrors->Count(), 0);
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 4.0);
  EXPECT_EQ(FMemo.Lines().size(), 25u);
}

TEST_F(WholeRun, FailedStartAfterASuccessfulOneAddsNothing) {
  FDir.AddChild("bench_std.exe", "OUT 1x2@3\\n\nERR once\\n\n");
  // Starts of "alpha" fail: the runner leaves the lists as they were.
  FRun.FRunChild = [](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
    if (Command.FArguments[0] == "/mode=alpha") return;
    RunAndCapture(Command, Output, Errors);
  };
  FRun.Run(FMemo);
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 6.0);  // 4 + 2 starts of std succeed
  EXPECT_EQ(FRun.FErrors->Count(), 6);
  for (const std::string& Line : FMemo.Lines()) EXPECT_EQ(Line.find("Draw alpha  "), std::string::npos);
}

TEST_F(WholeRun, ProgramDirectoryWithShellCharactersIsUsedAsIs) {
  FDir.AddChild("we ird $x;`y`*\"q/bench_std.exe", "OUT 1.25x3000@450\\r\\n\n");
  AppDir = FDir.Path().string() + "/we ird $x;`y`*\"q/";
  FRun.Run(FMemo);
  EXPECT_EQ(FMemo.Lines(), Lines(StdOnlyRun));
}

// The console runner, copied next to fixture children and started as the launcher
// starts its own children.
TChildRun RunCli(const TFixtureDir& Dir, const std::vector<std::string>& Arguments) {
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  std::filesystem::copy_file(CLI_PATH, Cli, std::filesystem::copy_options::overwrite_existing);
  return RunChild(Cli, Arguments);
}

// The console runner shows this machine's name where the fixtures above show X, and
// that name may widen the rules around it: compare below the name's caption.
void ExpectTableBelowCpu(const std::string& Actual, const std::string& Expected) {
  const std::vector<std::string> A = Lines(Actual), E = Lines(Expected);
  ASSERT_EQ(A.size(), E.size());
  EXPECT_EQ(A[1].rfind("| CPU: " + GetProcessorName() + " ", 0), 0u) << A[1];
  EXPECT_EQ(std::vector<std::string>(A.begin() + 3, A.end()), std::vector<std::string>(E.begin() + 3, E.end()));
}

TEST(ConsoleRunner, PrintsTheTableAndSignalsErrorsInItsStatus) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1x2@3\\n\n");
  Dir.AddChild("bench_fmm.exe", "OUT 2x2@3\\n\nERR slow\\n\n");
  TChildRun Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 1);
  const std::vector<std::string> Out = Lines(Result.FStdout);
  ASSERT_GE(Out.size(), 3u);
  EXPECT_EQ(Out[Out.size() - 9], "Errors:");
  EXPECT_EQ(Out.back(), "slow");
  EXPECT_NE(Result.FStdout.find("| Total time: 24.00 sec"), std::string::npos);
  const std::string Progress = "CPU: " + GetProcessorName() +
                               "\n=============================\nRunning...\n"
                               "Test 1: noise, 256x256, x2000\nTest 2: noise, 256x256, x2000\n"
                               "Test 3: noise, 800x600, x1000\nTest 4: noise, 800x600, x1000\n";
  EXPECT_EQ(Result.FStderr, Progress);

  Dir.AddChild("bench_fmm.exe", "OUT 2x2@3\\n\n");
  Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 0);
  EXPECT_EQ(Result.FStdout.find("Errors:"), std::string::npos);
}

TEST(ConsoleRunner, MissingChildrenGiveCaptionsOnly) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1.25x3000@450\\r\\n\n");
  const TChildRun Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 0);
  ExpectTableBelowCpu(Result.FStdout, StdOnlyRun);
}

TEST(ConsoleRunner, EndsWithStatus3OnAnUnreadableResult) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT zzx1@2\\n\n");
  const TChildRun Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 3);
  EXPECT_EQ(Result.FStdout, "");
  EXPECT_NE(Result.FStderr.find("Test 1: noise, 256x256, x2000\n'' is not a valid floating point value.\n"),
            std::string::npos);
}

TEST(ConsoleRunner, Options) {
  TFixtureDir Dir;
  const std::tuple<std::vector<std::string>, int, const char*> Cases[] = {
      {{"--version"}, 0, "test_qvx_cli 1.0.0\n"},
      {{"--bogus"}, 2, ""},
      {{"a", "b"}, 2, ""},
  };
  for (const auto& [Arguments, Status, Out] : Cases) {
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, Status) << Arguments[0];
    EXPECT_EQ(Result.FStdout, Out) << Arguments[0];
  }
  const TChildRun Help = RunCli(Dir, {"--help"});
  EXPECT_EQ(Help.FExitCode, 0);
  EXPECT_EQ(Help.FStdout.rfind("Usage: test_qvx_cli", 0), 0u);
  const TChildRun Cpu = RunCli(Dir, {"--cpu"});
  EXPECT_EQ(Cpu.FExitCode, 0);
  const std::vector<std::string> CpuLines = Lines(Cpu.FStdout);
  const char* const Prefixes[] = {"Vendor: ",     "Family: ",  "Caches: L1 code ",
                                  "Extensions: ", "Features: ", "Vector sets: "};
  ASSERT_EQ(CpuLines.size(), 7u);
  EXPECT_EQ(CpuLines[0], "Processor: " + GetProcessorName());
  for (std::size_t I = 0; I < 6; ++I) EXPECT_EQ(CpuLines[I + 1].rfind(Prefixes[I], 0), 0u) << CpuLines[I + 1];
  const TChildRun Bogus = RunCli(Dir, {"--bogus"});
  EXPECT_EQ(Bogus.FStderr.rfind("test_qvx_cli: unknown option '--bogus'\n", 0), 0u);
}

}  // namespace
