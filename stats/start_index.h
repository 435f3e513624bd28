// The starts of a run found by cell once, so that summarizing a run of many cells takes
// time in proportion to its starts, not to its cells times its starts.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "run_record.h"

// A start's seconds for the statistics by Clock: on the wall clock its PreciseSeconds,
// on the processor clock the median of its processor-time samples; none for a start
// without seconds, or without processor-time samples.
std::optional<double> ClockSeconds(const TStartRecord& Start, TClock Clock);

// The share of a start's batch times left out at each end before their mean is taken
// for a paired comparison (PairedSeconds).
inline constexpr double BatchTrim = 0.2;

// The centre of a start's batch times for a paired comparison: the geometric mean of
// its batches with BatchTrim of them left out at each end. Every batch tells of the
// start's speed; the median uses one or two of them, and the cheap cells' batches of a
// quarter millisecond scatter by 11-13% each. The ends left out keep a batch the
// machine interrupted from moving it. Empty or non-positive samples: none.
std::optional<double> BatchCentre(const std::vector<double>& Samples);

// A start's seconds for a paired comparison by Clock: the BatchCentre of its samples
// on that clock where ClockSeconds takes their median, otherwise ClockSeconds.
std::optional<double> PairedSeconds(const TStartRecord& Start, TClock Clock);

// The clock a comparison of Starts reads: Asked, unless it is the processor clock and a
// start with seconds printed no processor time (an older child), when the wall clock
// stands in for all of them, as the two clocks' figures do not pair.
TClock UsableClock(TClock Asked, const std::vector<const std::vector<TStartRecord>*>& Starts);

class TStartIndex {
public:
  explicit TStartIndex(const std::vector<TStartRecord>& Starts);
  // The starts of Test and Mode, in run order.
  const std::vector<const TStartRecord*>& Of(int Test, int Mode) const;
  // The seconds for a paired comparison by Clock (PairedSeconds) of the starts of Test
  // and Mode that have them, by repetition; a repetition started twice keeps its last.
  std::map<int, double> SecondsByRepetition(int Test, int Mode, TClock Clock = TClock::Wall) const;

private:
  std::map<std::pair<int, int>, std::vector<const TStartRecord*>> FCells;
  std::vector<const TStartRecord*> FNone;
};
