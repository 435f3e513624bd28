// Cells, medians, the allocator comparison and the reliability warnings of a run.
#include "run_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

// The buffer holds the longest double in fixed notation, 309 digits before the point, plus sign,
// point and up to 89 decimals. std::to_chars writes no terminating zero, so the string is built
// from the range it reports. Text that does not fit comes back as "?".
std::string FixedText(double Value, int Decimals) {
  char Buffer[400];
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  return Error == std::errc() ? std::string(Buffer, End) : std::string("?");
}

// A NaN lower bound marks an estimate without an interval; the upper bound is not looked at then.
std::string FormatInterval(const TRatioEstimate& Estimate) {
  if (std::isnan(Estimate.FLow)) return "-";
  return FixedText(Estimate.FLow, 2) + " - " + FixedText(Estimate.FHigh, 2);
}

namespace {

// The index is not checked, so Mode must be a valid position in BenchModes.
const char* ModeLabel(int Mode) { return BenchModes[static_cast<std::size_t>(Mode)].FLabel; }

// "Draw alpha 256x256".
std::string CellName(const TRunRecord& Record, int Test, int Mode) {
  return std::string(ModeLabel(Mode)) + " " +
         Record.FTests[static_cast<std::size_t>(Test)].Dimensions();
}

bool HasMode(const TRunTest& Test, int Mode) {
  return std::find(Test.FModes.begin(), Test.FModes.end(), Mode) != Test.FModes.end();
}

// Names joined by ", ", in first-seen order without repeats.
std::string JoinUnique(const std::vector<std::string>& Names) {
  std::string Text;
  std::set<std::string> Seen;
  for (const std::string& Name : Names) {
    // The set only answers whether a name was seen; the text grows in the order of Names, which
    // walking the sorted set would lose.
    if (!Seen.insert(Name).second) continue;
    if (!Text.empty()) Text += ", ";
    Text += Name;
  }
  return Text;
}

}  // namespace

// Rounding to 4 decimals moves a value by at most 0.00005, so a median within that distance is
// taken as the unrounded form of Seconds; the 1e-12 absorbs floating-point error. With a sample
// median of 0.00523, Seconds of 0.0052 gives 0.00523, while Seconds of 0.0060 stays 0.0060.
// Without samples Seconds is returned as it is.
double PreciseSeconds(double Seconds, const std::vector<double>& Samples) {
  if (Samples.empty()) return Seconds;
  const double Middle = Median(Samples);
  return std::fabs(Middle - Seconds) <= 0.00005 + 1e-12 ? Middle : Seconds;
}

// A start without seconds would count as 0.0 here, so CellSeconds and CompareAllocators check
// FSeconds before they call this.
double PreciseSeconds(const TStartRecord& Start) {
  return PreciseSeconds(Start.FSeconds.value_or(0.0), Start.FSamples);
}

// Collects the distinct sizes first, then looks through the whole plan for each size and mode.
// CompareAllocators and ChecksumMismatches both walk the cells in this order.
std::vector<TCellPair> PairCells(const TRunRecord& Record) {
  std::vector<TCellPair> Cells;
  std::vector<std::string> Sizes;
  // The linear search keeps the sizes in the order the plan first names them.
  for (const TRunTest& Test : Record.FTests)
    if (std::find(Sizes.begin(), Sizes.end(), Test.SizeText()) == Sizes.end())
      Sizes.push_back(Test.SizeText());
  for (const std::string& Size : Sizes) {
    for (std::size_t Mode = 0; Mode < BenchModes.size(); ++Mode) {
      TCellPair Cell;
      Cell.FMode = static_cast<int>(Mode);
      for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
        const TRunTest& Plan = Record.FTests[Test];
        // A test named "FastMM" fills the other side and a test with a different allocator name
        // fills the base side. If two tests compete for one side, the later one in the plan wins.
        if (Plan.SizeText() != Size || !HasMode(Plan, Cell.FMode)) continue;
        (Plan.FAllocator == "FastMM" ? Cell.FOtherTest : Cell.FBaseTest) = static_cast<int>(Test);
      }
      // A cell with one side is kept, so at least one index is 0 or more in each returned cell;
      // ChecksumMismatches relies on that. CompareAllocators skips such cells itself.
      if (Cell.FBaseTest >= 0 || Cell.FOtherTest >= 0) Cells.push_back(Cell);
    }
  }
  return Cells;
}

// Starts without seconds are left out, so a position in the result need not equal the repetition
// number. Code that pairs runs has to go by FRepetition, as CompareAllocators does.
std::vector<double> CellSeconds(const TRunRecord& Record, int Test, int Mode) {
  std::vector<double> Seconds;
  for (const TStartRecord& Start : Record.FStarts)
    if (Start.FTest == Test && Start.FMode == Mode && Start.FSeconds) Seconds.push_back(PreciseSeconds(Start));
  return Seconds;
}

// The reason takes the last column, where a measured row has its fillrate; seconds and bps show a
// dash.
void AddUnsupportedRow(TSReport& Report, int Mode, const std::string& Needs) {
  TReportRow& Row = Report.AddRow();
  Row.Item->Cell(0).Text = ModeLabel(Mode);
  Row.Item->Cell(1).Text.assign(1, '-');
  Row.Item->Cell(2).Text.assign(1, '-');
  std::string Text = "needs ";
  Text += Needs;
  Text += ", not run";
  Row.Item->Cell(3).Text = Text;
}

namespace {

// Repeated runs: the median of the cell's runs and what follows from it.
TCellFigures MedianFigures(const TRunRecord& Record, int Test, int Mode) {
  TCellFigures Figures;
  const std::vector<double> Seconds = CellSeconds(Record, Test, Mode);
  // FHave stays false here, which tells FillMedianReport to add no row for the cell.
  if (Seconds.empty()) return Figures;
  const TRunTest& Plan = Record.FTests[static_cast<std::size_t>(Test)];
  // The local variable hides the function of the same name, hence the leading colons.
  const double Median = ::Median(Seconds);
  const double Frames = static_cast<double>(Plan.FCount);
  // Both sides become double before the product, so a large picture cannot overflow an integer.
  const double Pixels = static_cast<double>(Plan.FWidth) * static_cast<double>(Plan.FHeight);
  Figures.FHave = true;
  Figures.FMedianSeconds = Median;
  Figures.FSeconds = FixedText(Median, 4);
  // A median of zero gives "?" instead of a division by zero. For 1000 frames of 256x256 in 0.5 s,
  // bps is 2000.0 and the fillrate is 65536 * 1000 / 0.5 / 1e6 = 131.072, shown as 131.1.
  Figures.FBps = Median > 0.0 ? FixedText(Frames / Median, 1) : "?";
  Figures.FFillrate = Median > 0.0 ? FixedText(Pixels * Frames / Median / 1e6, 1) : "?";
  // A spread of exactly DisagreeingSpread still counts as agreement.
  Figures.FDisagree = CoefficientOfVariation(Seconds) > DisagreeingSpread;
  return Figures;
}

}  // namespace

// With one repetition the child's texts are copied unchanged, and FMedianSeconds and FDisagree
// keep their defaults. The loop does not stop at a match, so the last start with a result decides.
TCellFigures CellFigures(const TRunRecord& Record, int Test, int Mode) {
  if (Record.FRepeat > 1) return MedianFigures(Record, Test, Mode);
  TCellFigures Figures;
  for (const TStartRecord& Start : Record.FStarts) {
    if (Start.FTest != Test || Start.FMode != Mode || !Start.FHaveResult) continue;
    Figures.FHave = true;
    Figures.FSeconds = Start.FSecondsText;
    Figures.FBps = Start.FBpsText;
    Figures.FFillrate = Start.FFillrateText;
  }
  return Figures;
}

// Works each cell's figures out afresh and stops at the first that disagrees. A run with a single
// repetition gives false, because CellFigures sets FDisagree only through MedianFigures.
bool AnyCellDisagrees(const TRunRecord& Record) {
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test)
    for (const int Mode : Record.FTests[Test].FModes)
      if (CellFigures(Record, static_cast<int>(Test), Mode).FDisagree) return true;
  return false;
}

double FillMedianReport(const TRunRecord& Record, TSReport& Report) {
  double Total = 0.0;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    Report.AddRowCell(-1).Text = Plan.FCaption;
    for (const int Mode : Plan.FModes) {
      // The flag carries the finding out of the inner loop, where a continue could not skip to the
      // next mode.
      bool Unsupported = false;
      for (const TUnsupportedCell& Cell : Record.FUnsupported)
        if (Cell.FTest == static_cast<int>(Test) && Cell.FMode == Mode) {
          AddUnsupportedRow(Report, Mode, Cell.FNeeds);
          Unsupported = true;
        }
      const TCellFigures Figures = MedianFigures(Record, static_cast<int>(Test), Mode);
      // Such a cell adds nothing to the total either.
      if (Unsupported || !Figures.FHave) continue;
      TReportRow& Row = Report.AddRow();
      Row.Item->Cell(0).Text = ModeLabel(Mode);
      Row.Item->Cell(1).Text = Figures.FSeconds + (Figures.FDisagree ? "*" : "");
      Row.Item->Cell(2).Text = Figures.FBps;
      Row.Item->Cell(3).Text = Figures.FFillrate;
      // Sums the unrounded medians, so the total does not pile up the rounding of the 4-decimal
      // texts.
      Total += Figures.FMedianSeconds;
    }
  }
  return Total;
}

std::vector<TAllocatorComparison> CompareAllocators(const TRunRecord& Record) {
  std::vector<TAllocatorComparison> Result;
  for (const TCellPair& Cell : PairCells(Record)) {
    if (Cell.FBaseTest < 0 || Cell.FOtherTest < 0) continue;
    // Runs pair up by repetition: Default's run r and FastMM's run r ran side by side.
    std::map<int, double> Base, Other;
    // Collects each side's seconds under its repetition number, so a failed run leaves a gap
    // instead of shifting the later runs against each other.
    for (const TStartRecord& Start : Record.FStarts) {
      if (Start.FMode != Cell.FMode || !Start.FSeconds) continue;
      if (Start.FTest == Cell.FBaseTest) Base[Start.FRepetition] = PreciseSeconds(Start);
      if (Start.FTest == Cell.FOtherTest) Other[Start.FRepetition] = PreciseSeconds(Start);
    }
    std::vector<double> PairedBase, PairedOther;
    // Keeps the repetitions present on both sides, so that equal positions in the two vectors mean
    // the same repetition. If Default has runs 0, 1 and 2 and FastMM has 0 and 2, run 1 is dropped
    // and FPairs is 2.
    for (const auto& [Repetition, Seconds] : Base) {
      const auto Match = Other.find(Repetition);
      if (Match == Other.end()) continue;
      PairedBase.push_back(Seconds);
      PairedOther.push_back(Match->second);
    }
    // Without a common repetition the cell gets no entry at all.
    if (PairedBase.empty()) continue;
    TAllocatorComparison Comparison;
    Comparison.FCell = Cell;
    Comparison.FSize = Record.FTests[static_cast<std::size_t>(Cell.FBaseTest)].Dimensions();
    Comparison.FPairs = static_cast<int>(PairedBase.size());
    // Default goes first and FastMM second; the table's ratio of FastMM to Default and the wording
    // in VerdictText depend on this order.
    Comparison.FEstimate = ComparePaired(PairedBase, PairedOther);
    Result.push_back(Comparison);
  }
  return Result;
}

std::string VerdictText(TVerdict Verdict) {
  // The switch has no default, so a compiler can warn when a new verdict is not handled; a value
  // outside the enumeration ends at the neutral text.
  switch (Verdict) {
    case TVerdict::Faster: return "FastMM faster";
    case TVerdict::Slower: return "FastMM slower";
    case TVerdict::NoClearDifference: break;
  }
  return "no clear difference";
}

void RenderRepeatedSummary(const TRunRecord& Record, TLineSink& Lines) {
  // The 5% is written into the text while DisagreeingSpread decides who gets the mark, so the two
  // must change together.
  if (AnyCellDisagrees(Record))
    Lines.Add("* the runs of this cell disagree: their sec varies by more than 5% "
              "(coefficient of variation); compare it with care");

  const std::vector<TAllocatorComparison> Comparisons = CompareAllocators(Record);
  // With one allocator, or no matching repetitions, the output ends after the possible note on
  // disagreeing runs.
  if (Comparisons.empty()) return;
  TSReport Table;
  Table.AddRowCell(-1).Text = "FastMM/Default: ratio of median sec, 95% interval (paired t on log ratios)";
  TReportRow& Header = Table.AddRow();
  const char* const Titles[] = {"Mode", "Size", "Ratio", "95% interval", "Pairs", "Verdict"};
  // The titles and the cells filled below correspond by index; a new column needs both, and the
  // loop's limit raised.
  for (int I = 0; I < 6; ++I) Header.Item->Cell(I).Text = Titles[I];
  for (const TAllocatorComparison& Comparison : Comparisons) {
    const TRatioEstimate& E = Comparison.FEstimate;
    TReportRow& Row = Table.AddRow();
    Row.Item->Cell(0).Text = ModeLabel(Comparison.FCell.FMode);
    Row.Item->Cell(1).Text = Comparison.FSize;
    Row.Item->Cell(2).Text = FixedText(E.FRatio, 2);
    Row.Item->Cell(3).Text = FormatInterval(E);
    Row.Item->Cell(4).Text = std::to_string(Comparison.FPairs);
    Row.Item->Cell(5).Text = VerdictText(E.FVerdict);
  }
  Table.AddRowCell(-1).Text = "Verdict: the whole interval below or above 1, and the ratio 2% or more from 1";
  Table.Render(Lines);
}

std::vector<std::pair<std::string, std::string>> StartFailures(const TRunRecord& Record) {
  std::vector<std::pair<std::string, std::string>> Failures;
  for (const TStartRecord& Start : Record.FStarts) {
    if (Start.FOutcome.FStarted) continue;
    const std::pair<std::string, std::string> Failure{Start.FCommand.FProgram, Start.FOutcome.FStartError};
    // Program and reason are compared together, so a program that failed for two different reasons
    // is listed twice.
    if (std::find(Failures.begin(), Failures.end(), Failure) == Failures.end()) Failures.push_back(Failure);
  }
  return Failures;
}

std::vector<std::string> ChecksumMismatches(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  for (const TCellPair& Cell : PairCells(Record)) {
    // Groups the allocators by the checksum they produced. Two different sums are enough for a
    // line, even when both come from runs of the same allocator.
    std::map<uint32_t, std::vector<std::string>> Sums;
    for (const TStartRecord& Start : Record.FStarts) {
      if (Start.FMode != Cell.FMode || !Start.FChecksum) continue;
      if (Start.FTest != Cell.FBaseTest && Start.FTest != Cell.FOtherTest) continue;
      Sums[*Start.FChecksum].push_back(Record.FTests[static_cast<std::size_t>(Start.FTest)].FAllocator);
    }
    // Fewer than two entries means that the sums agree or that no start reported one.
    if (Sums.size() < 2) continue;
    const int AnyTest = Cell.FBaseTest >= 0 ? Cell.FBaseTest : Cell.FOtherTest;
    std::string Line = "Checksums differ for " + CellName(Record, AnyTest, Cell.FMode) + ":";
    const char* Separator = " ";
    for (const auto& [Sum, Allocators] : Sums) {
      // Cuts the prefix off the formatted line so that only the sum remains, in the notation
      // FormatChecksumLine uses.
      Line += Separator + FormatChecksumLine(Sum).substr(ChecksumLinePrefix.size()) + " from " +
              JoinUnique(Allocators);
      Separator = "; ";
    }
    Lines.push_back(Line);
  }
  return Lines;
}

// The checks are independent and each adds at most one line, so an empty result means that none of
// them fired.
std::vector<std::string> ReliabilityWarnings(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  // Processors that differ: one run's figure depends on where its child ran.
  if (Record.FProbes.size() >= 2) {
    const auto [Fast, Slow] = std::minmax_element(
        Record.FProbes.begin(), Record.FProbes.end(),
        [](const TProbeFigure& A, const TProbeFigure& B) { return A.FSeconds < B.FSeconds; });
    // The slowest must take more than 10% longer than the fastest: 1.2 ms against 1.0 ms is
    // reported as 1.20 times, 1.05 ms is not. The test for a positive time also protects the
    // division below.
    if (Fast->FSeconds > 0.0 && Slow->FSeconds > Fast->FSeconds * 1.10)
      Lines.push_back("The processors differ: processor " + std::to_string(Slow->FCpu) + " took " +
                      FixedText(Slow->FSeconds / Fast->FSeconds, 2) + " times as long as processor " +
                      std::to_string(Fast->FCpu) + " in the memory probe" +
                      (Record.FPinnedCpu >= 0
                           ? "; every child ran on processor " + std::to_string(Record.FPinnedCpu)
                           : "; the children were not pinned"));
  }

  // Other programs took the processor: the child was runnable but not running.
  std::vector<std::string> Busy;
  for (const TStartRecord& Start : Record.FStarts) {
    const TChildOutcome& O = Start.FOutcome;
    // Children that did not start have no times to judge, and those under 0.05 s are passed over:
    // there the 15% allowed below would be less than 7.5 ms.
    if (!O.FStarted || O.FWallSeconds < 0.05) continue;
    // User and system time together should cover at least 85% of the wall time. A child with 0.80
    // s of processor time in 1.0 s is listed, one with 0.90 s is not.
    if (O.FUserSeconds + O.FSystemSeconds < 0.85 * O.FWallSeconds)
      Busy.push_back(CellName(Record, Start.FTest, Start.FMode) + " (" +
                     Record.FTests[static_cast<std::size_t>(Start.FTest)].FAllocator + ")");
  }
  if (!Busy.empty())
    Lines.push_back("Other programs took the processor from: " + JoinUnique(Busy) +
                    "; those figures are too slow");
  // Our own run keeps about one task runnable; more than that was other work.
  if (Record.FLoadAtStart > 0.8 || Record.FLoadAtEnd > 1.8)
    Lines.push_back("The machine was busy: load average " + FixedText(Record.FLoadAtStart, 2) +
                    " at the start and " + FixedText(Record.FLoadAtEnd, 2) + " at the end");

  // The pinned processor changed speed: starts whose probe strayed from the run's
  // typical probe.
  std::vector<double> Probes;
  // A start without a positive probe time is left out here and again below; this keeps Typical
  // above zero for the division.
  for (const TStartRecord& Start : Record.FStarts)
    if (Start.FProbeSeconds > 0.0) Probes.push_back(Start.FProbeSeconds);
  // A single probe would be its own median and could not stray from it.
  if (Probes.size() >= 2) {
    const double Typical = Median(Probes);
    std::vector<std::string> Moved;
    // Drift counts in both directions. With a typical probe of 2.0 ms, 2.3 ms is off by 0.15 and
    // listed, while 1.9 ms is off by 0.05 and passes.
    for (const TStartRecord& Start : Record.FStarts)
      if (Start.FProbeSeconds > 0.0 && std::fabs(Start.FProbeSeconds / Typical - 1.0) > DriftLimit)
        Moved.push_back(CellName(Record, Start.FTest, Start.FMode));
    if (!Moved.empty()) {
      // The range covers all the probes, not just those that strayed, and 1e3 turns seconds into
      // milliseconds.
      const auto [Low, High] = std::minmax_element(Probes.begin(), Probes.end());
      Lines.push_back("Processor " + std::to_string(Record.FPinnedCpu) +
                      " changed speed during the run (memory probe " + FixedText(*Low * 1e3, 3) + " to " +
                      FixedText(*High * 1e3, 3) + " ms); affected: " + JoinUnique(Moved));
    }
  }
  return Lines;
}

// Repetitions count from 0, so there is no estimate until the newest start belongs to the second
// round. The last entry of FStarts must be the start that is just beginning.
double EstimateSecondsLeft(const TRunRecord& Record) {
  if (Record.FStarts.empty() || Record.FStarts.back().FRepetition < 1) return -1.0;
  // Every start but the one beginning now has ended.
  const std::size_t Done = Record.FStarts.size() - 1;
  std::map<std::pair<int, int>, std::pair<double, int>> Cells;
  double All = 0.0;
  for (std::size_t I = 0; I < Done; ++I) {
    const TStartRecord& Start = Record.FStarts[I];
    // The first access creates the cell's entry with sum and count at zero.
    auto& [Sum, Count] = Cells[{Start.FTest, Start.FMode}];
    Sum += Start.FOutcome.FWallSeconds;
    ++Count;
    All += Start.FOutcome.FWallSeconds;
  }
  if (Done == 0) return -1.0;
  const double Typical = All / static_cast<double>(Done);
  double Left = 0.0;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    for (const int Mode : Record.FTests[Test].FModes) {
      const auto Found = Cells.find({static_cast<int>(Test), Mode});
      const int Ran = Found == Cells.end() ? 0 : Found->second.second;
      // A cell with ended starts is judged by its own mean, one without by the mean over all ended
      // starts. With FRepeat 5 and two runs that took 3 s together, the cell adds 1.5 * 3 = 4.5 s.
      const double Each = Ran > 0 ? Found->second.first / Ran : Typical;
      // The start now beginning is not in Ran, so its full time still counts as left. The lower
      // limit keeps surplus runs from reducing the sum.
      const int Remaining = std::max(0, Record.FRepeat - Ran);
      Left += Each * Remaining;
    }
  }
  return Left;
}
