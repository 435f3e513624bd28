// JSON from the record and its summary: the result file's codec writes it, with the
// views' words for the prose it keeps.
#include "json_report.h"

#include "report_text.h"
#include "run_codec.h"

namespace {

TRunWords FileWords() {
  TRunWords Words;
  Words.FComparisonMethod = ComparisonMethodText;
  Words.FFamilyMethod = FamilyMethodText;
  Words.FFamilyName = FamilyMethodName;
  Words.FDriftLines = DriftLines;
  Words.FReferenceMethod = ReferenceMethodText;
  return Words;
}

}  // namespace

nlohmann::json ProcessorJson(const TCPUFacts& Info, const std::string& ProcessorName) {
  return EncodeProcessor(Info, ProcessorName);
}

nlohmann::json RunJson(const TRunRecord& Record, const TRunSummary& Summary) {
  return EncodeRun(Record, Summary, FileWords());
}
