// The run as CSV (RFC 4180) for a spreadsheet: a header row, then one row per child
// start, with the baseline comparison's columns when there is one.
#pragma once

#include <string>

#include "run_record.h"
#include "run_summary.h"

std::string RunCsv(const TRunRecord& Record, const TRunSummary& Summary);

// How a start ended, in a word or two: the exit status, "signal N", or why it did
// not start.
std::string EndText(const TChildOutcome& Outcome);

// The checksum of a start as 8 hexadecimal digits, or empty.
std::string ChecksumText(const TStartRecord& Start);
