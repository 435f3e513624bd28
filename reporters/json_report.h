// The run as JSON: everything the record holds, so that a later version can recompute
// any figure, with the summary's total, comparisons and warnings (docs/result-schema.md);
// and the record read back from it, so that any view can be drawn from a saved run.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "cpu_report.h"
#include "run_record.h"
#include "run_summary.h"

// The processor record as JSON: the name, the detected fields and the lines that
// "--cpu" prints.
nlohmann::json ProcessorJson(const TCPUFacts& Info, const std::string& ProcessorName);

nlohmann::json RunJson(const TRunRecord& Record, const TRunSummary& Summary);

// A saved run that cannot be read back: unreadable, not JSON, of another layout version,
// or without a field the record needs. The text names the file and the problem.
class TRunFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The record RunJson wrote, rebuilt: what the summary and every view need. The
// summary's own figures in the file are not read; Summarize works them out again.
TRunRecord RunFromJson(const nlohmann::json& Document);
// Reads a file written by "--format json"; throws TRunFileError.
TRunRecord ReadRunFile(const std::string& Path);
