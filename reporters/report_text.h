// Texts every view of a run shares: the verdicts, the interval, percentages, and the
// sentences that state the thresholds, so that a threshold and its prose cannot part.
#pragma once

#include <string>
#include <vector>

#include "comparison_columns.h"
#include "run_summary.h"

// The two ways to run the builds side by side, as every text of the console runner that
// points to them names them.
inline constexpr const char* SideBySideWays = "--against DIR, or a baseline that keeps its programs";

// The verdicts' words, the interval and the smallest callable difference are the
// comparison cell's own: comparison_columns.h.

// A fraction as whole percent: 0.05 gives "5%".
std::string PercentText(double Fraction);

// Value with Least decimals, or as many more (up to Most) as it takes for the text to
// lie on the same side of each of Marks as the value does: 1.0031 beside the mark 1
// gives "1.003" where two decimals would give "1.00" and seem to touch it. Where Most
// decimals still do not tell, the text says which side: ">1.0000", "<0.9700".
std::string SideTellingFixed(double Value, const std::vector<double>& Marks, int Least, int Most);

// A ratio's interval as every view prints it: each end with the decimals (2 to 4) that
// show on which side of 1 and of 1 +- MinEffect it lies, joined by Separator; an end
// above 1000 is ">1000". "-" when there is none.
std::string IntervalText(const TRatioEstimate& Estimate, double MinEffect, const std::string& Separator = " - ");

// The least and the most difference of slight verdicts, as percentages with the
// decimals (1 to 2) that show on which side of 0 and of MinEffect each lies: "0.04-2.9%".
std::string DifferenceRangeText(const TValueRange& By, double MinEffect);

// The clock a comparison read, in a header: "processor" or "wall".
std::string ClockWord(TClock Clock);

// The clock a comparison's figures were read on, and why the wall clock when the
// processor clock was asked for: "on the processor time the children spent".
std::string ClockText(const TComparison& Comparison);

// The line under the result table: the clock its sec was read on where its header
// cannot say (a single run's table keeps its fixed header), what its total sums, and
// the run's own wall time: "sec: the wall clock; Total time: the sum of the sec
// column; the run took 21.4 s". Empty when there is nothing to say.
std::string ResultTableNote(const TRunRecord& Record, const TRunSummary& Summary);
// The result table's seconds header: "sec" for a single run, "sec (wall)" for the
// medians of repeated runs.
std::string ResultSecondsHeader(const TRunRecord& Record);
// What the total sums, as the Markdown view says it beside the figure: "the sum of the
// cells' median sec (wall)".
std::string TotalSumText(const TRunRecord& Record);
// "the run took 120.4 s", or empty for a run that recorded no time.
std::string RunTookText(const TRunRecord& Record);

// The note under a table whose cells carry the disagreement mark.
std::string DisagreementNote();
// How the error is held over all cells of a comparison: the method's name, and the
// sentence with the figures of one comparison.
std::string FamilyMethodName();
std::string FamilyMethodText(const TVerdictRule& Rule);
// The allocator comparison's method and its verdict rule.
std::string AllocatorMethodText();
std::string AllocatorVerdictRule(const TVerdictRule& Rule);
// Which pairs the allocator comparison sets aside.
std::string StepRuleText();
// The baseline comparison's method and verdict rule.
std::string BaselineMethodText();
std::string BaselineVerdictRule(const TVerdictRule& Rule, bool SetsExitStatus);
// What the baseline comparison saw of the machine's drift, one line each: per reference
// workload how far it moved between the runs and within each, then the smallest
// difference callable, or the one line saying why no cell is called.
std::vector<std::string> DriftLines(const TDriftGuard& Guard, const TVerdictRule& Rule);
// "arithmetic reference", "memory reference" or "children's processor share".
std::string DriftSourceText(TDriftSource Source);
// How the reference workloads are measured, for the result file.
std::string ReferenceMethodText();
// The comparison with another build: its method and its verdict rule.
std::string BuildMethodText();
std::string BuildVerdictRule(const TVerdictRule& Rule);
// The method a comparison's intervals come from: the sequential rule's name over
// rounds (with how the builds ran, for a build), else the kind's own.
std::string ComparisonMethodText(const TComparison& Comparison);
// How a comparison in rounds went, from the record: "Compared in 3 rounds (3 runs per
// cell in the first) until every cell was settled". Empty for a run not in rounds.
std::string RoundsText(const TRunRecord& Record);
// What the Look and To settle columns of a comparison over rounds mean.
std::string RoundsColumnsNote();
// "only the cells matching 'PATTERN'", or empty for the whole plan.
std::string FilterText(const std::string& Filter);

// A program that could not be started: "cannot start PATH: REASON".
std::string StartFailureText(const std::string& Program, const std::string& Why);

// The command that gives a verdict on FastMM against Default: one place, so that the
// window and the console runner point to the same one.
std::string VerdictCommand();

// Where a verdict comes from when the figures cannot be compared.
std::string VerdictAdvice();
