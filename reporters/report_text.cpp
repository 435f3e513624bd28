// The shared texts of the views.
#include "report_text.h"

#include <cmath>

#include "baseline.h"
#include "fixed_text.h"
#include "run_summary.h"

std::string VerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster: return "FastMM faster";
    case TVerdict::Slower: return "FastMM slower";
    case TVerdict::Same: return "same";
    case TVerdict::NoClearDifference: break;
  }
  return "no clear difference";
}

std::string BaselineVerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster: return "faster";
    case TVerdict::Slower: return "slower";
    case TVerdict::Same: return "same";
    case TVerdict::NoClearDifference: break;
  }
  return "no clear difference";
}

namespace {

// Beyond this an interval's end or a percentage says only "more than".
constexpr double LargestShown = 1000.0;

std::string Bounded(double Value, int Decimals) {
  if (Value <= LargestShown) return FormatFixed(Value, Decimals);
  std::string Text(1, '>');
  Text += FormatFixed(LargestShown, 0);
  return Text;
}

}  // namespace

std::string FormatInterval(const TRatioEstimate& Estimate) {
  if (std::isnan(Estimate.FLow) || std::isnan(Estimate.FHigh)) return "-";
  return FormatFixed(Estimate.FLow, 2) + " - " + Bounded(Estimate.FHigh, 2);
}

std::string PercentText(double Fraction) {
  const double Percent = Fraction * 100.0;
  return FormatFixed(Percent, std::fabs(Percent - std::round(Percent)) < 1e-9 ? 0 : 1) + "%";
}

std::string DisagreementNote() {
  return "* the runs of this cell disagree: their sec varies by more than " + PercentText(DisagreeingSpread) +
         " (coefficient of variation); compare it with care";
}

std::string FamilyMethodName() { return "Bonferroni"; }

std::string FamilyMethodText(const TVerdictRule& Rule) {
  return FamilyMethodName() + " over " + std::to_string(Rule.FCells) + (Rule.FCells == 1 ? " cell" : " cells") +
         ": each interval at " + FormatFixed(Rule.CellConfidence() * 100.0, 2) + "%, all of them together at " +
         PercentText(1.0 - FamilyError);
}

std::string AllocatorMethodText() { return "paired log ratios, speed steps set aside, t"; }

std::string StepRuleText() {
  return "A pair whose log ratio lies more than " + PercentText(StepLimit) +
         " (or 4 robust deviations) from its cell's median was caught by a step in the machine's speed and is "
         "set aside, at most one pair in " + std::to_string(StepShare) + " (always one), the farthest first";
}

std::string AllocatorVerdictRule(const TVerdictRule& Rule) {
  return "Faster/slower: interval clear of 1, ratio " + PercentText(Rule.FMinEffect) +
         " or more from 1; same: interval within 1 +- " + PercentText(Rule.FMinEffect);
}

std::string BaselineMethodText() { return "Welch's t interval on the log seconds"; }

std::string BaselineVerdictRule(const TVerdictRule& Rule) {
  return "Differences under " + PercentText(Rule.FMinEffect) +
         " are not called; slower beyond the noise makes the exit status 4";
}

std::string StartFailureText(const std::string& Program, const std::string& Why) {
  return "cannot start " + Program + ": " + Why;
}

std::vector<std::string> RunWarningTexts(const TRunSummary& Summary) {
  std::vector<std::string> Lines = Summary.FWarnings;
  for (const std::vector<std::string>* More : {&Summary.FChecksumMismatches, &Summary.FSilentStarts, &Summary.FChecksumGaps})
    Lines.insert(Lines.end(), More->begin(), More->end());
  for (const auto& [Program, Why] : Summary.FStartFailures) Lines.push_back(StartFailureText(Program, Why));
  return Lines;
}

std::string VerdictAdvice() { return "For a verdict, run test_qvx_cli --repeat 5"; }

std::string BuildMethodText() {
  return "interleaved on one processor, " + AllocatorMethodText();
}

std::string BuildVerdictRule(const TVerdictRule& Rule) {
  return AllocatorVerdictRule(Rule) + "; slower makes the exit status 4";
}

std::string SmallestCallableText(const TRatioEstimate& Estimate) {
  if (!std::isfinite(Estimate.FSmallestCallable)) return "-";
  return Bounded(Estimate.FSmallestCallable * 100.0, 1) + "%";
}
