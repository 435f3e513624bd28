// The run: plan, processor choice, one start after another, the record.
#include "run_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "bounded_text.h"
#include "cell_filter.h"
#include "child_fate.h"
#include "drawing_modes.h"
#include "run_plan.h"

namespace {

// The 1-minute load average, or 0 when it cannot be read.
double LoadAverage() {
  double Loads[1] = {0.0};
  return ::getloadavg(Loads, 1) == 1 ? Loads[0] : 0.0;
}

// What the record keeps of each of a start's outputs: the first lines, while they
// hold up to this much memory, and at least the first line cut to its longest with
// the note that says so. The table's error lines come from the outputs themselves.
constexpr std::size_t KeptOutputBytes = LongestLine + 64 + sizeof(std::string);
// A child's result line holds three short figures; a longer first line is no result,
// whatever it holds.
constexpr std::size_t LongestResultLine = 256;
// Error lines a start adds to a repeated run's table.
constexpr std::size_t RepeatedErrorLines = 100;

// What a well-behaved child's four protocol lines hold at most (they hold about 600
// bytes): within it they cost the run nothing, as the figures read from them are kept
// by every start anyway.
constexpr std::size_t ProtocolBytes = 2048;

// Takes Bytes from what the run still keeps of its children's output; false, taking
// nothing, when they do not fit.
bool TakeBytes(std::size_t& Left, std::size_t Bytes) {
  if (Bytes > Left) return false;
  Left -= Bytes;
  return true;
}

bool Take(std::size_t& Left, const std::string& Line) { return TakeBytes(Left, TStringList::HeldBytes(Line)); }

// The first lines of an output, up to KeptOutputBytes and what the run still keeps; the
// first Free lines (the protocol lines, read and kept as figures anyway) cost the run
// nothing. Unlisted counts lines the runner left out of Lines already.
std::vector<std::string> KeptLines(const std::vector<std::string>& Lines, std::size_t Free, std::size_t Unlisted,
                                   std::size_t& Left) {
  std::size_t Count = 0;
  std::size_t Held = 0;
  for (; Count < Lines.size(); ++Count) {
    const std::string& Line = Lines[Count];
    if (Held + TStringList::HeldBytes(Line) > KeptOutputBytes) break;
    if (Count >= Free && !Take(Left, Line)) break;
    Held += TStringList::HeldBytes(Line);
  }
  std::vector<std::string> Kept;
  Kept.reserve(Count + 1);
  Kept.assign(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(Count));
  if (const std::size_t More = Lines.size() - Count + Unlisted; More > 0)
    Kept.push_back("(" + std::to_string(More) + " more lines left out)");
  return Kept;
}

// A time as the error lines quote it: as many digits as tell it.
std::string TimeText(double Seconds) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%.6g", Seconds);
  return Buffer;
}

// What makes a start's figures such as no run can measure: a time that is none (not
// positive, not finite, beyond a run's length), seconds that are not the median of
// their own samples, processor samples of another count than the wall samples, a
// batch that spent more processor time than its wall time allows one thread, or
// processor time beyond what the system counted for the whole child.
std::vector<std::string> ImplausibleFigures(const TStartRecord& Start) {
  std::vector<std::string> Problems;
  const auto IsTime = [](double Value) { return Value >= SmallestTime && Value <= LargestTime; };
  if (Start.FSeconds && !IsTime(*Start.FSeconds))
    Problems.push_back("printed " + Start.FSecondsText + " seconds, not a time a run can take");
  for (const TClock Clock : {TClock::Wall, TClock::Processor}) {
    const std::vector<double>& Samples = Clock == TClock::Wall ? Start.FSamples : Start.FCpuSamples;
    const auto Bad = std::find_if_not(Samples.begin(), Samples.end(), IsTime);
    if (Bad != Samples.end())
      Problems.push_back(std::string("its ") + (Clock == TClock::Wall ? "samples" : "cpu-samples") + " line holds " +
                         TimeText(*Bad) + ", not a time a run can take");
  }
  if (!Problems.empty()) return Problems;
  if (Start.FSeconds && !SecondsAgree(*Start.FSeconds, Start.FSamples))
    Problems.push_back("printed " + Start.FSecondsText + " seconds, not the median of its samples line");
  const std::vector<double>& Wall = Start.FSamples;
  const std::vector<double>& Cpu = Start.FCpuSamples;
  if (Cpu.empty()) return Problems;
  if (Cpu.size() != Wall.size()) {
    Problems.push_back("its cpu-samples line has " + std::to_string(Cpu.size()) + " values for the " +
                       std::to_string(Wall.size()) + " of its samples line");
    return Problems;
  }
  if (const std::optional<std::size_t> Batch = OverspentBatch(Wall, Cpu)) {
    Problems.push_back("its batch " + std::to_string(*Batch + 1) + " took " + TimeText(Cpu[*Batch]) +
                       " s of processor time in " + TimeText(Wall[*Batch]) + " s, more than one thread can spend");
    return Problems;
  }
  const TChildOutcome& Outcome = Start.FOutcome;
  const double Counted = Outcome.FUserSeconds + Outcome.FSystemSeconds;
  if (Outcome.FStarted && (Outcome.FExited || Outcome.FSignal != 0) && !FitsCountedTime(Cpu, Counted))
    Problems.push_back("its cpu-samples line adds up to " + TimeText(SamplesProcessorSeconds(Cpu)) +
                       " s of processor time, more than the " + TimeText(Counted) + " s the system counted for it");
  return Problems;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

const char* RunErrorCodeName(TRunErrorCode Code) {
  switch (Code) {
    case TRunErrorCode::NoProgramDir: return "NoProgramDir";
    case TRunErrorCode::Filter: return "Filter";
    case TRunErrorCode::ProcessorNotAllowed: return "ProcessorNotAllowed";
    case TRunErrorCode::ProcessorNotKept: return "ProcessorNotKept";
    case TRunErrorCode::NoSuchTest: return "NoSuchTest";
    case TRunErrorCode::NoComparedCell: return "NoComparedCell";
    case TRunErrorCode::FirstRoundTooLong: break;
  }
  return "FirstRoundTooLong";
}

TRunError::TRunError(TRunErrorFacts Facts)
    : std::runtime_error(RunErrorCodeName(Facts.FCode)), FFacts(std::move(Facts)) {}

std::string ErrorDisplayText(const std::string& Message) {
  if (!Message.empty() && Message.back() == '.') return Message;
  return Message + ".";
}

TMachineFacts GatherMachineFacts(const std::string& ProgramDir, const std::string& ToolVersion) {
  TMachineFacts Facts;
  Facts.FToolVersion = ToolVersion;
  utsname Name{};
  if (::uname(&Name) == 0) Facts.FKernelRelease = Name.release;
  Facts.FCoreCount = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  for (const char* Program : {"bench_std.exe", "bench_fmm.exe"}) {
    TStringList Output, Errors;
    TChildLimits Limits;
    Limits.FTimeoutSeconds = 10;
    RunChild(TChildCommand{ProgramDir + Program, {"--version"}}, Output, Errors, Limits);
    Facts.FAllocators.emplace_back(Program, Output.Count() > 0 ? Output[0] : std::string());
  }
  return Facts;
}

std::string CheckOtherBuild(const std::string& Dir) {
  for (const char* Program : {"bench_std.exe", "bench_fmm.exe"}) {
    const std::string Path = Dir + Program;
    struct stat Status {};
    if (::stat(Path.c_str(), &Status) != 0) return std::string(Program) + ": " + std::strerror(errno);
    // A FIFO or a device would block or feed the check anything.
    if (!S_ISREG(Status.st_mode)) return std::string(Program) + ": not a regular file";
    if (::access(Path.c_str(), X_OK) != 0) return std::string(Program) + ": not executable";
    TStringList Output, Errors;
    TChildLimits Limits;
    Limits.FTimeoutSeconds = 10;
    const TChildOutcome Outcome = RunChild(TChildCommand{Path, {"--version"}}, Output, Errors, Limits);
    if (!Outcome.FStarted) return std::string(Program) + ": cannot start it: " + Outcome.FStartError;
    if (!Outcome.FExited || Outcome.FExitStatus != 0 || Output.Count() == 0 || Output[0].empty())
      return std::string(Program) + ": does not answer --version as a benchmark child does";
  }
  return {};
}

double EstimateSecondsLeft(const TRunRecord& Record, const std::vector<int>& ModesNotRun) {
  // Not before the first cell's second repetition: one start of one mode says too
  // little about the rest.
  if (std::none_of(Record.FStarts.begin(), Record.FStarts.end(),
                   [](const TStartRecord& Start) { return Start.FRepetition >= 1; }))
    return -1.0;
  // Every start but the one beginning now has ended.
  const std::size_t Done = Record.FStarts.size() - 1;
  // A child's time grows with its pixels times its frames, but the modes differ by
  // thirty times per pixel: a cell that has not run yet is judged by its own mode at
  // another size or allocator where that ran, and only a mode not seen at all by the
  // modes seen so far taken together.
  const auto Work = [&Record](int Test) {
    const TRunTest& Plan = Record.FTests[static_cast<std::size_t>(Test)];
    return static_cast<double>(Plan.FWidth) * static_cast<double>(Plan.FHeight) * static_cast<double>(Plan.FCount);
  };
  struct TSum {
    double FSeconds = 0.0;
    double FWork = 0.0;
    int FStarts = 0;
    void Add(double Seconds, double Amount) {
      FSeconds += Seconds;
      FWork += Amount;
      ++FStarts;
    }
  };
  std::map<std::pair<int, int>, TSum> Cells;
  std::map<int, TSum> Modes;
  TSum All;
  for (std::size_t I = 0; I < Done; ++I) {
    const TStartRecord& Start = Record.FStarts[I];
    const double Seconds = Start.FOutcome.FWallSeconds;
    const double Amount = Work(Start.FTest);
    Cells[{Start.FTest, Start.FMode}].Add(Seconds, Amount);
    Modes[Start.FMode].Add(Seconds, Amount);
    All.Add(Seconds, Amount);
  }
  const auto PerWork = [](const TSum& Sum) { return Sum.FWork > 0 ? Sum.FSeconds / Sum.FWork : 0.0; };
  double Left = 0.0;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    for (const int Mode : Record.FTests[Test].FModes) {
      if (std::find(ModesNotRun.begin(), ModesNotRun.end(), Mode) != ModesNotRun.end()) continue;
      const TSum& Cell = Cells[{static_cast<int>(Test), Mode}];
      // The repetitions still to come, the one beginning now included.
      const int Remaining = std::max(0, Record.FRepeat - Cell.FStarts);
      if (Remaining == 0) continue;
      double Each = 0.0;
      if (Cell.FStarts > 0) Each = Cell.FSeconds / Cell.FStarts;
      else if (Modes[Mode].FWork > 0) Each = PerWork(Modes[Mode]) * Work(static_cast<int>(Test));
      else Each = PerWork(All) * Work(static_cast<int>(Test));
      Left += Each * Remaining;
    }
  }
  // The other build's starts of a cell take about as long as this build's.
  return Record.FAgainstDir.empty() ? Left : 2.0 * Left;
}

TRunEngine::TRunEngine()
    : FRunChild([this](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
        TChildLimits Limits = FOptions.FLimits;
        if (FStop != nullptr) Limits.FStopFd = FStop->Fd();
        return RunChild(Command, Output, Errors, Limits);
      }),
      FGatherFacts([](const std::string& ProgramDir) { return GatherMachineFacts(ProgramDir, QVX_VERSION); }),
      FLoadAverage(LoadAverage),
      FClock(SteadySeconds),
      FProcessor(SharedCPUFacts()),
      FProcessors(MakeSystemProcessorControl()),
      FReferenceWork(MakeSystemReferenceWork()) {}

TRunEngine::~TRunEngine() = default;

std::string TRunEngine::MissingSetOf(int Mode) const {
  // The fixed plan starts every child, as it always has; the child says what it lacks.
  if (!FOptions.FFullPlan) return {};
  return MissingSet(FProcessor.FInfo, Mode);
}

void TRunEngine::BeginRecord() {
  // Children from a guessed directory could be any program of that name.
  if (FProgramDir.empty()) throw TRunError({.FCode = TRunErrorCode::NoProgramDir});
  FRecord = TRunRecord();
  FRecord.FCpuName = FCpuName;
  FRecord.FProcessor = FProcessor;
  FRecord.FProgramDir = FProgramDir;
  FRecord.FPlan = FOptions.FFullPlan ? "full" : "fixed";
  FRecord.FRepeat = FOptions.FRepeat;
  // A comparison in rounds pairs its starts from the first round on.
  if (FJudge != nullptr)
    FRecord.FRepeat = std::min(std::max(FOptions.FRepeat, 2), std::max(FOptions.FMaxRepetitions, 1));
  if (FRecord.FRepeat >= 2) FRecord.FAgainstDir = FOptions.FAgainstDir;
  FRecord.FTests = MakeTestPlan(FOptions.FFullPlan);
  if (!FOptions.FFilter.empty()) {
    if (const std::string Error = FilterPlan(ParseCellFilter(FOptions.FFilter), FRecord.FTests); !Error.empty())
      throw TRunError({.FCode = TRunErrorCode::Filter, .FFilterProblem = Error});
    FRecord.FFilter = FOptions.FFilter;
  }
  if (!FOptions.FOnlyCells.empty()) {
    KeepCells(FOptions.FOnlyCells, FRecord.FTests);
    if (FRecord.FTests.empty()) throw TRunError({.FCode = TRunErrorCode::NoComparedCell});
  }
  FRecord.FStartTime = UtcNow();
  FRecord.FLoadAtStart = FLoadAverage ? FLoadAverage() : 0.0;
  FStartIndex = 0;
  FStartCount = 0;
  FKeptBytesLeft = KeptChildOutputBytes;
  for (const TRunTest& Test : FRecord.FTests)
    for (const int Mode : Test.FModes)
      if (MissingSetOf(Mode).empty())
        FStartCount += std::max(1, FRecord.FRepeat) * (FRecord.FAgainstDir.empty() ? 1 : 2);
  FRunBegan = FClock();
  FRoundStartSeconds.clear();
  FBusyAtStart = -1.0;
  ChooseProcessor();
  if (FProgress != nullptr) FProgress->RunBegins(FRecord);
}

void TRunEngine::ChooseProcessor() {
  if (FOptions.FPinMode == TPinMode::None || !FProcessors) return;
  const std::vector<int> Allowed = FProcessors->AllowedProcessors();
  if (FOptions.FPinMode == TPinMode::Fixed &&
      std::find(Allowed.begin(), Allowed.end(), FOptions.FPinCpu) == Allowed.end())
    throw TRunError({.FCode = TRunErrorCode::ProcessorNotAllowed, .FCpu = FOptions.FPinCpu});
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
    FBusyAtStart = FProcessors->BusySeconds(Chosen);
    FOwnCpuAtStart = FProcessors->OwnCpuSeconds();
    FBusyFrom = std::chrono::steady_clock::now();
  } else {
    FProcessors->Unpin();
    if (FOptions.FPinMode == TPinMode::Fixed)
      throw TRunError({.FCode = TRunErrorCode::ProcessorNotKept, .FCpu = FOptions.FPinCpu});
  }
}

void TRunEngine::EndRecord() {
  if (FProcessors && FRecord.FPinnedCpu >= 0) {
    const double Busy = FProcessors->BusySeconds(FRecord.FPinnedCpu);
    if (FBusyAtStart >= 0.0 && Busy >= FBusyAtStart) {
      FRecord.FPinnedBusySeconds = Busy - FBusyAtStart;
      FRecord.FLauncherCpuSeconds = FProcessors->OwnCpuSeconds() - FOwnCpuAtStart;
      FRecord.FBusySpanSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - FBusyFrom).count();
    }
    FProcessors->Unpin();
  }
  FRecord.FLoadAtEnd = FLoadAverage ? FLoadAverage() : 0.0;
  FRecord.FWallSeconds = Elapsed();
  if (FProgress != nullptr) FProgress->RunEnds(FRecord);
}

TStartRecord& TRunEngine::RunStart(int Test, int Mode, int Repetition, bool Against) {
  if (FStop != nullptr && FStop->Requested()) throw TStopped();
  const TRunTest& Plan = FRecord.FTests[static_cast<std::size_t>(Test)];
  TStartRecord& Start = (Against ? FRecord.FAgainstStarts : FRecord.FStarts).emplace_back();
  Start.FTest = Test;
  Start.FMode = Mode;
  Start.FRepetition = Repetition;
  Start.FCommand = BuildChildCommand(Against ? FRecord.FAgainstDir : FProgramDir, Plan.FProgram,
                                     ModeAt(Mode).FSwitch, Plan.SizeText());
  if (FProgress != nullptr) FProgress->StartBegins(FRecord, Start, FStartIndex, FStartCount, Elapsed(), SecondsLeft());
  ++FStartIndex;
  if (FRecord.FPinnedCpu >= 0) Start.FProbeSeconds = FProcessors->Probe(StartProbeRepetitions);
  MeasureReferences();

  TStringList Output;
  TStringList Errors;
  Start.FOutcome = FRunChild(Start.FCommand, Output, Errors);
  // What the start keeps of the child's text is taken from what the whole run keeps,
  // the table's lines first; a start past it keeps less and says so.
  bool Cut = false;
  // The result comes from the output itself, not from what the record keeps of it.
  const std::vector<std::string>& OutputLines = Output.Lines();
  // The leading protocol lines read as such and small enough to cost the run nothing;
  // larger ones are charged, and what does not fit is not kept.
  std::size_t Understood = 0;
  std::size_t Free = ProtocolBytes;
  const auto Exempt = [&Free](const std::string& Line) { return TakeBytes(Free, TStringList::HeldBytes(Line)); };
  // Why the start's figures cannot be taken as measured.
  std::vector<std::string> Refusals;
  if (!OutputLines.empty()) {
    const std::string& First = OutputLines[0];
    Start.FHaveResult = First.size() <= LongestResultLine &&
                        SplitResultLine(First, Start.FSecondsText, Start.FBpsText, Start.FFillrateText);
    if (Start.FHaveResult && Exempt(First)) {
      Understood = 1;
    } else if (Start.FHaveResult && !Take(FKeptBytesLeft, First)) {
      Start.FHaveResult = false;
      Start.FSecondsText.clear();
      Start.FBpsText.clear();
      Start.FFillrateText.clear();
    }
    if (!Start.FHaveResult) {
      // The child's text is charged; the words around it are the launcher's.
      std::size_t Quoted = First.size();
      if (!Take(FKeptBytesLeft, First)) {
        Quoted = FKeptBytesLeft > sizeof(std::string) ? FKeptBytesLeft - sizeof(std::string) : 0;
        FKeptBytesLeft -= std::min(FKeptBytesLeft, TStringList::HeldBytes(std::string_view(First).substr(0, Quoted)));
        Cut = true;
      }
      Start.FErrorLines.push_back("Error param: \"" + First.substr(0, Quoted) + "\"");
    }
    if (OutputLines.size() > 1) {
      Start.FChecksum = ParseChecksumLine(OutputLines[1]);
      if (Understood == 1 && Start.FChecksum && Exempt(OutputLines[1])) Understood = 2;
    }
    // The samples lines, wall clock then processor time: each is read and kept like the
    // lines before it. A line that means to be one but does not read as one, stands
    // elsewhere or comes twice is told, and the start's figures are not taken.
    const auto ReadSamples = [&](TClock Clock, std::vector<double>& Into) {
      const std::size_t Index = SamplesLineIndex(Clock);
      const std::string_view Prefix = Clock == TClock::Wall ? SamplesLinePrefix : CpuSamplesLinePrefix;
      if (OutputLines.size() <= Index || SamplesLineClock(OutputLines[Index]) != Clock) return;
      const std::string& Line = OutputLines[Index];
      if (auto Samples = ParseSamplesLine(Line, Prefix)) {
        if (Understood == Index && Exempt(Line)) Understood = Index + 1;
        if (Understood == Index + 1 || TakeBytes(FKeptBytesLeft, Samples->size() * sizeof(double)))
          Into = std::move(*Samples);
        else
          Cut = true;
      } else if (Start.FHaveResult) {
        std::string Text = "malformed " + std::string(Prefix) + "line \"";
        if (Take(FKeptBytesLeft, Line)) {
          Text += Line;
        } else {
          Cut = true;
        }
        Refusals.push_back(Text + "\"");
      }
    };
    ReadSamples(TClock::Wall, Start.FSamples);
    ReadSamples(TClock::Processor, Start.FCpuSamples);
    if (Start.FHaveResult) {
      bool Seen[2] = {false, false};
      for (std::size_t I = 1; I < OutputLines.size(); ++I) {
        const std::optional<TClock> Clock = SamplesLineClock(OutputLines[I]);
        if (!Clock) continue;
        const std::string Name = Clock == TClock::Wall ? "samples" : "cpu-samples";
        bool& Before = Seen[Clock == TClock::Wall ? 0 : 1];
        if (Before)
          Refusals.push_back("a second " + Name + " line (line " + std::to_string(I + 1) + ")");
        else if (I != SamplesLineIndex(*Clock))
          Refusals.push_back("its " + Name + " line is line " + std::to_string(I + 1) + ", not line " +
                             std::to_string(SamplesLineIndex(*Clock) + 1));
        Before = true;
      }
    }
    // The kernel's code, from children that print it; an older child's output ends before.
    if (OutputLines.size() > 4)
      if (std::optional<TKernelCode> Code = ParseCodeLine(OutputLines[4])) {
        if (Understood == 4 && Exempt(OutputLines[4])) Understood = 5;
        if (Understood == 5 || Take(FKeptBytesLeft, OutputLines[4])) Start.FCode = std::move(Code);
      }
  }
  // Every error line goes to the table of a single run; a repeated run keeps only the
  // first of each start's, so a flooding child cannot grow the launcher K times over.
  const std::vector<std::string>& ErrorLines = Errors.Lines();
  const std::size_t AllErrorLines = ErrorLines.size() + Start.FOutcome.FErrorLinesLeftOut;
  const std::size_t RuleKeeps =
      Repeated() ? std::min(ErrorLines.size(), RepeatedErrorLines) : ErrorLines.size();
  std::size_t Kept = 0;
  while (Kept < RuleKeeps && Take(FKeptBytesLeft, ErrorLines[Kept])) ++Kept;
  // Short of the rule, or short of the lines the runner could not list: memory.
  if (Kept < RuleKeeps || (!Repeated() && Start.FOutcome.FErrorLinesLeftOut > 0)) Cut = true;
  Start.FErrorLines.reserve(Start.FErrorLines.size() + Kept + 3);
  Start.FErrorLines.insert(Start.FErrorLines.end(), ErrorLines.begin(),
                           ErrorLines.begin() + static_cast<std::ptrdiff_t>(Kept));
  if (Kept < AllErrorLines && !Cut)
    Start.FErrorLines.push_back("(" + std::to_string(AllErrorLines - Kept) + " more error lines of " +
                                Start.FCommand.CommandLine() + " left out)");
  Start.FOutput = KeptLines(OutputLines, Understood, Start.FOutcome.FOutputLinesLeftOut, FKeptBytesLeft);
  Start.FErrorOutput = KeptLines(ErrorLines, 0, Start.FOutcome.FErrorLinesLeftOut, FKeptBytesLeft);
  // How the child ended comes after what it said itself.
  for (const std::string& Line : ChildFateLines(Start.FCommand, Start.FOutcome, FOptions.FLimits))
    Start.FErrorLines.push_back(Line);
  if (Cut) Start.FErrorLines.push_back(OutputCutLine(Start.FCommand, AllErrorLines - Kept, KeptChildOutputBytes));
  // The row is complete before the seconds are read: an unreadable text ends the run
  // with the row in place, before this start's error lines join the run's.
  if (Start.FHaveResult) {
    try {
      Start.FSeconds = ParseNumber(Start.FSecondsText);
    } catch (const TConvertError&) {
      Start.FSecondsUnreadable = true;
      throw;
    }
    if (Refusals.empty()) Refusals = ImplausibleFigures(Start);
    // A figure no run could have measured is no figure: the start keeps its texts and
    // says why, and no comparison, summary or file counts it.
    if (!Refusals.empty()) {
      std::string Line = ChildCaption(Start.FCommand) + ": ";
      for (std::size_t I = 0; I < Refusals.size(); ++I) Line += (I == 0 ? "" : "; ") + Refusals[I];
      Start.FErrorLines.insert(Start.FErrorLines.begin(), Line + "; its figures are left out");
      Start.FSeconds.reset();
      Start.FSamples.clear();
      Start.FCpuSamples.clear();
    }
  }
  return Start;
}

void TRunEngine::MeasureReferences() {
  if (!FReferenceWork) return;
  for (const TReferenceKind Kind : ReferenceKinds) {
    const TReferenceMeasure Measured = FReferenceWork->Measure(Kind);
    if (Measured.FWall > 0.0) FRecord.FReferences.Of(Kind, TClock::Wall).push_back(Measured.FWall);
    if (Measured.FProcessor > 0.0) FRecord.FReferences.Of(Kind, TClock::Processor).push_back(Measured.FProcessor);
  }
}

const TRunRecord& TRunEngine::Execute() {
  BeginRecord();
  try {
    if (FJudge != nullptr) {
      RunRounds();
    } else if (FOptions.FRepeat <= 1) {
      for (std::size_t Test = 0; Test < FRecord.FTests.size(); ++Test) {
        const TRunTest& Plan = FRecord.FTests[Test];
        if (FProgress != nullptr) FProgress->TestBegins(FRecord, static_cast<int>(Test));
        RunTestSet(Plan.FProgram, Plan.SizeText(), Plan.FSkipFill);
      }
    } else {
      RunRepeated();
    }
    // A stopped run ends now: asking the programs could take their time limit.
    if (FGatherFacts && FRecord.FEndedBy != TRoundsEnd::Stopped) FRecord.FMachine = FGatherFacts(FProgramDir);
  } catch (const std::exception& Error) {
    FRecord.FEndError = ErrorDisplayText(Error.what());
    EndRecord();
    throw;
  }
  EndRecord();
  return FRecord;
}

void TRunEngine::RunTestSet(const std::string& ProgramName, const std::string& SizeText, bool SkipFill) {
  int Test = -1;
  for (std::size_t I = 0; I < FRecord.FTests.size(); ++I)
    if (FRecord.FTests[I].FProgram == ProgramName && FRecord.FTests[I].SizeText() == SizeText)
      Test = static_cast<int>(I);
  if (Test < 0) throw TRunError({.FCode = TRunErrorCode::NoSuchTest, .FProgram = ProgramName, .FSize = SizeText});
  for (const int Mode : FRecord.FTests[static_cast<std::size_t>(Test)].FModes) {
    if (SkipFill && ModeAt(Mode).IsFill()) continue;
    if (const std::string Needs = MissingSetOf(Mode); !Needs.empty()) {
      FRecord.FUnsupported.push_back({Test, Mode, Needs});
      continue;
    }
    RunStart(Test, Mode, 0);
  }
}

double TRunEngine::SecondsLeft() {
  double Left = 0.0;
  if (FRoundStartSeconds.empty()) {
    std::vector<int> NotRun;
    for (std::size_t Other = 0; Other < DrawingModes.size(); ++Other)
      if (!MissingSetOf(static_cast<int>(Other)).empty()) NotRun.push_back(static_cast<int>(Other));
    Left = EstimateSecondsLeft(FRecord, NotRun);
  } else {
    const auto Done = static_cast<std::size_t>(std::max(0, FStartIndex - FRoundFirstStart));
    for (std::size_t I = std::min(Done, FRoundStartSeconds.size()); I < FRoundStartSeconds.size(); ++I)
      Left += FRoundStartSeconds[I];
  }
  // A round once begun is finished; after it come the rounds the judge expects, as far
  // as the time limit lets them run.
  if (!FRoundStartSeconds.empty() && Left >= 0.0) {
    double Total = Left + FLaterRoundsSeconds;
    if (FOptions.FMaxSeconds > 0.0) Total = std::min(Total, FOptions.FMaxSeconds - Elapsed());
    Left = std::max(Left, Total);
  }
  return Left;
}

void TRunEngine::RunPairRepetition(const TCellPair& Pair, int Repetition) {
  // Cells of one size and mode run side by side: Default and FastMM alternate
  // A B B A A B …, so each Default run has a FastMM neighbour measured under the same
  // conditions, and a slow drift of the machine falls on both alike. With another
  // build each of this build's starts has the other build's start of the same
  // allocator as its neighbour, the two in turn first: D d f F, then F f d D.
  const bool DefaultFirst = Repetition % 2 == 0;
  const int First = DefaultFirst ? Pair.FBaseTest : Pair.FOtherTest;
  const int Second = DefaultFirst ? Pair.FOtherTest : Pair.FBaseTest;
  std::vector<std::pair<int, bool>> Order = {{First, false}, {Second, false}};
  if (!FRecord.FAgainstDir.empty()) Order = {{First, false}, {First, true}, {Second, true}, {Second, false}};
  for (const auto& [Test, OtherBuild] : Order)
    if (Test >= 0) RunStart(Test, Pair.FMode, Repetition, OtherBuild);
}

void TRunEngine::RunRepeated() {
  for (const TCellPair& Pair : PairCells(FRecord)) {
    if (const std::string Needs = MissingSetOf(Pair.FMode); !Needs.empty()) {
      for (const int Test : {Pair.FBaseTest, Pair.FOtherTest})
        if (Test >= 0) FRecord.FUnsupported.push_back({Test, Pair.FMode, Needs});
      continue;
    }
    for (int Repetition = 0; Repetition < FOptions.FRepeat; ++Repetition) RunPairRepetition(Pair, Repetition);
  }
}

int TRunEngine::SettledCells() const {
  int Settled = 0;
  for (const TCellRounds& Rounds : FRecord.FCellRounds) Settled += FJudge->SettledIn(Rounds.FCell, Rounds.FSettled);
  return Settled;
}

int TRunEngine::ComparedCells() const {
  int Cells = 0;
  for (const TCellRounds& Rounds : FRecord.FCellRounds) Cells += FJudge->CellsIn(Rounds.FCell);
  return Cells;
}

void TRunEngine::EndRoundsStopped(int Round, bool RoundBegun) {
  FRoundStartSeconds.clear();
  if (RoundBegun) FRecord.FRounds = Round;
  FRecord.FEndedBy = TRoundsEnd::Stopped;
  if (FProgress != nullptr) {
    FProgress->RoundEnds(FRecord, FRecord.FRounds, SettledCells(), ComparedCells(), Elapsed(), 0.0);
  }
}

void TRunEngine::RunRounds() {
  // A cell pair in the rounds, with what its starts took so far by the run's clock
  // (the probes and reference workloads around them included): the estimate of the
  // next round is made of these.
  struct TRoundCell {
    std::size_t FIndex = 0;
    int FStartsPerRepetition = 0;
    double FSeconds = 0.0;
    int FStarts = 0;
    // A start of it gave seconds no ratio can be made of.
    bool FUnusable = false;
    // The pairs it runs this round.
    int FCount = 0;
    double PerStart() const { return FStarts > 0 ? FSeconds / FStarts : 0.0; }
    double PerRepetition() const { return PerStart() * FStartsPerRepetition; }
  };
  FRecord.FMaxSeconds = FOptions.FMaxSeconds;
  FRecord.FRoundRepetitions = std::max(FOptions.FRoundRepetitions, 1);
  FRecord.FMaxRepetitions = FOptions.FMaxRepetitions;
  std::vector<TRoundCell> Running;
  for (const TCellPair& Pair : PairCells(FRecord)) {
    if (const std::string Needs = MissingSetOf(Pair.FMode); !Needs.empty()) {
      for (const int Test : {Pair.FBaseTest, Pair.FOtherTest})
        if (Test >= 0) FRecord.FUnsupported.push_back({Test, Pair.FMode, Needs});
      continue;
    }
    TRoundCell& Cell = Running.emplace_back();
    Cell.FIndex = FRecord.FCellRounds.size();
    Cell.FStartsPerRepetition =
        ((Pair.FBaseTest >= 0) + (Pair.FOtherTest >= 0)) * (FRecord.FAgainstDir.empty() ? 1 : 2);
    FRecord.FCellRounds.push_back({Pair});
  }
  const int Cells = static_cast<int>(Running.size());
  for (TRoundCell& Cell : Running) Cell.FCount = FRecord.FRepeat;
  double LongestStart = 0.0;
  FLaterRoundsSeconds = 0.0;
  for (int Round = 1; !Running.empty(); ++Round) {
    FRoundFirstStart = FStartIndex;
    FStartCount = FStartIndex;
    FRoundStartSeconds.clear();
    for (const TRoundCell& Cell : Running) {
      FStartCount += Cell.FStartsPerRepetition * Cell.FCount;
      // The first round's time left is estimated as a repeated run's is.
      if (Round > 1)
        FRoundStartSeconds.insert(FRoundStartSeconds.end(),
                                  static_cast<std::size_t>(Cell.FStartsPerRepetition * Cell.FCount), Cell.PerStart());
    }
    const double RoundBegan = Elapsed();
    int CellsDone = 0;
    for (TRoundCell& Cell : Running) {
      TCellRounds& Rounds = FRecord.FCellRounds[Cell.FIndex];
      const double Began = FClock();
      const int StartsBefore = FStartIndex;
      const std::size_t OwnBefore = FRecord.FStarts.size();
      const std::size_t OthersBefore = FRecord.FAgainstStarts.size();
      const int Next = Rounds.FRepetitions;
      const int Count = Cell.FCount;
      for (int Repetition = Next; Repetition < Next + Count; ++Repetition) {
        const double PairBegan = FClock();
        try {
          RunPairRepetition(Rounds.FCell, Repetition);
        } catch (const TStopped&) {
          // The cell's pairs of this round are dropped whole: its looks stay those of
          // the rounds it finished, as at a time limit.
          FRecord.FStarts.resize(OwnBefore);
          FRecord.FAgainstStarts.resize(OthersBefore);
          EndRoundsStopped(Round, CellsDone > 0);
          return;
        }
        LongestStart = std::max(LongestStart, (FClock() - PairBegan) / std::max(Cell.FStartsPerRepetition, 1));
        // The first round is never cut short, so it must fit the time limit as a whole:
        // once its first starts show it cannot, nothing more is started.
        if (Round > 1 || !(FOptions.FMaxSeconds > 0.0)) continue;
        const int PairsDone = Repetition - Next + 1;
        const double ThisPair = (FClock() - Began) / PairsDone;
        const double OthersPair = (Elapsed() - RoundBegan) / (CellsDone * Count + PairsDone);
        const double Needs = (Elapsed() - RoundBegan) + ThisPair * (Count - PairsDone) +
                             OthersPair * Count * (Cells - CellsDone - 1);
        if (RoundBegan + Needs > FOptions.FMaxSeconds + LongestStart)
          throw TRunError({.FCode = TRunErrorCode::FirstRoundTooLong,
                           .FPairs = Count,
                           .FCells = Cells,
                           .FSecondsNeeded = static_cast<long>(std::ceil(RoundBegan + Needs)),
                           .FLimitSeconds = FOptions.FMaxSeconds});
      }
      Cell.FSeconds += FClock() - Began;
      Cell.FStarts += FStartIndex - StartsBefore;
      Rounds.FRounds = Round;
      Rounds.FRepetitions = Next + Count;
      ++CellsDone;
      // A time of zero or not a number makes no ratio: more pairs cannot settle the cell.
      const auto Check = [&Cell](std::vector<TStartRecord>& Starts, std::size_t From) {
        for (std::size_t I = From; I < Starts.size(); ++I) {
          TStartRecord& Start = Starts[I];
          // Its figures were left out where they came in (RunStart said why).
          if (!Start.FHaveResult || Start.FSeconds) continue;
          // Its first line says why its figures were left out; the cell's fate follows.
          if (!Start.FErrorLines.empty()) Start.FErrorLines.front() += "; its cell stops running";
          Cell.FUnusable = true;
        }
      };
      Check(FRecord.FStarts, OwnBefore);
      Check(FRecord.FAgainstStarts, OthersBefore);
    }
    FRoundStartSeconds.clear();
    FRecord.FRounds = Round;

    const std::vector<TCellPair> Undecided = FJudge->Undecided(FRecord, Round);
    std::erase_if(Running, [&](const TRoundCell& Cell) {
      TCellRounds& Rounds = FRecord.FCellRounds[Cell.FIndex];
      Rounds.FSettled = std::find(Undecided.begin(), Undecided.end(), Rounds.FCell) == Undecided.end();
      if (Cell.FUnusable) Rounds.FSettled = false;
      if (Rounds.FSettled) Rounds.FRunCorrelation = FJudge->SettledWith();
      return Rounds.FSettled || Cell.FUnusable;
    });
    // The next round: each open cell's pairs by its cost and need; a cell at the bound
    // runs none.
    std::vector<TOpenCell> Open;
    for (const TRoundCell& Cell : Running) {
      const TCellRounds& Rounds = FRecord.FCellRounds[Cell.FIndex];
      Open.push_back({Cell.PerRepetition(), Rounds.FRepetitions, FJudge->PairsToSettle(Rounds.FCell)});
    }
    const std::vector<int> Counts = PairsThisRound(Open, FOptions.FRoundRepetitions, FOptions.FMaxRepetitions);
    for (std::size_t I = 0; I < Running.size(); ++I) Running[I].FCount = Counts[I];
    const bool AtBound = !Running.empty() && std::all_of(Running.begin(), Running.end(),
                                                          [](const TRoundCell& Cell) { return Cell.FCount <= 0; });
    // A cell at the bound leaves the rounds undecided while others go on.
    if (!AtBound) {
      for (std::size_t I = Running.size(); I-- > 0;)
        if (Running[I].FCount <= 0) {
          Running.erase(Running.begin() + static_cast<std::ptrdiff_t>(I));
          Open.erase(Open.begin() + static_cast<std::ptrdiff_t>(I));
        }
    }
    double Estimate = 0.0;
    // Until every cell has the pairs the judge expects it to need.
    double UntilSettled = 0.0;
    for (std::size_t I = 0; I < Running.size(); ++I) {
      const TRoundCell& Cell = Running[I];
      Estimate += Cell.PerRepetition() * Cell.FCount;
      if (Open[I].FNeeded < 0 || Cell.FCount <= 0) UntilSettled = std::numeric_limits<double>::infinity();
      else UntilSettled += Cell.PerRepetition() * std::max(Open[I].FNeeded, Cell.FCount);
    }
    double Left = UntilSettled;
    if (FOptions.FMaxSeconds > 0.0) Left = std::min(Left, FOptions.FMaxSeconds - Elapsed());
    Left = std::isfinite(Left) ? std::max(Left, Estimate) : -1.0;
    FLaterRoundsSeconds = Left >= 0.0 ? Left - Estimate : 0.0;
    if (Running.empty()) FRecord.FEndedBy = TRoundsEnd::Settled;
    else if (AtBound) FRecord.FEndedBy = TRoundsEnd::Bound;
    // A round may overrun the limit by one start, no more: the limit is the time the
    // user gave the whole comparison, and a round is never cut short.
    else if (FOptions.FMaxSeconds > 0.0 && Elapsed() + Estimate > FOptions.FMaxSeconds + LongestStart)
      FRecord.FEndedBy = TRoundsEnd::TimeUp;
    if (FProgress != nullptr) {
      FProgress->RoundEnds(FRecord, Round, SettledCells(), ComparedCells(), Elapsed(),
                           FRecord.FEndedBy == TRoundsEnd::None ? Left : 0.0);
    }
    if (FRecord.FEndedBy != TRoundsEnd::None) return;
  }
  // No cell the processor can run, or none whose figures could be used.
  if (FRecord.FEndedBy == TRoundsEnd::None) FRecord.FEndedBy = TRoundsEnd::Settled;
}
