// What the run's record says without any statistic: its error lines and its cells.
#include "run_record.h"

#include <algorithm>
#include <ctime>

#include "drawing_modes.h"

std::string TRunTest::Dimensions() const {
  return std::to_string(FWidth) + "x" + std::to_string(FHeight);
}

std::vector<std::string> RunErrorLines(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  for (const std::vector<TStartRecord>* Starts : {&Record.FStarts, &Record.FAgainstStarts})
    for (const TStartRecord& Start : *Starts)
      if (!Start.FSecondsUnreadable) Lines.insert(Lines.end(), Start.FErrorLines.begin(), Start.FErrorLines.end());
  return Lines;
}

const TRunTest& TestOf(const TRunRecord& Record, int Test) {
  return Record.FTests.at(static_cast<std::size_t>(Test));
}

std::string CellName(const TRunRecord& Record, int Test, int Mode) {
  return std::string(ModeAt(Mode).FLabel) + " " + TestOf(Record, Test).Dimensions();
}

std::vector<TCellPair> PairCells(const TRunRecord& Record) {
  std::vector<TCellPair> Cells;
  std::vector<std::string> Sizes;
  for (const TRunTest& Test : Record.FTests)
    if (std::find(Sizes.begin(), Sizes.end(), Test.SizeText()) == Sizes.end()) Sizes.push_back(Test.SizeText());
  for (const std::string& Size : Sizes) {
    for (std::size_t Mode = 0; Mode < DrawingModes.size(); ++Mode) {
      TCellPair Cell;
      Cell.FMode = static_cast<int>(Mode);
      for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
        const TRunTest& Plan = Record.FTests[Test];
        if (Plan.SizeText() != Size ||
            std::find(Plan.FModes.begin(), Plan.FModes.end(), Cell.FMode) == Plan.FModes.end())
          continue;
        (Plan.FAllocator == "FastMM" ? Cell.FOtherTest : Cell.FBaseTest) = static_cast<int>(Test);
      }
      if (Cell.FBaseTest >= 0 || Cell.FOtherTest >= 0) Cells.push_back(Cell);
    }
  }
  return Cells;
}

std::string UtcNow() {
  const std::time_t Now = std::time(nullptr);
  std::tm Utc{};
  ::gmtime_r(&Now, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
  return Text;
}
