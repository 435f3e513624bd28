// The Run command's whole runs of the plan against fixture children: the finished memo
// and run state, and the early end on an unreadable seconds text.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "bench_run.h"
#include "child_run.h"
#include "fixture_dir.h"
#include "std_only_run.h"

namespace {


// Runs the whole plan on a TBenchRun whose children are small scripts in a fixture directory, then
// compares the memo, the total, the error list and the report rows. The WholeRun fixture gives
// each test its own directory, run and memo; a test adds its children and calls Run, once or
// twice. A missing child, a rejected line, error output, an unreadable number and a failed start
// are each taken through the same path.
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
    "|----------------------------------------|\n"
    "| Total time: 0.00 sec                   |\n"
    "|----------------------------------------|\n"
    "sec: the wall clock; Total time: the sum of the sec column; the run took T s\n"
    "Errors:\n"
    "Error param: \"done\"\n"
    "out of memory\n";

// Only draw at 256x256 writes something: a line that is no result and an error text. The other
// starts match the last rule and stay silent.
const char* const DoneThenSilence =
    "MATCH /mode=draw /size=256x256@2000\nOUT done\\r\\n\nERR out of memory\\r\\n\nMATCH *\n";

class WholeRun : public ::testing::Test {
protected:
  void SetUp() override {
    // The final slash is needed because the program names are appended to the directory as it
    // stands.
    FRun.FProgramDir = FDir.Path().string() + "/";
    FRun.CreateRunState("X");
  }

  TFixtureDir FDir;
  TBenchRun FRun;
  TStringList FMemo;
};

TEST_F(WholeRun, MissingFastChildLeavesItsTestsWithCaptionsOnly) {
  FDir.AddChild("bench_std.exe", "OUT 1.25x3000@450\\r\\n\n");
  FRun.Run(FMemo);
  EXPECT_EQ(WithoutRunTime(FMemo.Lines()), Lines(StdOnlyRun));
  // Eight starts of bench_std.exe at 1.25 s each make 10.0; a child that is missing adds neither
  // time nor an error line.
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 10.0);
  EXPECT_EQ(FRun.FErrors->Count(), 0);
}

TEST_F(WholeRun, RejectedLineAndErrorOutputBecomeErrorLines) {
  FDir.AddChild("bench_std.exe", DoneThenSilence);
  FDir.AddChild("bench_fmm.exe", "");
  FRun.Run(FMemo);
  EXPECT_EQ(WithoutRunTime(FMemo.Lines()), Lines(NoRowsWithErrors));
}

TEST_F(WholeRun, ResultOnTheSecondLineIsRejected) {
  FDir.AddChild("bench_std.exe", "MATCH /mode=draw /size=256x256\nOUT \\n1x2@3\\n\nMATCH *\n");
  FRun.Run(FMemo);
  // Only the first output line is taken as the result. Here it is empty, so the error quotes an
  // empty text although a good result follows.
  EXPECT_EQ(FRun.FErrors->Lines(), std::vector<std::string>{"Error param: \"\""});
  EXPECT_EQ(FRun.FReport->RowCount(), 7);  // CPU, header, four captions, total: no data row
}

TEST_F(WholeRun, ChildWritingOnlyALineBreakToStderrShowsErrors) {
  FDir.AddChild("bench_std.exe", "MATCH /mode=fillsse /size=256\nERR \\n\nMATCH *\nOUT 1x2@3\n");
  FRun.Run(FMemo);
  const std::vector<std::string>& Memo = FMemo.Lines();
  ASSERT_GE(Memo.size(), 2u);
  // The single line break counts as one empty error line, so the caption must appear with an empty
  // line below it.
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
  // The memo still holds the progress lines: the exception left Run before the finished table
  // could replace them.
  const std::vector<std::string> Progress = {"CPU: X", "=============================", "Running...",
                                             "Test 1: noise, 256x256, x2000"};
  EXPECT_EQ(FMemo.Lines(), Progress);
  // CPU caption, header, test caption, the draw row and the complete failing row.
  ASSERT_EQ(FRun.FReport->RowCount(), 5);
  EXPECT_EQ(FRun.FReport->Row(4).Item->Cell(1).Text, "abc");
  // Only the draw before the failing row counted. Its "warn" is kept, while the failing child's
  // "noted" never reaches the error list.
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 0.5);
  EXPECT_EQ(FRun.FErrors->Lines(), std::vector<std::string>{"warn"});

  FDir.AddChild("bench_std.exe", "OUT 0.5x1@2\\n\n");
  // The same run object and memo are used again: eight starts at 0.5 s give 4.0, so neither the
  // old total nor the old error is carried over.
  FRun.Run(FMemo);
  EXPECT_EQ(FRun.FErrors->Count(), 0);
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 4.0);
  EXPECT_EQ(FMemo.Lines().size(), 26u);
}

TEST_F(WholeRun, FailedStartAfterASuccessfulOneAddsNothing) {
  FDir.AddChild("bench_std.exe", "OUT 1x2@3\\n\nERR once\\n\n");
  // Starts of "alpha" fail: the runner leaves the lists as they were.
  FRun.FRunChild = [](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
    // The output list still holds the previous child's result, so a run that read it without
    // looking at the outcome would count that result twice.
    if (Command.FArguments[0] == "/mode=alpha") return TChildOutcome();
    return RunChild(Command, Output, Errors);
  };
  FRun.Run(FMemo);
  EXPECT_DOUBLE_EQ(FRun.FTotalTime, 6.0);  // 4 + 2 starts of std succeed
  EXPECT_EQ(FRun.FErrors->Count(), 6);
  // The two blanks tell the padded "Draw alpha" row from "Draw alpha (MMX)", which must stay.
  for (const std::string& Line : FMemo.Lines()) EXPECT_EQ(Line.find("Draw alpha  "), std::string::npos);
}

TEST_F(WholeRun, ProgramDirectoryWithShellCharactersIsUsedAsIs) {
  FDir.AddChild("we ird $x;`y`*\"q/bench_std.exe", "OUT 1.25x3000@450\\r\\n\n");
  // A start through a shell would split or expand this path; the memo must equal that of a plain
  // directory.
  FRun.FProgramDir = FDir.Path().string() + "/we ird $x;`y`*\"q/";
  FRun.Run(FMemo);
  EXPECT_EQ(WithoutRunTime(FMemo.Lines()), Lines(StdOnlyRun));
}

}  // namespace
