// The result file's codec: the run's record and the parts of its summary the file
// keeps, written as JSON and read back, both from the one table of fields
// (run_fields.h) and of comparison cells (comparison_columns.h). It is the only place
// that knows the file's keys, bounds and layout version; the JSON view calls it to
// write, the guarded reader (result_file.h) to read. The writer is run_encode.cpp, the
// reader run_decode.cpp.
#pragma once

#include <cstddef>
#include <functional>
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

// A result file's bytes as they are read, a piece at a time: FRead puts up to Size
// bytes into Buffer and says how many, 0 at the end, and throws TResultFileError when
// they cannot be had. FExpected is the size the file had when it was opened: a long
// list is given its room once from it instead of growing step by step.
struct TResultBytes {
  std::function<std::size_t(char* Buffer, std::size_t Size)> FRead;
  std::size_t FExpected = 0;
};

// A result file of any layout version read into the record as it is parsed, every
// field checked for type and range; Name is how messages call the file. The parse
// stops at the first syntax error, at a number no double can hold, at a key given
// twice, at nesting deeper than MaxResultFileDepth and at more values than
// MaxResultFileValues. Throws TResultFileError.
TResultFile DecodeRun(const TResultBytes& Bytes, const std::string& Name);
