// The time left on the progress lines, checked against runs built in code whose starts
// take what the real children take on these machines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_modes.h"
#include "run_engine.h"
#include "run_plan.h"

namespace {

// Wall seconds of one start of the real children here, Default and FastMM; the modes
// differ by thirty times per pixel, and the large picture is not simply 3.7 times the
// small one.
double RealSeconds(const TRunTest& Test, int Mode) {
  struct TFigure {
    const char* FSwitch;
    double FSmall[2];
    double FLarge[2];
  };
  static const TFigure Figures[] = {
      {"draw", {0.0159, 0.0196}, {0.0802, 0.0714}},       {"alpha", {0.3236, 0.3472}, {1.1816, 1.1709}},
      {"alphammx", {0.2090, 0.2002}, {0.9462, 0.8019}},   {"fillmmx", {0.0134, 0.0135}, {0.0467, 0.0400}},
      {"fillsse", {0.0126, 0.0133}, {0.0437, 0.0398}},    {"alphasse2", {0.0715, 0.0681}, {0.2806, 0.2751}},
      {"alphaavx2", {0.0403, 0.0459}, {0.1733, 0.1642}}, {"fillavx2", {0.0105, 0.0117}, {0.0393, 0.0367}},
  };
  const int Side = Test.FAllocator == "Default" ? 0 : 1;
  for (const TFigure& Figure : Figures)
    if (std::strcmp(Figure.FSwitch, ModeAt(Mode).FSwitch) == 0)
      return Test.FWidth == 256 ? Figure.FSmall[Side] : Figure.FLarge[Side];
  return 0.0;
}

// Every start of a repeated run in the order the run makes them (each mode and size
// in turn, Default and FastMM alternating A B B A), with its seconds, which move by up
// to 8% from one repetition to the next.
std::vector<TStartRecord> RunOrder(const TRunRecord& Record) {
  std::vector<TStartRecord> Starts;
  for (const TCellPair& Pair : PairCells(Record))
    for (int Repetition = 0; Repetition < Record.FRepeat; ++Repetition)
      for (const int Test : {Repetition % 2 == 0 ? Pair.FBaseTest : Pair.FOtherTest,
                             Repetition % 2 == 0 ? Pair.FOtherTest : Pair.FBaseTest}) {
        TStartRecord& Start = Starts.emplace_back();
        Start.FTest = Test;
        Start.FMode = Pair.FMode;
        Start.FRepetition = Repetition;
        const double Wobble = 1.0 + 0.08 * std::sin(1.7 * Repetition + 0.9 * static_cast<double>(Starts.size()));
        Start.FOutcome.FWallSeconds = RealSeconds(Record.FTests[static_cast<std::size_t>(Test)], Pair.FMode) * Wobble;
      }
  return Starts;
}

// From the given share of the run on, before each start, the estimate is within 30% of
// what the rest really takes (that start included).
TEST(TimeLeft, WithinThirtyPercentOfTheRealRest) {
  const struct {
    const char* FName;
    bool FFullPlan;
    int FRepeat;
    // Before this share of the starts the cells still to come are not known well
    // enough: the full plan's fast vector modes come after the slow ones.
    double FFrom;
  } Cases[] = {
      {"fixed plan, 5 repetitions", false, 5, 0.25},
      {"fixed plan, 2 repetitions", false, 2, 0.25},
      {"fixed plan, 1000 repetitions", false, 1000, 0.25},
      {"full plan, 3 repetitions", true, 3, 0.5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TRunRecord Record;
    Record.FTests = MakeTestPlan(Case.FFullPlan);
    Record.FRepeat = Case.FRepeat;
    const std::vector<TStartRecord> Starts = RunOrder(Record);
    const std::size_t First = static_cast<std::size_t>(std::ceil(Case.FFrom * static_cast<double>(Starts.size())));
    // Every start where it counts for a short run; some 60 points spread over a long one.
    const std::size_t Step = std::max<std::size_t>(1, Starts.size() / 60);
    for (std::size_t Index = First; Index < Starts.size(); Index += Step) {
      Record.FStarts.assign(Starts.begin(), Starts.begin() + static_cast<std::ptrdiff_t>(Index) + 1);
      Record.FStarts.back().FOutcome = TChildOutcome();
      double Rest = 0.0;
      for (std::size_t Later = Index; Later < Starts.size(); ++Later) Rest += Starts[Later].FOutcome.FWallSeconds;
      const double Estimate = EstimateSecondsLeft(Record);
      EXPECT_GT(Estimate, 0.7 * Rest) << "start " << Index + 1 << " of " << Starts.size();
      EXPECT_LT(Estimate, 1.3 * Rest) << "start " << Index + 1 << " of " << Starts.size();
    }
  }
}

// Cells the processor cannot run are never started and add nothing; before any cell
// has run twice there is no estimate.
TEST(TimeLeft, CellsNotRunAddNothingAndTheFirstRepetitionHasNoEstimate) {
  TRunRecord Record;
  Record.FTests = MakeTestPlan(true);
  Record.FRepeat = 2;
  const std::vector<TStartRecord> Starts = RunOrder(Record);
  Record.FStarts.assign(Starts.begin(), Starts.begin() + 2);
  EXPECT_LT(EstimateSecondsLeft(Record), 0.0);
  Record.FStarts.assign(Starts.begin(), Starts.begin() + 3);
  std::vector<int> Avx2;
  for (std::size_t Mode = 0; Mode < DrawingModes.size(); ++Mode)
    if (std::strstr(DrawingModes[Mode].FSwitch, "avx2") != nullptr) Avx2.push_back(static_cast<int>(Mode));
  ASSERT_EQ(Avx2.size(), 2u);
  // Draw (copy) at 256x256 took 0.0159 and 0.0196 s: each further start of it about the
  // same, each start of another mode by Draw's time per pixel and frame.
  const double All = EstimateSecondsLeft(Record);
  const double Without = EstimateSecondsLeft(Record, Avx2);
  const double PerPixel = (Starts[0].FOutcome.FWallSeconds + Starts[1].FOutcome.FWallSeconds) / (2 * 256.0 * 256 * 2000);
  EXPECT_NEAR(All - Without, PerPixel * 2 * 2 * 2 * (256.0 * 256 * 2000 + 800.0 * 600 * 1000), 1e-9);
}

}  // namespace
