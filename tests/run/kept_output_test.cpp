// What a whole run keeps of its children's output: at most KeptChildOutputBytes of
// memory in lines, however many repetitions and however the children flood, with the
// starts past it saying that their output was cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_fate.h"
#include "fixture_dir.h"
#include "run_engine.h"

namespace {

// Lines of the child's own text the record holds, and the launcher's lines about it
// (the notes of lines left out and the fate lines), per start at most.
struct TKept {
  std::size_t FChildBytes = 0;
  std::size_t FLauncherLinesPerStart = 0;
};

TKept Measure(const TRunRecord& Record) {
  const std::string ErrorParam = "Error param: \"";
  TKept Kept;
  for (const TStartRecord& Start : Record.FStarts) {
    const std::string Caption = ChildCaption(Start.FCommand) + ": ";
    std::size_t LauncherLines = 0;
    const auto Count = [&](const std::vector<std::string>& Lines, std::size_t Free) {
      for (std::size_t I = 0; I < Lines.size(); ++I) {
        const std::string& Line = Lines[I];
        if (Line.rfind(Caption, 0) == 0 || (Line.rfind("(", 0) == 0 && Line.ends_with(" left out)"))) {
          ++LauncherLines;
        } else if (Line.rfind(ErrorParam, 0) == 0) {
          // The child's text within the launcher's words and line.
          Kept.FChildBytes += Line.size() - ErrorParam.size() - 1;
        } else if (I >= Free) {
          Kept.FChildBytes += TStringList::HeldBytes(Line);
        }
      }
    };
    // A result line of ordinary size is kept by every start, whatever the run keeps else.
    Count(Start.FOutput, Start.FHaveResult ? 1 : 0);
    Count(Start.FErrorOutput, 0);
    Count(Start.FErrorLines, 0);
    Kept.FLauncherLinesPerStart = std::max(Kept.FLauncherLinesPerStart, LauncherLines);
  }
  return Kept;
}

TEST(KeptOutput, AWholeRunKeepsAtMostItsBoundOfChildOutput) {
  // A flood on stdout after a good result reaches only the record, 64 KiB per start,
  // and tells the table nothing; the others are error lines, which the table shows.
  const struct {
    const char* FName;
    std::string FScript;
    bool FResults;
    bool FErrorLines;
    // The repeat from which the run's room is taken before its last start.
    int FFullFrom;
  } Cases[] = {
      {"a megabyte of line breaks on stderr", "OUT 1x2@3\\n\nERRBREAKS 1048575\n", true, true, 1},
      {"a megabyte of long lines on stderr", "OUT 1x2@3\\n\nFLOODERR 1048575\n", true, true, 1},
      {"a megabyte of line breaks on stdout after the result", "OUT 1x2@3\\n\nOUTBREAKS 1048570\n", true, false, 1},
      // Each start's one line is cut to LongestLine: 16 starts keep half the room.
      {"a megabyte without a line break", "FLOODRAW 1048575\n", false, true, 4},
  };
  for (const int Repeat : {1, 4}) {
    for (const auto& Case : Cases) {
      SCOPED_TRACE(std::string(Case.FName) + ", repeat " + std::to_string(Repeat));
      TFixtureDir Dir;
      Dir.AddChild("bench_std.exe", Case.FScript);
      Dir.AddChild("bench_fmm.exe", Case.FScript);
      TRunEngine Run;
      Run.FProgramDir = Dir.Path().string() + "/";
      Run.FOptions.FRepeat = Repeat;
      Run.FOptions.FPinMode = TPinMode::None;
      Run.FGatherFacts = nullptr;
      const TRunRecord& Record = Run.Execute();
      ASSERT_EQ(Record.FStarts.size(), static_cast<std::size_t>(16 * Repeat));
      const TKept Kept = Measure(Record);
      EXPECT_LE(Kept.FChildBytes, KeptChildOutputBytes);
      // Most of it: the bound is not met by keeping next to nothing.
      if (Case.FErrorLines) {
        EXPECT_GE(Kept.FChildBytes, KeptChildOutputBytes / 2);
      }
      EXPECT_LE(Kept.FLauncherLinesPerStart, 3u);
      // The figures are read whatever is kept of the text.
      for (const TStartRecord& Start : Record.FStarts) EXPECT_EQ(Start.FHaveResult, Case.FResults);
      // The last start found the run's room taken and says so.
      const TStartRecord& Last = Record.FStarts.back();
      const std::string Cut = ChildCaption(Last.FCommand) + ": output cut";
      const bool Says = std::any_of(Last.FErrorLines.begin(), Last.FErrorLines.end(),
                                    [&Cut](const std::string& Line) { return Line.rfind(Cut, 0) == 0; });
      EXPECT_EQ(Says, Case.FErrorLines && Repeat >= Case.FFullFrom);
    }
  }
}

// A child that only floods its error output, in a single run, keeps every line while
// the run has room: the first such start shows all of its megabyte.
TEST(KeptOutput, TheFirstFloodIsShownWholeWhileThereIsRoom) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1x2@3\\n\nFLOODERR 1048575\n");
  Dir.AddChild("bench_fmm.exe", "OUT 1x2@3\\n\n");
  TRunEngine Run;
  Run.FProgramDir = Dir.Path().string() + "/";
  Run.FOptions.FPinMode = TPinMode::None;
  Run.FGatherFacts = nullptr;
  const std::vector<std::string>& First = Run.Execute().FStarts.front().FErrorLines;
  ASSERT_EQ(First.size(), 16384u);
  EXPECT_EQ(First.front(), std::string(63, 'e'));
  EXPECT_EQ(First.back(), std::string(63, 'e'));
}

}  // namespace
