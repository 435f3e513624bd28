// The starts of a run by cell.
#include "start_index.h"

#include "run_stats.h"

TStartIndex::TStartIndex(const std::vector<TStartRecord>& Starts) {
  for (const TStartRecord& Start : Starts) FCells[{Start.FTest, Start.FMode}].push_back(&Start);
}

const std::vector<const TStartRecord*>& TStartIndex::Of(int Test, int Mode) const {
  const auto Found = FCells.find({Test, Mode});
  return Found == FCells.end() ? FNone : Found->second;
}

std::map<int, double> TStartIndex::SecondsByRepetition(int Test, int Mode) const {
  std::map<int, double> Seconds;
  for (const TStartRecord* Start : Of(Test, Mode))
    if (Start->FSeconds) Seconds[Start->FRepetition] = PreciseSeconds(*Start->FSeconds, Start->FSamples);
  return Seconds;
}
