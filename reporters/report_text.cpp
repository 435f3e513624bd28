// The shared texts of the views.
#include "report_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fixed_text.h"
#include "run_summary.h"

// Turns a run's figures, settings and comparisons into the phrases that the views print, so that a
// report and the JSON file say the same thing in the same words. The functions build on each
// other: number formatters at the bottom, then clauses on clocks, methods and verdict rules, then
// whole lines on drift and rounds. Nothing here computes a verdict or changes the record; results
// are read from the structures passed in. The Markdown view joins these clauses with its own full
// stops and semicolons, so they end without one, and an empty string tells a caller to leave the
// clause out.
std::string PercentText(double Fraction) {
  const double Percent = Fraction * 100.0;
  // The tolerance absorbs binary rounding: 0.07 * 100 comes out slightly above 7 and must still
  // print "7%", while 0.025 keeps its decimal as "2.5%".
  return FormatFixed(Percent, std::fabs(Percent - std::round(Percent)) < 1e-9 ? 0 : 1) + "%";
}

namespace {

// Which side of Mark Value lies on: -1, 0 or 1. A value within a hair of the mark is on
// it: the marks are sums like 1 + 0.03, never exact.
int SideOf(double Value, double Mark) {
  // Wide enough for the last-bit error of a computed mark, far narrower than the last decimal
  // shown, so a text such as "1.03" read back counts as lying on 1 + 0.03.
  constexpr double Hair = 1e-12;
  return Value > Mark + Hair ? 1 : Value < Mark - Hair ? -1 : 0;
}

}  // namespace

// Gives the shortest text, from Least to Most decimals, that lies on the same side of each mark as
// the value itself, so that a reader comparing the printed figure with a limit reaches the
// program's own conclusion. Least must not exceed Most, or nothing gets formatted.
std::string SideTellingFixed(double Value, const std::vector<double>& Marks, int Least, int Most) {
  // More decimals cannot help an infinity or a NaN, so it is formatted once and skips the search.
  if (!std::isfinite(Value)) return FormatFixed(Value, Least);
  std::string Text;
  for (int Decimals = Least; Decimals <= Most; ++Decimals) {
    Text = FormatFixed(Value, Decimals);
    // The text read back as a number, whatever the locale.
    double Shown = 0.0;
    std::from_chars(Text.data(), Text.data() + Text.size(), Shown);
    bool Tells = true;
    // Being on a mark is a side of its own: 1.0004 printed as "1.00" fails against the mark 1, and
    // so does "1.000"; "1.0004" passes.
    for (const double Mark : Marks) Tells = Tells && SideOf(Shown, Mark) == SideOf(Value, Mark);
    if (Tells) return Text;
  }
  // Reached when even Most decimals mislead. The first mark in the list that the last text
  // misplaces is the one named, so 1.00004 with four decimals becomes ">1.0000".
  for (const double Mark : Marks) {
    double Shown = 0.0;
    std::from_chars(Text.data(), Text.data() + Text.size(), Shown);
    if (SideOf(Shown, Mark) == SideOf(Value, Mark)) continue;
    // The text rounds onto or across this mark: it names the mark and the side.
    std::string Side(1, SideOf(Value, Mark) > 0 ? '>' : '<');
    return Side += FormatFixed(Mark, Most);
  }
  return Text;
}

// The marks are the limits that the verdicts are worded by: no difference, and the smallest one
// that matters on either side. With MinEffect 0.03 an end of 1.0296 would round to "1.03" and seem
// to reach the limit, so it prints as "1.0296". One NaN end makes the whole interval a dash.
std::string IntervalText(const TRatioEstimate& Estimate, double MinEffect, const std::string& Separator) {
  if (std::isnan(Estimate.FLow) || std::isnan(Estimate.FHigh)) return "-";
  const std::vector<double> Marks{1.0 - MinEffect, 1.0, 1.0 + MinEffect};
  constexpr double LargestShown = 1000.0;
  const auto End = [&Marks](double Value) {
    // An end this large is far beyond the marks, so there is no side to tell and it takes the
    // bounded format; an infinite end goes this way too.
    return Value > LargestShown ? BoundedFixed(Value, 2) : SideTellingFixed(Value, Marks, 2, 4);
  };
  return End(Estimate.FLow) + Separator + End(Estimate.FHigh);
}

// By and MinEffect are fractions, while the marks and the text are percentages, so both are scaled
// by 100 before they meet.
std::string DifferenceRangeText(const TValueRange& By, double MinEffect) {
  const std::vector<double> Marks{0.0, 100.0 * MinEffect};
  // A low end below zero is shown as zero. With MinEffect 0.03, a range of -0.01 to 0.0297 gives
  // "0.0-2.97%": one decimal would have put the high end on the 3% mark.
  return SideTellingFixed(100.0 * std::max(0.0, By.FLow), Marks, 1, 2) + "-" +
         SideTellingFixed(100.0 * By.FHigh, Marks, 1, 2) + "%";
}

std::string ClockWord(TClock Clock) { return Clock == TClock::Processor ? "processor" : "wall"; }

namespace {

// A single run's table is the fixed one; repeated runs' holds medians.
bool SingleRun(const TRunRecord& Record) { return Record.FRepeat <= 1 && Record.FRounds <= 0; }

}  // namespace

std::string ResultSecondsHeader(const TRunRecord& Record) { return SingleRun(Record) ? "sec" : "sec (wall)"; }

std::string TotalSumText(const TRunRecord& Record) {
  return SingleRun(Record) ? "the sum of the sec column (wall)" : "the sum of the cells' median sec (wall)";
}

std::string RunTookText(const TRunRecord& Record) {
  // Written as a negated comparison so that a NaN is left out along with zero and negative times.
  if (!(Record.FWallSeconds > 0.0)) return "";
  return "the run took " + FormatFixed(Record.FWallSeconds, 1) + " s";
}

// Collects the parts that apply before joining them, so a missing one leaves no stray separator;
// with none the note is empty.
std::string ResultTableNote(const TRunRecord& Record, const TRunSummary& Summary) {
  std::vector<std::string> Parts;
  // Repeated runs need no such part, because their column header already says "(wall)".
  if (SingleRun(Record)) Parts.push_back("sec: the wall clock");
  // An incomplete run gets no explanation of a total. For a single run the sum is worded without
  // its clock, which the part before has just given.
  if (Summary.FComplete)
    Parts.push_back("Total time: " + (SingleRun(Record) ? std::string("the sum of the sec column") : TotalSumText(Record)));
  if (const std::string Took = RunTookText(Record); !Took.empty()) Parts.push_back(Took);
  std::string Text;
  for (const std::string& Part : Parts) Text += (Text.empty() ? "" : "; ") + Part;
  return Text;
}

std::string DisagreementNote() {
  return "* the runs of this cell disagree: their sec varies by more than " + PercentText(DisagreeingVariation) +
         " (coefficient of variation); compare it with care";
}

std::string FamilyMethodName() { return "Bonferroni"; }

// Bonferroni divides the allowed error among the cells: 5% over 10 cells would leave 0.5% each, an
// interval at 99.50%. Two decimals keep such levels apart as they near 100% with more cells.
std::string FamilyMethodText(const TVerdictRule& Rule) {
  return FamilyMethodName() + " over " + std::to_string(Rule.FCells) + (Rule.FCells == 1 ? " cell" : " cells") +
         ": each interval at " + FormatFixed(Rule.CellConfidence() * 100.0, 2) + "%, all of them together at " +
         PercentText(1.0 - FamilyError);
}

std::string AllocatorMethodText() { return "paired log ratios, speed steps set aside, t"; }

// The limit and the share follow their constants, but the 4 robust deviations are written into the
// sentence and have to be kept in step by hand.
std::string StepRuleText() {
  return "A pair whose log ratio lies more than " + PercentText(StepLimit) +
         " (or 4 robust deviations) from its cell's median was caught by a step in the machine's speed and is "
         "set aside, at most one pair in " + std::to_string(StepShare) + " (always one), the farthest first";
}

std::string AllocatorVerdictRule(const TVerdictRule& Rule) {
  const std::string Matters = PercentText(Rule.FMinEffect);
  return "Faster/slower: the whole interval " + Matters + " or more from 1; slightly: clear of 1, under " + Matters +
         "; by a range: clear of 1, across " + Matters + "; same: holds 1, within 1 +- " + Matters;
}

std::string BaselineMethodText() { return "Welch's t interval on the log seconds"; }

std::string BaselineVerdictRule(const TVerdictRule& Rule, bool SetsExitStatus) {
  return "Differences under " + PercentText(Rule.FMinEffect) + " or under the machine's drift are not called; " +
         (SetsExitStatus ? "slower beyond both makes the exit status 4"
                         : "shown beside the programs that made them, these figures do not set the exit status");
}

namespace {

std::string Capitalized(std::string Text) {
  if (!Text.empty() && Text[0] >= 'a' && Text[0] <= 'z') Text[0] = static_cast<char>(Text[0] - 'a' + 'A');
  return Text;
}

// A fraction as a percentage with one decimal: 0.0612 gives "6.1%".
std::string Percent1(double Fraction) { return BoundedFixed(Fraction * 100.0, 1) + "%"; }

const char* SideBySideAdvice() {
  // Static, because the returned pointer refers into this string and has to outlive the call.
  static const std::string Advice = std::string("compare builds side by side instead: ") + SideBySideWays;
  return Advice.c_str();
}

}  // namespace

// Names are in lower case to fit inside a sentence; DriftLines capitalizes them where they open a
// line.
std::string DriftSourceText(TDriftSource Source) {
  switch (Source) {
    case TDriftSource::Arithmetic: return "arithmetic reference";
    case TDriftSource::Memory: return "memory reference";
    case TDriftSource::ProcessorShare: break;
  }
  return "children's processor share";
}

std::string ReferenceMethodText() {
  return "fixed arithmetic and memory workloads timed in the launcher on the children's processor before every "
         "start, the best of 3 tries each";
}

// Without references the result is just the reason why no cell is called, followed by the advice.
// Otherwise there is one line for each measure and a last one with the smallest callable
// difference.
std::vector<std::string> DriftLines(const TDriftGuard& Guard, const TVerdictRule& Rule) {
  std::vector<std::string> Lines;
  if (Guard.FState == TDriftState::NoReferences) {
    switch (Guard.FMissing) {
      case TMissingReferences::InBaseline:
        Lines.push_back("The baseline holds no reference workloads (it was saved by an earlier version): the "
                        "machine's drift since then cannot be judged, so no cell is called; " +
                        std::string(SideBySideAdvice()));
        break;
      case TMissingReferences::OtherVersion:
        Lines.push_back("The baseline's reference workloads are of version " + std::to_string(Guard.FBaseVersion) +
                        ", this run's of version " + std::to_string(Guard.FVersion) +
                        ": the machine's drift cannot be judged, so no cell is called; " + SideBySideAdvice());
        break;
      case TMissingReferences::InThisRun:
        Lines.push_back("This run holds no reference workloads: the machine's drift since the baseline cannot be "
                        "judged, so no cell is called; " + std::string(SideBySideAdvice()));
        break;
    }
    return Lines;
  }
  for (const TDriftMeasure& Measure : Guard.FMeasures) {
    const bool Share = Measure.FSource == TDriftSource::ProcessorShare;
    // A processor share is a fraction and prints as a percentage, 0.98 as "98%"; the other
    // measures are seconds and print in milliseconds, 0.01234 as "12.340 ms".
    const auto Value = [&](double Median) {
      return Share ? FormatFixed(Median * 100.0, 0) + "%" : FormatFixed(Median * 1e3, 3) + " ms";
    };
    Lines.push_back(Capitalized(DriftSourceText(Measure.FSource)) + ": " + Value(Measure.FMedian) + ", baseline " +
                    Value(Measure.FBaseMedian) + " (this run/baseline " + FormatFixed(Measure.FRatio, 2) +
                    "); spread within the runs " + Percent1(Measure.FScatter) + " and " + Percent1(Measure.FBaseScatter));
  }
  const std::string Moved = "the " + DriftSourceText(Guard.FMost) + " moved " + Percent1(Guard.FMoved) +
                            " between and within the runs";
  // The threshold is printed as the guard holds it, not worked out again here. A factor on the log
  // scale acts as a power: were it 2, a movement of 3.0% would give 1.03 squared, about 6.1%.
  std::string Line = "Smallest difference callable against this baseline: " + Percent1(Guard.FThreshold) + " (" +
                     Moved + "; " + FormatFixed(DriftGuardFactor, 0) +
                     " times that on the log scale, never under --min-effect " + PercentText(Rule.FMinEffect) + ")";
  if (Guard.FThreshold > SideBySideThreshold)
    Line += std::string("; smaller differences need the builds side by side: ") + SideBySideWays;
  Lines.push_back(Line);
  return Lines;
}

std::string StartFailureText(const std::string& Program, const std::string& Why) {
  return "cannot start " + Program + ": " + Why;
}

std::string VerdictCommand() { return "test_qvx_cli --max-time 120"; }

std::string VerdictAdvice() { return "For a verdict, run " + VerdictCommand(); }

std::string BuildMethodText() {
  return "interleaved on one processor, " + AllocatorMethodText();
}

// Extends the allocator rule, so that text must stay open-ended for the semicolon to follow.
std::string BuildVerdictRule(const TVerdictRule& Rule) {
  return AllocatorVerdictRule(Rule) + "; slower makes the exit status 4";
}

std::string ClockText(const TComparison& Comparison) {
  if (Comparison.FClock == TClock::Processor) return "on the processor time the children spent";
  // A fallback is explained by who lacked the processor times: the saved baseline, or a child of
  // this run.
  if (Comparison.FClockFellBack)
    return Comparison.FKind == TComparisonKind::Baseline
               ? "on the wall clock, as the baseline holds no processor times"
               : "on the wall clock, as a child printed no processor time";
  return "on the wall clock";
}

// A comparison made over rounds carries its own method text in FMethod; the others use the fixed
// wording for their kind. The clock is appended to both.
std::string ComparisonMethodText(const TComparison& Comparison) {
  std::string Method;
  switch (Comparison.FKind) {
    case TComparisonKind::Allocators:
      Method = Comparison.FSequential ? Comparison.FMethod : AllocatorMethodText();
      break;
    case TComparisonKind::Build:
      // FMethod gets the interleaving prefix here, whereas BuildMethodText already includes it.
      Method = Comparison.FSequential ? "interleaved on one processor, " + Comparison.FMethod : BuildMethodText();
      break;
    case TComparisonKind::Baseline:
      Method = Comparison.FSequential ? Comparison.FMethod : BaselineMethodText();
      break;
  }
  return Method + ", " + ClockText(Comparison);
}

std::string RoundsText(const TRunRecord& Record) {
  if (Record.FRounds <= 0) return "";
  std::string Text = "Compared in " + std::to_string(Record.FRounds) + (Record.FRounds == 1 ? " round" : " rounds") +
                     " (" + std::to_string(Record.FRepeat) + (Record.FRepeat == 1 ? " run" : " runs") +
                     " per cell in the first)";
  // Five rounds of three runs that ended settled read "Compared in 5 rounds (3 runs per cell in
  // the first) until every cell was settled". With no recorded ending the sentence stops after the
  // bracket.
  switch (Record.FEndedBy) {
    case TRoundsEnd::Settled: return Text + " until every cell was settled";
    case TRoundsEnd::TimeUp:
      return Text + " until the time limit of " + FormatFixed(Record.FMaxSeconds, 0) +
             " s left no room for another round";
    case TRoundsEnd::Bound: return Text + " until the cells still undecided had run as many pairs as a cell may";
    case TRoundsEnd::Stopped: return Text + " until it was stopped";
    case TRoundsEnd::None: break;
  }
  return Text;
}

std::string RoundsColumnsNote() {
  return "Look: the round after which a cell was settled, or its last; To settle: about how many more pairs "
         "would settle an undecided cell if its ratio and scatter stay as seen (-: none can tell)";
}

// The filter is quoted as it stands; escaping for the output format is left to the caller, as the
// Markdown view does.
std::string FilterText(const std::string& Filter) {
  return Filter.empty() ? "" : "only the cells matching '" + Filter + "'";
}

