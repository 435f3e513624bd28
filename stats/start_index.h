// The starts of a run found by cell once, so that summarizing a run of many cells takes
// time in proportion to its starts, not to its cells times its starts.
#pragma once

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "run_record.h"

class TStartIndex {
public:
  explicit TStartIndex(const std::vector<TStartRecord>& Starts);
  // The starts of Test and Mode, in run order.
  const std::vector<const TStartRecord*>& Of(int Test, int Mode) const;
  // The seconds for the statistics (PreciseSeconds) of the starts of Test and Mode
  // that have seconds, by repetition; a repetition started twice keeps its last.
  std::map<int, double> SecondsByRepetition(int Test, int Mode) const;

private:
  std::map<std::pair<int, int>, std::vector<const TStartRecord*>> FCells;
  std::vector<const TStartRecord*> FNone;
};
