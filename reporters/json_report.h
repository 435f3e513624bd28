// The run as JSON: everything the record holds, so that a later version can recompute
// any figure, with the summary's total, comparisons and warnings (docs/result-schema.md),
// and what each comparison was made from, so that a saved run redraws every view. The
// result file's codec (results/run_codec.h) writes it; this view lends it the words.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cpu_report.h"
#include "run_record.h"
#include "run_summary.h"

// The processor record as JSON: the name, the detected fields and the lines that
// "--cpu" prints.
nlohmann::json ProcessorJson(const TCPUFacts& Info, const std::string& ProcessorName);

nlohmann::json RunJson(const TRunRecord& Record, const TRunSummary& Summary);
