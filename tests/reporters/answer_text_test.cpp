// The answer worded: the console runner's line, exactly as its views print it, from the
// records the statistics make of runs in rounds, and the window's words for the same
// next steps, which name its Run button and no option of the console runner.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "answer_text.h"
#include "drawing_modes.h"
#include "rounds_runs.h"
#include "run_summary.h"

namespace {

// Leaves the pinned processor 200 s busy beyond the user time of the record's own starts: 1000
// plus their sum, less 800. With no launcher time and a span of 1000 s, that is the 20% the texts
// name. Adding the sum keeps the share the same however long the starts ran.
void MakeBusy(TRunRecord& Record) {
  Record.FPinnedBusySeconds = 1000.0;
  Record.FLauncherCpuSeconds = 0.0;
  Record.FBusySpanSeconds = 1000.0;
  for (const TStartRecord& Start : Record.FStarts) Record.FPinnedBusySeconds += Start.FOutcome.FUserSeconds;
  Record.FPinnedBusySeconds -= 800.0;
}

// Each case takes the whole path: RoundsRecord makes a record from the runs, Summarize judges it,
// and AnswerText words the result once for either audience. The counts in a text add up to the
// cells compared, 8 between the managers, as in 3 + 1 + 4, and 16 between builds, as in 2 + 14.
TEST(AnswerText, SaysWhatWasFoundAndWhatNextInEachAudiencesTerms) {
  // The times follow from about 2 s for a pair of one cell. In the case with the raised cap, 1367
  // pairs of the one open cell take 2734 s; on the busy machine, 171 pairs of all 8 cells take
  // 2736 s; both read as about 45 minutes. Three pairs of one cell read as 6 s. A cell that cannot
  // settle within the cap is counted apart and adds nothing to these times.
  const struct {
    const char* FName;
    std::vector<TPairRun> FRuns;
    // When set, the record compares builds: the text speaks of "This build" instead of FastMM, and
    // the slower cells are listed by name.
    bool FAgainst;
    // Edits the finished record, for figures the runs cannot express such as the cap, the wall
    // time or the processor's load. Empty when the record is used as made.
    std::function<void(TRunRecord&)> FChange;
    const char* FConsole;
    const char* FWindow;
  } Cases[] = {
      {"all settled",
       {{0.9, 0.005, 12}, {0.9, 0.005, 12}, {0.9, 0.005, 12}, {1.1, 0.005, 12}, {1.0, 0.005, 12}},
       false,
       nullptr,
       "FastMM is faster in 3 cells, slower in 1, the same in 4",
       "FastMM is faster in 3 cells, slower in 1, the same in 4"},
      {"some undecided, beyond the pairs a run may take",
       {{0.9, 0.005, 12}, {1.0, 0.005, 12}, {1.0, 0.2, 12}, {1.0, 0.005, 12}},
       false,
       nullptr,
       "FastMM is faster in 1 cell, the same in 6, 1 undecided; next: run when the machine is idle; 1 cell cannot "
       "settle within the 1000 pairs a run may take",
       "FastMM is faster in 1 cell, the same in 6, 1 undecided; next: start the comparison again when the machine is idle; 1 "
       "cell cannot settle within the 1000 pairs a run may take"},
      // A saved run is judged with the pair cap it ran with.
      {"the cap the run had",
       {{0.9, 0.005, 12}, {1.0, 0.005, 12}, {1.0, 0.2, 12}, {1.0, 0.005, 12}},
       false,
       [](TRunRecord& Record) { Record.FMaxRepetitions = 2000; },
       "FastMM is faster in 1 cell, the same in 6, 1 undecided; next: about 1367 more pairs, about 45 minutes more "
       "than this run (--max-time 3000), or run when the machine is idle",
       "FastMM is faster in 1 cell, the same in 6, 1 undecided; next: about 1367 more pairs would settle them, about "
       "45 minutes more than this comparison (a time limit of 3000 s), or start the comparison again when the "
       "machine is idle"},
      {"nothing settled on a busy machine",
       {{1.0, 0.1, 12}},
       false,
       MakeBusy,
       "Cannot tell: the machine was busy (other programs took 20% of processor 1); next: about 171 more pairs, "
       "about 45 minutes more than this run (--max-time 3010), or run when the machine is idle",
       "Cannot tell: the machine was busy (other programs took 20% of processor 1); next: about 171 more pairs "
       "would settle them, about 45 minutes more than this comparison (a time limit of 3010 s), or start the "
       "comparison again when the machine is idle"},
      {"nothing settled, the pairs scatter",
       {{1.0, 0.3, 12}},
       false,
       nullptr,
       "Cannot tell: the pairs scatter by 21%; next: run when the machine is idle; 8 cells cannot settle within the "
       "1000 pairs a run may take",
       "Cannot tell: the pairs scatter by 21%; next: start the comparison again when the machine is idle; 8 cells cannot "
       "settle within the 1000 pairs a run may take"},
      {"a step for the cells that can settle, the others counted, a filter for the first",
       {{0.9, 0.005, 12}, {1.0, 0.03, 12}, {1.0, 0.3, 12}, {1.0, 0.005, 12}},
       false,
       nullptr,
       "FastMM is faster in 1 cell, the same in 5, 2 undecided; next: about 3 more pairs, about 6 s more than this "
       "run (--max-time 10), or run when the machine is idle; 1 cell cannot settle within the 1000 pairs a run may "
       "take; --filter \"alpha,256x256\" settles the others in about 30 s (--max-time 40)",
       "FastMM is faster in 1 cell, the same in 5, 2 undecided; next: about 3 more pairs would settle them, about 6 s "
       "more than this comparison (a time limit of 10 s), or start the comparison again when the machine is idle; 1 "
       "cell cannot settle within the 1000 pairs a run may take; Draw alpha at 256x256 alone would settle the others "
       "in about 30 s (a time limit of 40 s)"},
      // The user's case: a comparison that used its 300 s, whose last cells need a few
      // pairs of a second or two: the pairs' own seconds, and a limit that fits a run
      // of this one's time and theirs.
      {"a long run whose last pairs are quick",
       {{0.9, 0.005, 12}, {1.0, 0.03, 12}, {1.0, 0.3, 12}, {1.0, 0.005, 12}},
       false,
       [](TRunRecord& Record) { Record.FWallSeconds = 300.0; },
       "FastMM is faster in 1 cell, the same in 5, 2 undecided; next: about 3 more pairs, about 6 s more than this "
       "run (--max-time 340), or run when the machine is idle; 1 cell cannot settle within the 1000 pairs a run may "
       "take; --filter \"alpha,256x256\" settles the others in about 30 s (--max-time 40)",
       "FastMM is faster in 1 cell, the same in 5, 2 undecided; next: about 3 more pairs would settle them, about 6 s "
       "more than this comparison (a time limit of 340 s), or start the comparison again when the machine is idle; 1 "
       "cell cannot settle within the 1000 pairs a run may take; Draw alpha at 256x256 alone would settle the others "
       "in about 30 s (a time limit of 40 s)"},
      {"builds slower",
       {{1.0, 0.005, 12}, {1.0, 0.005, 12}, {1.2, 0.005, 12}, {1.0, 0.005, 12}},
       true,
       nullptr,
       "This build is slower in 2 cells (Draw alpha (MMX) 256x256 Default, Draw alpha (MMX) 256x256 FastMM), the "
       "same in 14",
       "This build is slower in 2 cells (Draw alpha (MMX) 256x256 Default, Draw alpha (MMX) 256x256 FastMM), the "
       "same in 14"},
      {"no comparison", {{1.0, 0.005, 1}}, false,
       [](TRunRecord& Record) {
         // Without rounds there is nothing to compare, and the answer is an empty text for both
         // audiences, not a "Cannot tell".
         Record.FRounds = 0;
         Record.FRepeat = 1;
         Record.FCellRounds.clear();
       },
       "", ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TRunRecord Record = RoundsRecord(Case.FRuns, Case.FAgainst);
    // Must come before Summarize, which would otherwise judge the unchanged record and miss, for
    // example, the cap of 2000 that lets the open cell settle.
    if (Case.FChange) Case.FChange(Record);
    const TRunSummary Summary = Summarize(Record);
    EXPECT_EQ(AnswerText(Record, Summary, TAudience::ConsoleRunner), Case.FConsole);
    const std::string Window = AnswerText(Record, Summary, TAudience::Window);
    EXPECT_EQ(Window, Case.FWindow);
    // Catches an option name that slips into the window's words, even one that was copied into the
    // expected text by mistake.
    EXPECT_EQ(Window.find("--"), std::string::npos);
  }
}

// The parts no run in rounds above reaches: the slight verdicts with the range of their
// differences, the cells without pairs, those beyond the hour, the drift that cannot be
// judged, and a busy machine beside undecided cells on processor time.
TEST(AnswerText, WordsEveryFigureOfTheRecord) {
  // One record serves all the cases below. The answers are filled in by hand and passed to
  // AnswerText directly, without Summarize, so they may combine figures freely.
  const TRunRecord Record = RoundsRecord({{1.0, 0.005, 12}});
  TAnswer Slight;
  // With this kind the text begins with "This run", where a comparison of builds says "This
  // build".
  Slight.FKind = TComparisonKind::Baseline;
  Slight.FSlightlyFaster = 1;
  Slight.FSlightlyFasterCells = {{0, 0, "Default"}};
  // The range reaches below zero, but the text gives its lower end as 0.0: "by 0.0-2.1%".
  Slight.FSlightlyFasterBy = {-0.004, 0.021};
  Slight.FSlightlySlower = 2;
  // The same cell stands here twice. The text counts both, "slightly slower in 2", but names the
  // cell once. The numbers pick mode and size: 2 and 1 read as Draw alpha at 800x600.
  Slight.FSlightlySlowerCells = {{2, 1, "Default"}, {2, 1, "Default"}};
  Slight.FSlightlySlowerBy = {0.012, 0.029};
  // Printed as the 2.5% that matters, after the range of the faster cells and again after that of
  // the slower ones.
  Slight.FMinEffect = 0.025;
  Slight.FUndecided = 1;
  TAnswer Open;
  Open.FClock = TClock::Processor;
  Open.FUndecided = 5;
  Open.FCannotTell = TCannotTell::TooFewPairs;
  // 30 s out of 100 s on processor 3 reads as 30%. Here the load stands in brackets behind the
  // lack of pairs, whereas in the busy case of the first test it is the reason itself.
  Open.FBusy = TBusyMachine{30.0, 100.0, 3};
  TNextStep Step;
  Step.FNoPairs = 1;
  Step.FBeyondHour = 2;
  // A single pair checks the singular, "1 more pair".
  Step.FMorePairs = 1;
  Step.FMinutes = 59;
  // The pair's own seconds win over the 59 minutes above: 0.4 s is worded "under 1 s", not rounded
  // to zero.
  Step.FPairSeconds = 0.4;
  Step.FMaxTime = 3900;
  // Looked up by switch, so the case holds when rows of the mode table change places. The console
  // text joins the switches into a filter, the window's uses the labels.
  Step.FFilterModes = {ModeIndex(*FindModeBySwitch("draw")), ModeIndex(*FindModeBySwitch("fillsse"))};
  Step.FFilterSizes = {{256, 256}, {800, 600}};
  // 95 s is given by the minutes below, "about 2 minutes", while the 30 s of the first test stay
  // in seconds.
  Step.FFilterSeconds = 95.0;
  Step.FFilterMinutes = 2;
  Step.FFilterMaxTime = 110;
  Open.FNext = Step;
  TAnswer Drift;
  Drift.FKind = TComparisonKind::Baseline;
  Drift.FUndecided = 8;
  // The advice differs by audience: the console names --against and the baseline that keeps its
  // programs, the window stops after "side by side".
  Drift.FCannotTell = TCannotTell::DriftUnjudged;
  TAnswer Scatter;
  Scatter.FClock = TClock::Processor;
  Scatter.FUndecided = 8;
  Scatter.FCannotTell = TCannotTell::Scatter;
  // Under one percent a decimal is kept, so this reads 0.4% where the first test has a plain 21%.
  // The processor clock adds "on processor time".
  Scatter.FScatter = 0.0042;
  const struct {
    const char* FName;
    // A reference, so the answers above must be declared before the table and outlive it.
    const TAnswer& FAnswer;
    const char* FConsole;
    // Null where the window uses the same words as the console; the loop then compares with
    // FConsole.
    const char* FWindow;
  } Cases[] = {
      {"slight verdicts", Slight,
       "This run is slightly faster in 1 cell (Draw (copy) 256x256 Default), by 0.0-2.1%, under the 2.5% that "
       "matters, slightly slower in 2 (Draw alpha 800x600 Default), by 1.2-2.9%, under the 2.5% that matters, 1 "
       "undecided",
       nullptr},
      {"no pairs, beyond the hour, busy on processor time", Open,
       "Cannot tell: no cell has pairs enough to judge (the machine was busy: other programs took 30% of processor "
       "3); next: about 1 more pair, under 1 s more than this run (--max-time 3900), or run when the machine is "
       "idle; 1 cell has no pairs to judge; 2 cells need more than an hour; --filter \"draw,fillsse,256x256,800x600\" "
       "settles the others in about 2 minutes (--max-time 110)",
       "Cannot tell: no cell has pairs enough to judge (the machine was busy: other programs took 30% of processor "
       "3); next: about 1 more pair would settle them, under 1 s more than this comparison (a time limit of 3900 s), "
       "or start the comparison again when the machine is idle; 1 cell has no pairs to judge; 2 cells need more than "
       "an hour; Draw (copy), Fill SSE at 256x256, 800x600 alone would settle the others in about 2 minutes (a time "
       "limit of 110 s)"},
      {"drift unjudged", Drift,
       "Cannot tell: the machine's drift since the saved run cannot be judged (a side holds no reference workloads "
       "of this version); compare builds side by side: --against DIR, or a baseline that keeps its programs",
       "Cannot tell: the machine's drift since the saved run cannot be judged (a side holds no reference workloads "
       "of this version); compare builds side by side"},
      {"a small scatter on processor time", Scatter, "Cannot tell: the pairs scatter by 0.4% on processor time",
       nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(AnswerText(Record, Case.FAnswer, TAudience::ConsoleRunner), Case.FConsole);
    const std::string Window = AnswerText(Record, Case.FAnswer, TAudience::Window);
    EXPECT_EQ(Window, Case.FWindow != nullptr ? Case.FWindow : Case.FConsole);
    EXPECT_EQ(Window.find("--"), std::string::npos);
  }
}

}  // namespace
