// The run's warnings worded from their facts, exactly as the console runner writes them
// to standard error and the views list them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_record.h"
#include "warning_text.h"

namespace {

// Feeds hand-built warnings and a hand-filled summary to the wording functions and compares the
// sentences to the letter. A warning carries numbers and indices, while the names, sizes and
// command lines in its sentence come from the golden record, so a change to that record changes
// the expected texts here. The first test words one warning at a time; its odd-seconds case quotes
// text the record must hold, hence the "1e308" put into start 3 beforehand. The second test takes
// a whole summary and checks the list of lines built from it.
TEST(WarningText, EachKindWithItsFacts) {
  TRunRecord Record = GoldenRecord(1);
  Record.FStarts.at(3).FSecondsText = "1e308";
  const struct {
    TRunWarning FWarning;
    const char* FText;
  } Cases[] = {
      {{.FKind = TWarningKind::UnlikeProcessors, .FCpu = 0, .FOtherCpu = 1, .FPinnedCpu = 1, .FRatio = 2.0},
       "The processors differ: processor 0 took 2.00 times as long as processor 1 in the memory probe; every child "
       "ran on processor 1"},
      {{.FKind = TWarningKind::UnlikeProcessors, .FCpu = 3, .FOtherCpu = 2, .FRatio = 1.125},
       "The processors differ: processor 3 took 1.13 times as long as processor 2 in the memory probe; the "
       "children were not pinned"},
      {{.FKind = TWarningKind::ProcessorTaken, .FCells = {{0, 1, "Default"}, {0, 1, "Default"}, {3, 0, "FastMM"}}},
       "Other programs took the processor from: Draw alpha 256x256 (Default), Draw (copy) 800x600 (FastMM); those "
       "figures are too slow"},
      {{.FKind = TWarningKind::BusyMachine, .FBusy = {4.0, 20.0, 1}},
       "The machine was busy: other programs took 20% of processor 1 during the run (4.0 s of 20.0 s)"},
      {{.FKind = TWarningKind::SpeedChanged, .FCpu = 1, .FLow = 0.00125, .FHigh = 0.0015, .FCells = {{2, 2, ""}}},
       "Processor 1 changed speed during the run (memory probe 1.250 to 1.500 ms); affected: Draw alpha (MMX) "
       "800x600"},
      {{.FKind = TWarningKind::OddSeconds, .FStart = 3, .FValue = 1308.0},
       "The seconds text \"1e308\" of bench_std.exe /mode=fillmmx /size=256x256@2000 was read as 1308.0000: only "
       "its digits and its first decimal mark count"},
      {{.FKind = TWarningKind::PairsSetAside, .FSetAside = {{{0, 0, ""}, 4, 1.5}, {{2, 1, ""}, 0, 0.25}}},
       "Pairs set aside as caught by a step in the machine's speed: Draw (copy) 256x256 repetition 5 "
       "(FastMM/Default 1.50), Draw alpha 800x600 repetition 1 (FastMM/Default 0.25)"},
      {{.FKind = TWarningKind::PairsSetAside,
        .FComparison = TComparisonKind::Build,
        .FSetAside = {{{1, 4, "FastMM"}, 2, 1.2}}},
       "Pairs of the two builds set aside as caught by a step in the machine's speed: FastMM Fill SSE 256x256 "
       "repetition 3 (this/other 1.20)"},
  };
  // The expected texts pin rules that are easy to break. Repetitions count from 0 in the facts and
  // from 1 in the text, so 4 reads "repetition 5". A cell given twice is named once. The ratio
  // 1.125, an exact tie in binary, must read 1.13, where rounding half to even would give 1.12.
  // Leaving out FPinnedCpu means the children were not pinned.
  for (const auto& Case : Cases) EXPECT_EQ(WarningText(Record, Case.FWarning), Case.FText);
}

// What else makes the figures unfit: pictures that differ or went unchecked, starts
// that printed nothing, programs that could not start, after the warnings.
TEST(WarningText, TheRunsWarningsInTheConsoleRunnersOrder) {
  // Silent starts and checksum gaps are indices into this record's starts: 0 and 5 must stay valid
  // and keep their commands. Comparing whole vectors also catches an extra, missing or reordered
  // line.
  const TRunRecord Record = GoldenRecord(1);
  TRunSummary Summary;
  Summary.FWarnings = {{.FKind = TWarningKind::BusyMachine, .FBusy = {2.0, 10.0, 1}}};
  Summary.FChecksumMismatches = {{2, 1, {{0x0a, {"Default"}}, {0x0b, {"FastMM", "Default"}}}}};
  Summary.FSilentStarts = {0};
  Summary.FChecksumGaps = {5};
  Summary.FStartFailures = {{"/opt/bench_fmm.exe", "not executable"}};
  EXPECT_EQ(RunWarningTexts(Record, Summary),
            (std::vector<std::string>{
                "The machine was busy: other programs took 20% of processor 1 during the run (2.0 s of 10.0 s)",
                "Checksums differ for Draw alpha 800x600: 0000000a from Default; 0000000b from FastMM, Default",
                "bench_std.exe /mode=draw /size=256x256@2000: printed no result",
                "bench_fmm.exe /mode=draw /size=256x256@2000: no checksum line; the pictures of Draw (copy) 256x256 "
                "were not compared",
                "cannot start /opt/bench_fmm.exe: not executable",
            }));
}

}  // namespace
