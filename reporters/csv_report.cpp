// CSV from the record and its summary.
#include "csv_report.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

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

const TBaselineCell* FindBaselineCell(const TBaselineComparison* Baseline, int Test, int Mode) {
  if (Baseline == nullptr) return nullptr;
  for (const TBaselineCell& Cell : Baseline->FCells)
    if (Cell.FTest == Test && Cell.FMode == Mode) return &Cell;
  return nullptr;
}

}  // namespace

std::string RunCsv(const TRunRecord& Record, const TRunSummary& Summary) {
  const TBaselineComparison* Baseline = Summary.FBaseline ? &*Summary.FBaseline : nullptr;
  std::string Text =
      "test,allocator,program,mode,label,width,height,count,repetition,seconds_text,seconds,bitmaps_per_second,"
      "fillrate_mpix_per_second,checksum,exit_status,cpu_seconds";
  if (Baseline != nullptr) Text += ",baseline_ratio,baseline_low,baseline_high,baseline_verdict";
  Text += "\r\n";
  for (const TStartRecord& Start : Record.FStarts) {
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
        Start.FSeconds ? FormatSignificant(PreciseSeconds(*Start.FSeconds, Start.FSamples), 6) : "",
        Start.FHaveResult ? Start.FBpsText : "",
        Start.FHaveResult ? Start.FFillrateText : "",
        ChecksumText(Start),
        EndText(O),
        O.FStarted ? FormatFixed(O.FUserSeconds + O.FSystemSeconds, 6) : "",
    };
    std::string Row;
    for (const std::string& Field : Fields) {
      if (!Row.empty()) Row += ',';
      Row += CsvField(Field);
    }
    if (Baseline != nullptr) {
      const TBaselineCell* Cell = FindBaselineCell(Baseline, Start.FTest, Start.FMode);
      if (Cell == nullptr) {
        Row += ",,,,";
      } else {
        const TRatioEstimate& E = Cell->FEstimate;
        for (const std::string& Field :
             {FormatFixed(E.FRatio, 4), std::isnan(E.FLow) ? std::string() : FormatFixed(E.FLow, 4),
              std::isnan(E.FHigh) ? std::string() : FormatFixed(E.FHigh, 4), CsvField(BaselineVerdictText(E.FVerdict))}) {
          Row += ',';
          Row += Field;
        }
      }
    }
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
