// A run's record as one self-contained HTML page: the machine, charts of the fill
// rates with their spread, the allocator and baseline ratios with their verdicts, and
// the plain table. Nothing in it refers outside the page; it prints on A4.
#pragma once

#include <string>

#include "baseline.h"
#include "run_record.h"

// TableText is the plain table as the console runner prints it. Baseline may be null.
std::string RenderHtmlReport(const TRunRecord& Record, const std::string& TableText,
                             const TBaselineComparison* Baseline);
