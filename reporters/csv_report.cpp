// CSV from the record and its summary.
#include "csv_report.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "comparison_rows.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"
#include "text_escape.h"

namespace {

// True for a whole decimal number, as a spreadsheet would read one.
bool IsNumber(const std::string& Text) {
  if (Text.empty()) return false;
  char* End = nullptr;
  std::strtod(Text.c_str(), &End);
  return End == Text.c_str() + Text.size();
}

std::string CsvField(const std::string& Outside) {
  // What a terminal would obey is shown instead: the file is read with `cat` as often
  // as opened in a spreadsheet.
  std::string Text = TerminalSafe(Outside);
  // A text cell a spreadsheet would take for a formula is kept a text by a leading
  // apostrophe; numbers stay numbers.
  if (!Text.empty() && std::string_view("=+-@\t\r").find(Text[0]) != std::string_view::npos && !IsNumber(Text))
    Text.insert(0, 1, '\'');
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (const char C : Text) {
    if (C == '"') Quoted += '"';
    Quoted += C;
  }
  return Quoted + "\"";
}

// A comparison value as a field: a number to 4 decimals, a text as a text, empty where
// there is none.
std::string ValueField(const TCellValue& Value) {
  double Number = 0.0;
  if (ValueNumber(Value, Number)) return FormatFixed(Number, 4);
  if (const auto* Text = std::get_if<std::string>(&Value)) return CsvField(*Text);
  return "";
}

// The baseline comparison's columns of a start of Test and Mode: its cell's ratio,
// interval and verdict, or empty fields.
std::string BaselineFields(const std::map<std::pair<int, int>, TComparisonRow>& Rows, int Test, int Mode) {
  const auto Found = Rows.find({Test, Mode});
  std::string Fields;
  for (const TCellColumnDef& Column : ComparisonColumns) {
    if (!Column.FCsv) continue;
    Fields += ',';
    if (Found != Rows.end()) Fields += ValueField(ColumnValue(Column, Found->second.Source()));
  }
  return Fields;
}

}  // namespace

std::string RunCsv(const TRunRecord& Record, const TRunSummary& Summary) {
  const TComparison* Baseline = Summary.FBaseline ? &*Summary.FBaseline : nullptr;
  std::map<std::pair<int, int>, TComparisonRow> BaselineRows;
  if (Baseline != nullptr)
    for (TComparisonRow& Row : ComparisonRows(Record, *Baseline))
      BaselineRows.emplace(std::make_pair(Row.FCell->FTest, Row.FCell->FMode), std::move(Row));
  std::string Text =
      "test,allocator,program,mode,label,width,height,count,repetition,seconds_text,seconds,bitmaps_per_second,"
      "fillrate_mpix_per_second,checksum,exit_status,cpu_seconds,processor_seconds";
  if (Baseline != nullptr)
    for (const TCellColumnDef& Column : ComparisonColumns)
      if (Column.FCsv) Text += std::string(",baseline_") + Column.FKey;
  Text += "\r\n";
  for (std::size_t Index = 0; Index < Record.FStarts.size(); ++Index) {
    const TStartRecord& Start = Record.FStarts[Index];
    const bool Precise = Index < Summary.FStartSeconds.size() && Summary.FStartSeconds[Index];
    const bool Processor = Index < Summary.FStartCpuSeconds.size() && Summary.FStartCpuSeconds[Index];
    const TRunTest& Plan = TestOf(Record, Start.FTest);
    const TChildOutcome& O = Start.FOutcome;
    const std::vector<std::string> Fields = {
        std::to_string(Start.FTest + 1),
        Plan.FAllocator,
        Plan.FProgram,
        ModeAt(Start.FMode).FSwitch,
        ModeAt(Start.FMode).FLabel,
        std::to_string(Plan.FWidth),
        std::to_string(Plan.FHeight),
        std::to_string(Plan.FCount),
        std::to_string(Start.FRepetition),
        Start.FHaveResult ? Start.FSecondsText : "",
        Precise ? FormatSignificant(*Summary.FStartSeconds[Index], 6) : "",
        Start.FHaveResult ? Start.FBpsText : "",
        Start.FHaveResult ? Start.FFillrateText : "",
        ChecksumText(Start),
        EndText(O),
        O.FStarted ? FormatFixed(O.FUserSeconds + O.FSystemSeconds, 6) : "",
        Processor ? FormatSignificant(*Summary.FStartCpuSeconds[Index], 6) : "",
    };
    std::string Row;
    for (const std::string& Field : Fields) {
      if (!Row.empty()) Row += ',';
      Row += CsvField(Field);
    }
    if (Baseline != nullptr) Row += BaselineFields(BaselineRows, Start.FTest, Start.FMode);
    Text += Row + "\r\n";
  }
  return ValidUtf8(Text);
}


std::string ChecksumText(const TStartRecord& Start) {
  return Start.FChecksum ? FormatChecksumLine(*Start.FChecksum).substr(ChecksumLinePrefix.size()) : "";
}

std::string EndText(const TChildOutcome& O) {
  if (!O.FStarted) return "not started: " + O.FStartError;
  if (O.FExited) return std::to_string(O.FExitStatus);
  if (O.FSignal != 0) return "signal " + std::to_string(O.FSignal);
  return "unknown";
}
