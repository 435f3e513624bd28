// A run's record written out for people and programs: Markdown to paste into a bug
// report, CSV for a spreadsheet, JSON that holds everything a later version needs to
// recompute any figure, and the file writing that never leaves half a file behind.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baseline.h"
#include "cpu_info.h"
#include "run_record.h"

// The JSON layout's version; a reader refuses other versions.
inline constexpr int ResultSchemaVersion = 1;

// The processor record as JSON: the name, the detected fields and the lines that
// "--cpu" prints.
nlohmann::json ProcessorJson(const TQVXCPUInfo& Info, const std::string& ProcessorName);

// The whole record; Baseline may be null.
nlohmann::json RunJson(const TRunRecord& Record, const TQVXCPUInfo& Info,
                       const TBaselineComparison* Baseline);

// GitHub-flavoured Markdown: a table per picture size, the allocator comparison when
// there is one, the baseline comparison when there is one, and the error lines.
std::string RunMarkdown(const TRunRecord& Record, const TBaselineComparison* Baseline);

// RFC 4180: a header row, then one row per start.
std::string RunCsv(const TRunRecord& Record, const TBaselineComparison* Baseline);

// Writes Content to Path whole or not at all: into a temporary file beside it, which
// is renamed over Path only once everything is written. Throws std::runtime_error
// naming the file and the problem.
void WriteFileAtomically(const std::string& Path, const std::string& Content);
