// The plans and the child command.
#include "run_plan.h"

#include <array>
#include <cstdint>

#include "drawing_modes.h"

namespace {

// Plain pointers to literals let the table be constexpr; MakeTestPlan copies each row into a
// TRunTest that owns its strings.
struct TTestPlanEntry {
  const char* FCaption;
  const char* FMemoLine;
  const char* FProgram;
  const char* FAllocator;
  int64_t FWidth, FHeight, FCount;
  bool FSkipFill;
};

constexpr std::array<TTestPlanEntry, 4> TestPlan = {{
    {"Test 1, Default: noise, 256x256, x2000", "Test 1: noise, 256x256, x2000", "bench_std.exe",
     "Default", 256, 256, 2000, false},
    {"Test 2, FastMM: noise, 256x256, x2000", "Test 2: noise, 256x256, x2000", "bench_fmm.exe",
     "FastMM", 256, 256, 2000, false},
    {"Test 3, Default: noise, 800x600, x1000", "Test 3: noise, 800x600, x1000", "bench_std.exe",
     "Default", 800, 600, 1000, true},
    {"Test 4, FastMM: noise, 800x600, x1000", "Test 4: noise, 800x600, x1000", "bench_fmm.exe",
     "FastMM", 800, 600, 1000, true},
}};

}  // namespace

// Tests keep the table's order, and each gets the positions in DrawingModes that pass both
// filters, in ascending order. A test is added even when no mode passes.
std::vector<TRunTest> MakeTestPlan(bool FullPlan) {
  std::vector<TRunTest> Plan;
  for (const TTestPlanEntry& Entry : TestPlan) {
    TRunTest Test;
    Test.FCaption = Entry.FCaption;
    Test.FMemoLine = Entry.FMemoLine;
    Test.FProgram = Entry.FProgram;
    Test.FAllocator = Entry.FAllocator;
    Test.FWidth = Entry.FWidth;
    Test.FHeight = Entry.FHeight;
    Test.FCount = Entry.FCount;
    // The full plan clears the flag, so the 800x600 tests leave out fill modes only in the fixed
    // plan. The mode loop reads this value, not the row's.
    Test.FSkipFill = Entry.FSkipFill && !FullPlan;
    for (std::size_t Mode = 0; Mode < DrawingModes.size(); ++Mode) {
      if (!FullPlan && !DrawingModes[Mode].FInFixedPlan) continue;
      if (Test.FSkipFill && DrawingModes[Mode].IsFill()) continue;
      Test.FModes.push_back(static_cast<int>(Mode));
    }
    Plan.push_back(std::move(Test));
  }
  return Plan;
}

// Dir is joined without a separator, so it must end in one: "/opt/b/" and "bench_std.exe" give
// "/opt/b/bench_std.exe".
TChildCommand BuildChildCommand(const std::string& Dir, const std::string& ProgramName,
                                const std::string& Mode, const std::string& SizeText) {
  TChildCommand Command;
  Command.FProgram = Dir + ProgramName;
  Command.FArguments = {"/mode=" + Mode, "/size=" + SizeText};
  return Command;
}

// The mode's own kernel family is checked against what Info offers; its name comes back only when
// it is not offered.
std::string MissingSet(const QVX_CPU_INFO& Info, int Mode) {
  const TKernelFamily Family = ModeAt(Mode).Family();
  return OffersFamily(Info, Family) ? std::string() : FamilyName(Family);
}
