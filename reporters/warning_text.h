// What the run noticed about its figures, worded: the summary's warnings, checksum
// mismatches and gaps and silent starts, one line each.
#pragma once

#include <string>
#include <vector>

#include "run_record.h"
#include "run_summary.h"

std::string WarningText(const TRunRecord& Record, const TRunWarning& Warning);
// The summary's warnings, in its order.
std::vector<std::string> WarningTexts(const TRunRecord& Record, const TRunSummary& Summary);

// What differs between a run and the saved run it is compared with, one line each.
std::string BaselineWarningText(const TRunRecord& Record, const TBaselineWarning& Warning);
std::vector<std::string> BaselineWarningTexts(const TRunRecord& Record, const TComparison& Comparison);

// "Checksums differ for Draw alpha 800x600: 0000000a from Default; 0000000b from FastMM".
std::string ChecksumMismatchText(const TRunRecord& Record, const TChecksumMismatch& Mismatch);
// A start (an index into the record's starts) that printed no result.
std::string SilentStartText(const TRunRecord& Record, int Start);
// A start (an index into the record's starts) without the checksum its cell's others gave.
std::string ChecksumGapText(const TRunRecord& Record, int Start);

// Everything that makes a run's figures unfit for comparison, one line each, as the
// console runner writes them to standard error: the summary's warnings, the checksum
// mismatches and gaps, the starts that printed no result, and (last) the programs that
// could not be started.
std::vector<std::string> RunWarningTexts(const TRunRecord& Record, const TRunSummary& Summary);
