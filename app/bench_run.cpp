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
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "run_summary.h"
#include "child_fate.h"
#include "kernels.h"

std::string AppDir;

namespace {

struct TTestPlanEntry {
  const char* FCaption;
  const char* FMemoLine;
  const char* FProgram;
  const char* FAllocator;
  int64_t FWidth, FHeight, FCount;
  bool FSkipFill;
};

constexpr std::array<TTestPlanEntry, 4> TestPlan = {{
    {"Test 1, Default: noise, 256x256, x2000", "Test 1: noise, 256x256, x2000", "bench_std.exe",
     "Default", 256, 256, 2000, false},
    {"Test 2, FastMM: noise, 256x256, x2000", "Test 2: noise, 256x256, x2000", "bench_fmm.exe",
     "FastMM", 256, 256, 2000, false},
    {"Test 3, Default: noise, 800x600, x1000", "Test 3: noise, 800x600, x1000", "bench_std.exe",
     "Default", 800, 600, 1000, true},
    {"Test 4, FastMM: noise, 800x600, x1000", "Test 4: noise, 800x600, x1000", "bench_fmm.exe",
     "FastMM", 800, 600, 1000, true},
}};

// The 1-minute load average, or 0 when it cannot be read.
double LoadAverage() {
  double Loads[1] = {0.0};
  return ::getloadavg(Loads, 1) == 1 ? Loads[0] : 0.0;
}

std::string UtcNow() {
  const std::time_t Now = std::time(nullptr);
  std::tm Utc{};
  ::gmtime_r(&Now, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
  return Text;
}

// What the record keeps of each of a start's outputs: the first lines, up to this
// many bytes. The table's error lines come from the outputs themselves.
constexpr std::size_t KeptOutputBytes = 64 * 1024;
// Error lines a start adds to a repeated run's table.
constexpr std::size_t RepeatedErrorLines = 100;

std::vector<std::string> KeptLines(const std::vector<std::string>& Lines) {
  std::vector<std::string> Kept;
  std::size_t Bytes = 0;
  for (const std::string& Line : Lines) {
    if (Bytes + Line.size() > KeptOutputBytes) {
      Kept.push_back("(" + std::to_string(Lines.size() - Kept.size()) + " more lines left out)");
      break;
    }
    Bytes += Line.size() + 1;
    Kept.push_back(Line);
  }
  return Kept;
}

// Repetitions of the probe: at the start, per processor, and before each start.
constexpr int ChooseProbeRepetitions = 8;
constexpr int StartProbeRepetitions = 4;

}  // namespace

std::string ProgramDirectory(const std::string& ExeLink) {
  std::string Path(4096, '\0');
  const ssize_t Length = ::readlink(ExeLink.c_str(), Path.data(), Path.size());
  // A path that filled the buffer may have been cut short.
  if (Length <= 0 || static_cast<std::size_t>(Length) >= Path.size()) return std::string();
  Path.resize(static_cast<std::size_t>(Length));
  // Only an absolute path names a directory independent of where we were started.
  const std::size_t Slash = Path.rfind('/');
  if (Path[0] != '/' || Slash == std::string::npos) return std::string();
  return Path.substr(0, Slash + 1);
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
  // k is the nearest whole number to the double's exact value times 10000, an exact
  // half to the even neighbour. The product Value * 10000 in double arithmetic would
  // round first and could land on (or off) a half that the exact value is not (or is)
  // on, so it is formed in integers: Value = M * 2^E exactly, and
  // Value * 10000 = M * 625 * 2^(E + 4), where M * 625 < 2^63 fits in 64 bits.
  constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
  int64_t K = 0;
  if (std::isinf(Value)) {
    K = Value > 0 ? Largest : -Largest;
  } else if (!std::isnan(Value) && Value != 0.0) {
    int Exponent = 0;
    const double Significand = std::frexp(std::fabs(Value), &Exponent);  // in [0.5, 1)
    const auto Mantissa = static_cast<uint64_t>(std::ldexp(Significand, 53));
    const uint64_t Scaled = Mantissa * 625;
    const int Shift = Exponent - 53 + 4;
    uint64_t Nearest = 0;
    if (Shift >= 0) {
      // A whole number already; beyond 2^63 - 1 the total has no defined text.
      Nearest = Shift >= 63 || (Scaled >> (63 - Shift)) != 0 ? uint64_t(Largest)
                                                               : Scaled << Shift;
    } else if (Shift > -64) {
      const int Drop = -Shift;
      const uint64_t Whole = Scaled >> Drop;
      const uint64_t Rest = Scaled & ((uint64_t(1) << Drop) - 1);
      const uint64_t Half = uint64_t(1) << (Drop - 1);
      Nearest = Whole + ((Rest > Half || (Rest == Half && (Whole & 1) != 0)) ? 1 : 0);
    }
    // With 64 or more bits to drop, Scaled < 2^63 leaves less than a half: k stays 0.
    K = Value < 0 ? -static_cast<int64_t>(Nearest) : static_cast<int64_t>(Nearest);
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


std::string TRunTest::Dimensions() const {
  return std::to_string(FWidth) + "x" + std::to_string(FHeight);
}

std::vector<TRunTest> MakeTestPlan(bool FullPlan) {
  std::vector<TRunTest> Plan;
  for (const TTestPlanEntry& Entry : TestPlan) {
    TRunTest Test;
    Test.FCaption = Entry.FCaption;
    Test.FMemoLine = Entry.FMemoLine;
    Test.FProgram = Entry.FProgram;
    Test.FAllocator = Entry.FAllocator;
    Test.FWidth = Entry.FWidth;
    Test.FHeight = Entry.FHeight;
    Test.FCount = Entry.FCount;
    Test.FSkipFill = Entry.FSkipFill && !FullPlan;
    for (std::size_t Mode = 0; Mode < BenchModes.size(); ++Mode) {
      if (!FullPlan && !BenchModes[Mode].FInFixedPlan) continue;
      if (Test.FSkipFill && BenchModes[Mode].FIsFill) continue;
      Test.FModes.push_back(static_cast<int>(Mode));
    }
    Plan.push_back(std::move(Test));
  }
  return Plan;
}

TBenchRun::TBenchRun()
    : FRunChild([this](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
        return RunChild(Command, Output, Errors, FOptions.FLimits);
      }),
      FProcessors(MakeSystemProcessorControl()) {
  GetSharedCPUInfo(FCPUInfo);
}

std::string TBenchRun::MissingSet(int Mode) const {
  // The fixed plan starts every child, as it always has; the child says what it lacks.
  if (!FOptions.FFullPlan) return {};
  TKernelFamily Family = TKernelFamily::Plain;
  switch (BenchModes[static_cast<std::size_t>(Mode)].FMode) {
    case TBenchMode::AlphaMMX:
    case TBenchMode::FillMMX: Family = TKernelFamily::MMX; break;
    case TBenchMode::FillSSE:
    case TBenchMode::AlphaSSE2: Family = TKernelFamily::SSE2; break;
    case TBenchMode::AlphaAVX2:
    case TBenchMode::FillAVX2: Family = TKernelFamily::AVX2; break;
    case TBenchMode::Draw:
    case TBenchMode::Alpha: break;
  }
  return OffersFamily(FCPUInfo, Family) ? std::string() : FamilyName(Family);
}

TBenchRun::~TBenchRun() = default;

void TBenchRun::CreateRunState(const std::string& CpuName) {
  FCpuName = CpuName;
  FReport = std::make_unique<TSReport>();
  FTotalTime = 0.0;
  FErrors = std::make_unique<TStringList>();
}

void TBenchRun::BeginRecord() {
  // Children from a guessed directory could be any program of that name.
  if (FProgramDir.empty()) throw TRunError("The program's own directory is unknown; no benchmark was started");
  FRecord = TRunRecord();
  FRecord.FCpuName = FCpuName;
  FRecord.FProgramDir = FProgramDir;
  FRecord.FPlan = FOptions.FFullPlan ? "full" : "fixed";
  FRecord.FRepeat = FOptions.FRepeat;
  FRecord.FTests = MakeTestPlan(FOptions.FFullPlan);
  FRecord.FStartTime = UtcNow();
  FRecord.FLoadAtStart = LoadAverage();
  FStartIndex = 0;
  FStartCount = 0;
  for (const TRunTest& Test : FRecord.FTests)
    for (const int Mode : Test.FModes)
      if (MissingSet(Mode).empty()) FStartCount += std::max(1, FOptions.FRepeat);
  FRunBegan = std::chrono::steady_clock::now();
  ChooseProcessor();
}

void TBenchRun::ChooseProcessor() {
  if (FOptions.FPinMode == TPinMode::None || !FProcessors) return;
  const std::vector<int> Allowed = FProcessors->AllowedProcessors();
  if (FOptions.FPinMode == TPinMode::Fixed &&
      std::find(Allowed.begin(), Allowed.end(), FOptions.FPinCpu) == Allowed.end())
    throw TRunError("Processor " + std::to_string(FOptions.FPinCpu) + " is not available to this program");
  // Every processor is probed, the chosen one too, so the record shows how they differ.
  for (const int Cpu : Allowed) {
    if (!FProcessors->PinTo(Cpu)) continue;
    FRecord.FProbes.push_back({Cpu, FProcessors->Probe(ChooseProbeRepetitions)});
  }
  int Chosen = FOptions.FPinCpu;
  if (FOptions.FPinMode == TPinMode::Auto) {
    Chosen = -1;
    double Best = 0.0;
    for (const TProbeFigure& Probe : FRecord.FProbes) {
      if (Probe.FSeconds <= 0.0) continue;
      if (Chosen < 0 || Probe.FSeconds < Best) {
        Chosen = Probe.FCpu;
        Best = Probe.FSeconds;
      }
    }
  }
  if (Chosen >= 0 && FProcessors->PinTo(Chosen)) {
    FRecord.FPinnedCpu = Chosen;
  } else {
    FProcessors->Unpin();
    if (FOptions.FPinMode == TPinMode::Fixed)
      throw TRunError("Cannot keep this program on processor " + std::to_string(FOptions.FPinCpu));
  }
}

void TBenchRun::EndRecord() {
  if (FProcessors && FRecord.FPinnedCpu >= 0) FProcessors->Unpin();
  FRecord.FLoadAtEnd = LoadAverage();
  FRecord.FWallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FRunBegan).count();
  FRecord.FTotalTime = FTotalTime;
  FRecord.FErrors = FErrors->Lines();
  FRecord.FWarnings = ReliabilityWarnings(FRecord);
  if (FProgress != nullptr) FProgress->RunEnds(FRecord);
}

TStartRecord& TBenchRun::RunStart(int Test, int Mode, int Repetition) {
  const TRunTest& Plan = FRecord.FTests[static_cast<std::size_t>(Test)];
  TStartRecord& Start = FRecord.FStarts.emplace_back();
  Start.FTest = Test;
  Start.FMode = Mode;
  Start.FRepetition = Repetition;
  Start.FCommand = BuildChildCommand(FProgramDir, Plan.FProgram,
                                     BenchModes[static_cast<std::size_t>(Mode)].FSwitch, Plan.SizeText());
  if (FProgress != nullptr) {
    const double Elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FRunBegan).count();
    FProgress->StartBegins(FRecord, Start, FStartIndex, FStartCount, Elapsed,
                           EstimateSecondsLeft(FRecord));
  }
  ++FStartIndex;
  if (FRecord.FPinnedCpu >= 0) Start.FProbeSeconds = FProcessors->Probe(StartProbeRepetitions);

  TStringList Output;
  TStringList Errors;
  Start.FOutcome = FRunChild(Start.FCommand, Output, Errors);
  Start.FOutput = KeptLines(Output.Lines());
  Start.FErrorOutput = KeptLines(Errors.Lines());
  // The result comes from the output itself, not from what the record keeps of it.
  const std::vector<std::string>& OutputLines = Output.Lines();
  if (!OutputLines.empty()) {
    const std::string& First = OutputLines[0];
    Start.FHaveResult = SplitResultLine(First, Start.FSecondsText, Start.FBpsText, Start.FFillrateText);
    if (!Start.FHaveResult) Start.FErrorLines.push_back("Error param: \"" + First + "\"");
    if (OutputLines.size() > 1) Start.FChecksum = ParseChecksumLine(OutputLines[1]);
    if (OutputLines.size() > 2) {
      if (auto Samples = ParseSamplesLine(OutputLines[2])) Start.FSamples = std::move(*Samples);
    }
  }
  // Every error line goes to the table of a single run; a repeated run keeps only the
  // first of each start's, so a flooding child cannot grow the launcher K times over.
  const std::vector<std::string>& ErrorLines = Errors.Lines();
  const std::size_t Keep = FOptions.FRepeat > 1 ? std::min(ErrorLines.size(), RepeatedErrorLines) : ErrorLines.size();
  Start.FErrorLines.insert(Start.FErrorLines.end(), ErrorLines.begin(), ErrorLines.begin() + static_cast<std::ptrdiff_t>(Keep));
  if (Keep < ErrorLines.size())
    Start.FErrorLines.push_back("(" + std::to_string(ErrorLines.size() - Keep) + " more error lines of " +
                                Start.FCommand.CommandLine() + " left out)");
  // How the child ended comes after what it said itself.
  for (const std::string& Line : ChildFateLines(Start.FCommand, Start.FOutcome, FOptions.FLimits))
    Start.FErrorLines.push_back(Line);
  return Start;
}

void TBenchRun::AddErrorLines(const TStartRecord& Start) {
  for (const std::string& Line : Start.FErrorLines) FErrors->Add(Line);
}

void TBenchRun::Run(TLineSink& Memo) {
  BeginRecord();
  FTotalTime = 0.0;
  Memo.Clear();
  FErrors->Clear();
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
  try {
    if (FOptions.FRepeat <= 1) {
      for (std::size_t Test = 0; Test < FRecord.FTests.size(); ++Test) {
        const TRunTest& Plan = FRecord.FTests[Test];
        FReport->AddRowCell(-1).Text = Plan.FCaption;
        Memo.Add(Plan.FMemoLine);
        RunTestSet(Plan.FProgram, Plan.SizeText(), Plan.FSkipFill);
      }
    } else {
      RunRepeated();
    }
  } catch (const std::exception& Error) {
    FRecord.FEndError = ErrorDisplayText(Error.what());
    EndRecord();
    throw;
  }
  FReport->AddRowCell(-1).Text = "Total time: " + FormatFixed(FTotalTime, 2) + " sec";
  EndRecord();
  Memo.Clear();
  FReport->Render(Memo);
  if (FOptions.FRepeat > 1) RenderRepeatedSummary(FRecord, Memo);
  if (FErrors->Count() > 0) {
    Memo.Add("Errors:");
    for (const std::string& Line : FErrors->Lines()) Memo.Add(Line);
  }
}

void TBenchRun::RunTestSet(const std::string& ProgramName, const std::string& SizeText,
                           bool SkipFill) {
  int Test = -1;
  for (std::size_t I = 0; I < FRecord.FTests.size(); ++I)
    if (FRecord.FTests[I].FProgram == ProgramName && FRecord.FTests[I].SizeText() == SizeText)
      Test = static_cast<int>(I);
  if (Test < 0) throw TRunError("No test of the plan runs " + ProgramName + " at " + SizeText);
  for (const int Mode : FRecord.FTests[static_cast<std::size_t>(Test)].FModes) {
    if (SkipFill && BenchModes[static_cast<std::size_t>(Mode)].FIsFill) continue;
    if (const std::string Needs = MissingSet(Mode); !Needs.empty()) {
      FRecord.FUnsupported.push_back({Test, Mode, Needs});
      AddUnsupportedRow(*FReport, Mode, Needs);
      continue;
    }
    TStartRecord& Start = RunStart(Test, Mode, 0);
    if (Start.FHaveResult) {
      TReportRow& Row = FReport->AddRow();
      Row.Item->Cell(0).Text = BenchModes[static_cast<std::size_t>(Mode)].FLabel;
      Row.Item->Cell(1).Text = Start.FSecondsText;
      Row.Item->Cell(2).Text = Start.FBpsText;
      Row.Item->Cell(3).Text = Start.FFillrateText;
      // The row is complete before the seconds are read: an unreadable text ends the
      // run with the row in place.
      Start.FSeconds = ParseNumber(Start.FSecondsText);
      FTotalTime += *Start.FSeconds;
    }
    AddErrorLines(Start);
  }
}

void TBenchRun::RunRepeated() {
  // Cells of one size and mode run side by side: Default and FastMM alternate
  // A B B A A B …, so each Default run has a FastMM neighbour measured under the same
  // conditions, and a slow drift of the machine falls on both alike.
  for (const TCellPair& Pair : PairCells(FRecord)) {
    for (int Repetition = 0; Repetition < FOptions.FRepeat; ++Repetition) {
      const bool DefaultFirst = Repetition % 2 == 0;
      for (const int Test : {DefaultFirst ? Pair.FBaseTest : Pair.FOtherTest,
                             DefaultFirst ? Pair.FOtherTest : Pair.FBaseTest}) {
        if (Test < 0) continue;
        if (const std::string Needs = MissingSet(Pair.FMode); !Needs.empty()) {
          if (Repetition == 0) FRecord.FUnsupported.push_back({Test, Pair.FMode, Needs});
          continue;
        }
        TStartRecord& Start = RunStart(Test, Pair.FMode, Repetition);
        if (Start.FHaveResult) Start.FSeconds = ParseNumber(Start.FSecondsText);
        AddErrorLines(Start);
      }
    }
  }
  FTotalTime = FillMedianReport(FRecord, *FReport);
}
