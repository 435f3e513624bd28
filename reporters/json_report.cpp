// JSON from the record and its summary: the result file's codec writes it, with the
// views' words for the prose it keeps.
#include "json_report.h"

#include "answer_text.h"
#include "report_text.h"
#include "run_codec.h"
#include "warning_text.h"

namespace {

std::string ConsoleAnswer(const TRunRecord& Record, const TAnswer& Answer) {
  return AnswerText(Record, Answer, TAudience::ConsoleRunner);
}

TRunWords FileWords() {
  TRunWords Words;
  Words.FComparisonMethod = ComparisonMethodText;
  Words.FFamilyMethod = FamilyMethodText;
  Words.FFamilyName = FamilyMethodName;
  Words.FDriftLines = DriftLines;
  Words.FReferenceMethod = ReferenceMethodText;
  Words.FAnswer = ConsoleAnswer;
  Words.FWarnings = WarningTexts;
  Words.FBaselineWarnings = BaselineWarningTexts;
  return Words;
}

}  // namespace

nlohmann::json ProcessorJson(const TCPUFacts& Info, const std::string& ProcessorName) {
  return EncodeProcessor(Info, ProcessorName);
}

nlohmann::json RunJson(const TRunRecord& Record, const TRunSummary& Summary) {
  return EncodeRun(Record, Summary, FileWords());
}
