// The result file's codec: the run's record and the parts of its summary the file
// keeps, written as JSON and read back, both from the one table of fields
// (run_fields.h) and of comparison cells (comparison_columns.h). It is the only place
// that knows the file's keys, bounds and layout version; the JSON view calls it to
// write, the guarded reader (result_file.h) to read. The writer is run_encode.cpp, the
// reader run_decode.cpp.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cpu_report.h"
#include "result_file.h"
#include "run_record.h"
#include "run_summary.h"

// The prose the file keeps beside the figures, worded by the views: a comparison's
// method, how the error is held over its cells, what the drift guard saw, how the
// reference workloads are measured, the answer and the warnings.
struct TRunWords {
  std::string (*FComparisonMethod)(const TComparison&) = nullptr;
  std::string (*FFamilyMethod)(const TVerdictRule&) = nullptr;
  std::string (*FFamilyName)() = nullptr;
  std::vector<std::string> (*FDriftLines)(const TDriftGuard&, const TVerdictRule&) = nullptr;
  std::string (*FReferenceMethod)() = nullptr;
  // The summary's answer and warnings as the console runner words them.
  std::string (*FAnswer)(const TRunRecord&, const TAnswer&) = nullptr;
  std::vector<std::string> (*FWarnings)(const TRunRecord&, const TRunSummary&) = nullptr;
  std::vector<std::string> (*FBaselineWarnings)(const TRunRecord&, const TComparison&) = nullptr;
};

// A comparison's kind by its name in the file: "allocators", "against", "baseline".
const char* ComparisonKindName(TComparisonKind Kind);

// The processor record: the name, the detected fields and the lines that "--cpu" prints.
nlohmann::json EncodeProcessor(const TCPUFacts& Info, const std::string& ProcessorName);
// The whole run, at ResultSchemaVersion.
nlohmann::json EncodeRun(const TRunRecord& Record, const TRunSummary& Summary, const TRunWords& Words);
// A comparison's cells, each with the keys of its kind (the rows of ComparisonColumns).
nlohmann::json EncodeComparisonCells(const TRunRecord& Record, const TComparison& Comparison);

// A parsed document of any layout version read, every field checked for type and
// range, into the record; Name is how messages call the file. Throws TResultFileError.
TResultFile DecodeRun(const nlohmann::json& Document, const std::string& Name);
