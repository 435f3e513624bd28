// The plain table: the result table of the memo and the console runner, followed by
// the comparisons of repeated runs, the error lines, the comparison with a baseline
// and the run's one-line answer.
#pragma once

#include "answer_text.h"
#include "report.h"
#include "run_record.h"
#include "run_summary.h"
#include "string_list.h"

// Fills Table with the result table: the processor's caption, the header, each test's
// caption and a row per mode, and the total once the run went through the whole plan.
void FillResultTable(const TRunRecord& Record, const TRunSummary& Summary, TSReport& Table);

// The text after the result table: the disagreement note, the build and the allocator
// comparisons (repeated runs or rounds), "Errors:" and the error lines, the baseline
// comparison, and the summary's answer worded for Audience.
void RenderAfterTable(const TRunRecord& Record, const TRunSummary& Summary, TLineSink& Lines,
                      TAudience Audience = TAudience::ConsoleRunner);

// The whole plain text: Table filled and rendered, then what follows it.
void RenderPlainTable(const TRunRecord& Record, const TRunSummary& Summary, TSReport& Table, TLineSink& Lines);
