// A run's record as one self-contained HTML page: the machine, charts of the fill
// rates with their range, the allocator and baseline ratios with their verdicts, and
// the plain table. Nothing in it refers outside the page; it prints on A4.
#pragma once

#include <string>

#include "run_record.h"
#include "run_summary.h"

// The page with the plain table as the console runner prints it.
std::string RenderHtmlReport(const TRunRecord& Record, const TRunSummary& Summary);
// The page around a given TableText.
std::string RenderHtmlPage(const TRunRecord& Record, const TRunSummary& Summary, const std::string& TableText);
