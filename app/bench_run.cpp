// The Run command: the fixed plan, one test at a time, each child's result line read
// into a report row, the seconds summed, and the table drawn into the memo's lines.
#include "bench_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <unistd.h>

#include "child_fate.h"

std::string AppDir;

namespace {

struct TTestPlanEntry {
  const char* FCaption;
  const char* FMemoLine;
  const char* FProgram;
  const char* FSizeText;
  bool FSkipFill;
};

constexpr std::array<TTestPlanEntry, 4> TestPlan = {{
    {"Test 1, Default: noise, 256x256, x2000", "Test 1: noise, 256x256, x2000", "bench_std.exe",
     "256x256@2000", false},
    {"Test 2, FastMM: noise, 256x256, x2000", "Test 2: noise, 256x256, x2000", "bench_fmm.exe",
     "256x256@2000", false},
    {"Test 3, Default: noise, 800x600, x1000", "Test 3: noise, 800x600, x1000", "bench_std.exe",
     "800x600@1000", true},
    {"Test 4, FastMM: noise, 800x600, x1000", "Test 4: noise, 800x600, x1000", "bench_fmm.exe",
     "800x600@1000", true},
}};

struct TDrawMode {
  const char* FSwitch;
  const char* FLabel;
  bool FIsFill;
};

constexpr std::array<TDrawMode, 5> DrawModes = {{
    {"draw", "Draw (copy)", false},
    {"alpha", "Draw alpha", false},
    {"alphammx", "Draw alpha (MMX)", false},
    {"fillmmx", "Fill MMX", true},
    {"fillsse", "Fill SSE", true},
}};

}  // namespace

std::string ProgramDirectory() {
  std::string Path(4096, '\0');
  const ssize_t Length = ::readlink("/proc/self/exe", Path.data(), Path.size());
  if (Length <= 0) return std::string();
  Path.resize(static_cast<std::size_t>(Length));
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string ErrorDisplayText(const std::string& Message) {
  if (!Message.empty() && Message.back() == '.') return Message;
  return Message + ".";
}

bool SplitResultLine(const std::string& Line, std::string& SecondsText, std::string& BpsText,
                     std::string& FillrateText) {
  const std::size_t At = Line.find('@');
  if (At == std::string::npos || At + 1 >= Line.size()) return false;
  const std::string Head = Line.substr(0, At);
  char Separator = 0;
  for (const char Candidate : {'x', '*', '/'}) {
    if (Head.find(Candidate) != std::string::npos) {
      Separator = Candidate;
      break;
    }
  }
  if (Separator == 0) return false;
  const std::size_t Sep = Head.find(Separator);
  SecondsText = Head.substr(0, Sep);
  BpsText = Head.substr(Sep + 1);
  FillrateText = Line.substr(At + 1);
  return !SecondsText.empty() && !BpsText.empty();
}

double ParseNumber(const std::string& Text) {
  std::string Number;
  bool HaveMark = false;
  for (const char C : Text) {
    if (C >= '0' && C <= '9') {
      Number += C;
    } else if ((C == '.' || C == ',') && !HaveMark) {
      Number += '.';
      HaveMark = true;
    }
  }
  if (Number == ".") return 0.0;
  double Value = 0.0;
  const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
  if (Number.empty() || Error != std::errc() ||
      (End != Number.data() + Number.size() && std::string_view(End) != ".")) {
    throw TConvertError("'" + Number + "' is not a valid floating point value");
  }
  return Value;
}

std::string FormatFixed(double Value, int Decimals) {
  // Work on whole ten-thousandths so that no binary rounding of the double decides
  // the last printed digit.
  const double Scaled = std::nearbyint(Value * 10000.0);
  constexpr double Limit = 9223372036854775807.0;
  int64_t K = 0;
  if (std::isnan(Scaled)) {
    K = 0;
  } else if (Scaled >= Limit) {
    K = std::numeric_limits<int64_t>::max();
  } else if (Scaled <= -Limit) {
    K = -std::numeric_limits<int64_t>::max();
  } else {
    K = static_cast<int64_t>(Scaled);
  }
  const bool Negative = K < 0;
  uint64_t Magnitude = Negative ? static_cast<uint64_t>(-K) : static_cast<uint64_t>(K);

  int KeptDecimals = Decimals < 4 ? Decimals : 4;
  if (KeptDecimals < 0) KeptDecimals = 0;
  uint64_t Divisor = 1;
  for (int I = KeptDecimals; I < 4; ++I) Divisor *= 10;
  uint64_t Kept = Magnitude / Divisor;
  if (Divisor > 1 && (Magnitude % Divisor) * 10 / Divisor >= 5) ++Kept;

  uint64_t Unit = 1;
  for (int I = 0; I < KeptDecimals; ++I) Unit *= 10;
  std::string Result = Negative ? "-" : "";
  Result += std::to_string(Kept / Unit);
  if (Decimals > 0) {
    std::string Fraction = std::to_string(Kept % Unit);
    Fraction.insert(0, static_cast<std::size_t>(KeptDecimals) - Fraction.size(), '0');
    Fraction.append(static_cast<std::size_t>(Decimals - KeptDecimals), '0');
    Result += '.';
    Result += Fraction;
  }
  return Result;
}

TChildCommand BuildChildCommand(const std::string& Dir, const std::string& ProgramName,
                                const std::string& Mode, const std::string& SizeText) {
  TChildCommand Command;
  Command.FProgram = Dir + ProgramName;
  Command.FArguments = {"/mode=" + Mode, "/size=" + SizeText};
  return Command;
}

TBenchRun::TBenchRun()
    : FRunChild([this](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
        return RunChild(Command, Output, Errors, FChildLimits);
      }) {}

TBenchRun::~TBenchRun() = default;

void TBenchRun::CreateRunState(const std::string& CpuName) {
  FCpuName = CpuName;
  FReport = std::make_unique<TSReport>();
  FTotalTime = 0.0;
  FErrors = std::make_unique<TStringList>();
}

void TBenchRun::Run(TLineSink& Memo) {
  FTotalTime = 0.0;
  Memo.Clear();
  FErrors->Clear();
  FStartFailures.clear();
  Memo.Add("CPU: " + FCpuName);
  Memo.Add("=============================");
  Memo.Add("Running...");
  FReport->Clear();
  FReport->AddRowCell(-1).Text = "CPU: " + FCpuName;
  TReportRow& Header = FReport->AddRow();
  Header.Item->Cell(0).Text = "Test name";
  Header.Item->Cell(1).Text = "sec";
  Header.Item->Cell(2).Text = "bps";
  Header.Item->Cell(3).Text = "fillrate";
  for (const TTestPlanEntry& Test : TestPlan) {
    FReport->AddRowCell(-1).Text = Test.FCaption;
    Memo.Add(Test.FMemoLine);
    RunTestSet(Test.FProgram, Test.FSizeText, Test.FSkipFill);
  }
  FReport->AddRowCell(-1).Text = "Total time: " + FormatFixed(FTotalTime, 2) + " sec";
  Memo.Clear();
  FReport->Render(Memo);
  if (FErrors->Count() > 0) {
    Memo.Add("Errors:");
    for (const std::string& Line : FErrors->Lines()) Memo.Add(Line);
  }
}

void TBenchRun::RunTestSet(const std::string& ProgramName, const std::string& SizeText,
                           bool SkipFill) {
  TStringList Output;
  TStringList Errors;
  for (const TDrawMode& Mode : DrawModes) {
    if (SkipFill && Mode.FIsFill) continue;
    // A start that fails leaves the lists as they were; emptying them first keeps a
    // failed start from repeating the previous mode's row and errors.
    Output.Clear();
    Errors.Clear();
    const TChildCommand Command = BuildChildCommand(AppDir, ProgramName, Mode.FSwitch, SizeText);
    const TChildOutcome Outcome = FRunChild(Command, Output, Errors);
    if (!Outcome.FStarted) {
      const std::pair<std::string, std::string> Failure{Command.FProgram, Outcome.FStartError};
      if (std::find(FStartFailures.begin(), FStartFailures.end(), Failure) == FStartFailures.end())
        FStartFailures.push_back(Failure);
    }
    if (Output.Count() > 0) {
      const std::string& First = Output[0];
      std::string SecondsText, BpsText, FillrateText;
      if (SplitResultLine(First, SecondsText, BpsText, FillrateText)) {
        TReportRow& Row = FReport->AddRow();
        Row.Item->Cell(0).Text = Mode.FLabel;
        Row.Item->Cell(1).Text = SecondsText;
        Row.Item->Cell(2).Text = BpsText;
        Row.Item->Cell(3).Text = FillrateText;
        FTotalTime += ParseNumber(SecondsText);
      } else {
        FErrors->Add("Error param: \"" + First + "\"");
      }
    }
    FErrors->AddStrings(Errors);
    for (const std::string& Line : ChildFateLines(Command, Outcome, FChildLimits)) FErrors->Add(Line);
  }
}
