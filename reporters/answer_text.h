// The answer of a run's comparison worded for whoever reads it: the console runner's
// views name its options, the window names what its own controls do.
#pragma once

#include <string>

#include "audience.h"
#include "run_record.h"
#include "run_summary.h"

// "other programs took 23% of processor 1".
std::string BusyText(const TBusyMachine& Busy);

// The one line that answers the comparison: what was found, why it cannot tell when it
// cannot, and the next step with its cost, in Audience's terms.
std::string AnswerText(const TRunRecord& Record, const TAnswer& Answer, TAudience Audience);

// The summary's answer worded, or empty when the run has none.
std::string AnswerText(const TRunRecord& Record, const TRunSummary& Summary, TAudience Audience);
