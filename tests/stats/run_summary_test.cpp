// What the summary notices about a run's figures: other programs on the pinned
// processor, judged from its busy time during the run, not from the load average.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_record.h"
#include "processor_pinning.h"
#include "run_summary.h"

namespace {

// The busy-machine warnings' facts: other programs' seconds, the span, the processor.
std::vector<std::vector<double>> BusyWarnings(const TRunRecord& Record) {
  std::vector<std::vector<double>> Found;
  for (const TRunWarning& Warning : Summarize(Record).FWarnings)
    if (Warning.FKind == TWarningKind::BusyMachine)
      Found.push_back({Warning.FBusy.FOtherSeconds, Warning.FBusy.FSpanSeconds, double(Warning.FBusy.FCpu)});
  return Found;
}

// The golden run's sixteen starts used 0.375 s of processor time each: 6 s in all; as
// many again beside another build.
TEST(RunSummary, OtherProgramsOnThePinnedProcessor) {
  const struct {
    double FBusy, FLauncher, FSpan, FLoad;
    // Other programs' seconds in the warning, on processor 1; 0: no warning.
    double FOthers;
    bool FAgainst = false;
  } Cases[] = {
      {6.2, 0.1, 10.0, 3.0, 0.0},  // a high load average alone says nothing
      {12.2, 0.1, 20.0, 0.0, 0.0, true},  // the other build's children are the run's own
      {16.1, 0.1, 20.0, 0.0, 4.0, true},
      {8.5, 0.5, 10.0, 0.0, 2.0},
      {6.4, 0.0, 10.0, 0.0, 0.0},  // 4%: below the limit
      {-1.0, 0.0, 0.0, 0.0, 0.0},  // not measured
      {3.0, 0.0, 10.0, 0.0, 0.0},  // counters that show less than the children used
  };
  for (const auto& Case : Cases) {
    TRunRecord Record = GoldenRecord(1);
    if (Case.FAgainst) AddGoldenAgainst(Record);
    Record.FPinnedBusySeconds = Case.FBusy;
    Record.FLauncherCpuSeconds = Case.FLauncher;
    Record.FBusySpanSeconds = Case.FSpan;
    Record.FLoadAtStart = Record.FLoadAtEnd = Case.FLoad;
    const std::vector<std::vector<double>> Found = BusyWarnings(Record);
    if (Case.FOthers == 0.0) {
      EXPECT_TRUE(Found.empty()) << Case.FBusy;
    } else {
      ASSERT_EQ(Found.size(), 1u) << Case.FBusy;
      EXPECT_NEAR(Found[0][0], Case.FOthers, 1e-9) << Case.FBusy;
      EXPECT_EQ(Found[0][1], Case.FSpan) << Case.FBusy;
      EXPECT_EQ(Found[0][2], 1.0) << Case.FBusy;
    }
  }
}

TEST(RunSummary, BusySecondsFromTheSystemsCounters) {
  const std::string Stat =
      "cpu  900 10 300 5000 20 5 5 0 0 0\n"
      "cpu0 400 5 100 2500 10 2 3 0 0 0\n"
      "cpu1 500 5 200 2500 10 3 2 100 0 0\n"
      "cpu2 1 2\n"
      "intr 12345\n";
  const struct {
    int FCpu;
    double FSeconds;
  } Cases[] = {{0, 5.10}, {1, 8.10}, {2, -1.0}, {3, -1.0}, {-1, -1.0}};
  for (const auto& Case : Cases) EXPECT_DOUBLE_EQ(BusySecondsFromStat(Stat, Case.FCpu, 100), Case.FSeconds) << Case.FCpu;
}

}  // namespace

namespace {

// The allocator comparison's family is every mode at every size both allocators run:
// the help's table of pairs needed is worked out for it.
TEST(RunSummary, AllocatorFamilyOfAPlan) {
  EXPECT_EQ(FixedPlanAllocatorFamily(), 8);
  EXPECT_EQ(AllocatorFamilySize(MakeTestPlan(false)), 8);
  std::vector<TRunTest> DefaultOnly;
  for (const TRunTest& Plan : MakeTestPlan(false))
    if (Plan.FAllocator == "Default") DefaultOnly.push_back(Plan);
  EXPECT_EQ(AllocatorFamilySize(DefaultOnly), 0);
  EXPECT_EQ(AllocatorFamilySize({}), 0);
}

}  // namespace
