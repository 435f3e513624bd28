// What the run's record says without any statistic: its error lines and its cells.
#include "run_record.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "drawing_modes.h"

std::string TRunTest::Dimensions() const {
  return std::to_string(FWidth) + "x" + std::to_string(FHeight);
}

std::vector<std::string> RunErrorLines(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  // Pointers avoid copying both lists of starts; their order here puts the other build's lines
  // last.
  for (const std::vector<TStartRecord>* Starts : {&Record.FStarts, &Record.FAgainstStarts})
    for (const TStartRecord& Start : *Starts)
      if (!Start.FSecondsUnreadable) Lines.insert(Lines.end(), Start.FErrorLines.begin(), Start.FErrorLines.end());
  return Lines;
}

// A negative index becomes a huge unsigned value, so at() throws std::out_of_range for it as for
// one past the end.
const TRunTest& TestOf(const TRunRecord& Record, int Test) {
  return Record.FTests.at(static_cast<std::size_t>(Test));
}

std::string CellName(const TRunRecord& Record, int Test, int Mode) {
  return std::string(ModeAt(Mode).FLabel) + " " + TestOf(Record, Test).Dimensions();
}

// Tests of equal size text share a row of cells, one per drawing mode. In the fixed plan, tests 0
// and 1 pair up at 256x256, and tests 2 and 3 at 800x600.
std::vector<TCellPair> PairCells(const TRunRecord& Record) {
  // Each size's cells, found in one pass over the plan: a saved run may hold thousands
  // of sizes.
  std::vector<std::string> Sizes;
  std::map<std::string, std::vector<TCellPair>> BySize;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    const std::string Size = Plan.SizeText();
    // The row is created only for a new size; a later test finds the existing one and fills in its
    // other side.
    auto [Found, New] = BySize.try_emplace(Size, DrawingModes.size());
    if (New) Sizes.push_back(Size);
    for (const int Mode : Plan.FModes) {
      // An index outside DrawingModes is skipped, as it would reach past the row's end.
      if (Mode < 0 || static_cast<std::size_t>(Mode) >= DrawingModes.size()) continue;
      TCellPair& Cell = Found->second[static_cast<std::size_t>(Mode)];
      Cell.FMode = Mode;
      (Plan.FAllocator == "FastMM" ? Cell.FOtherTest : Cell.FBaseTest) = static_cast<int>(Test);
    }
  }
  std::vector<TCellPair> Cells;
  // The map sorts by text, so Sizes restores plan order. Cells that no test filled are dropped.
  for (const std::string& Size : Sizes)
    for (const TCellPair& Cell : BySize[Size])
      if (Cell.FBaseTest >= 0 || Cell.FOtherTest >= 0) Cells.push_back(Cell);
  return Cells;
}

std::string UtcNow() {
  const std::time_t Now = std::time(nullptr);
  std::tm Utc{};
  ::gmtime_r(&Now, &Utc);
  // A four-digit year takes 20 characters and the terminator.
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
  return Text;
}
