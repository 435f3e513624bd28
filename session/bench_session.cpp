// The session's steps: what was the console runner's run, judgement and delivery, now
// shared with the window.
#include "bench_session.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <sys/stat.h>

#include "bench_protocol.h"
#include "cell_filter.h"
#include "drawing_modes.h"
#include "interrupt_watch.h"
#include "output_file.h"
#include "processor_name.h"
#include "round_judge.h"
#include "run_plan.h"
#include "saved_baselines.h"
#include "text_escape.h"
#include "warning_text.h"

namespace {

// A longer directory name is no directory.
constexpr std::size_t LongestPath = 4096;

// Why another build's directory cannot serve, or empty when it can; sets the options'
// directory.
std::string CheckAgainst(const std::string& Dir, TRunOptions& Options) {
  if (Options.FRepeat < 2) return "needs --repeat 2 or more";
  if (Dir.empty()) return "no directory given";
  if (Dir.size() > LongestPath) return "the name is too long";
  struct stat Status {};
  if (::stat(Dir.c_str(), &Status) != 0) return std::strerror(errno);
  if (!S_ISDIR(Status.st_mode)) return "not a directory";
  // The children are started by absolute path, whatever directory we run in.
  char* Resolved = ::realpath(Dir.c_str(), nullptr);
  if (Resolved == nullptr) return std::strerror(errno);
  Options.FAgainstDir = std::string(Resolved) + "/";
  std::free(Resolved);
  return CheckOtherBuild(Options.FAgainstDir);
}

bool Undecided(const TComparison& Comparison) {
  for (const TComparisonCell& Cell : Comparison.FCells)
    if (Cell.FEstimate.FVerdict == TVerdict::NoClearDifference) return true;
  return false;
}

}  // namespace

// What the steps hand on to each other and hold until the session ends: the engine
// and its judge, the checked result files, the saved baseline's sealed copy and the
// save in progress.
struct TBenchSession::TState {
  TRunEngine FEngine;
  std::unique_ptr<TSequentialJudge> FJudge;
  std::optional<TResultFile> FFrom;
  std::map<std::string, std::unique_ptr<TCheckedOutput>> FChecked;
  TOpenedBaseline FOpened;
  std::optional<TBaselineCopy> FCopy;
  std::optional<TBaselineSave> FSave;
};

// The front end's progress, and after each round the record judged so far.
class TSessionProgress final : public TRunProgress {
public:
  TSessionProgress(TSessionFrontEnd& FrontEnd, const std::optional<TSavedRun>& Saved, double MinEffect, TClock Clock)
      : FFrontEnd(FrontEnd), FNext(FrontEnd.Progress()), FSaved(Saved), FMinEffect(MinEffect),
        FClock(Clock) {}

  void RunBegins(const TRunRecord& Record) override {
    if (FNext != nullptr) FNext->RunBegins(Record);
  }
  void TestBegins(const TRunRecord& Record, int Test) override {
    if (FNext != nullptr) FNext->TestBegins(Record, Test);
  }
  void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index, int Count, double ElapsedSeconds,
                   double LeftSeconds) override {
    if (FNext != nullptr) FNext->StartBegins(Record, Start, Index, Count, ElapsedSeconds, LeftSeconds);
  }
  void RoundEnds(const TRunRecord& Record, int Round, int Settled, int Cells, double Elapsed,
                 double LeftEstimate) override {
    if (FNext != nullptr) FNext->RoundEnds(Record, Round, Settled, Cells, Elapsed, LeftEstimate);
    if (!FFrontEnd.JudgesRounds()) return;
    const TRunSummary Summary = Summarize(Record, FSaved ? &*FSaved : nullptr, FMinEffect, FClock);
    FFrontEnd.RoundJudged(Record, Summary, Round, Settled, Cells, Elapsed, LeftEstimate);
  }
  void RunEnds(const TRunRecord& Record) override {
    if (FNext != nullptr) FNext->RunEnds(Record);
  }

private:
  TSessionFrontEnd& FFrontEnd;
  TRunProgress* FNext;
  const std::optional<TSavedRun>& FSaved;
  double FMinEffect;
  TClock FClock;
};

TBenchSession::TBenchSession(TSessionRequest Request, TSessionFrontEnd& FrontEnd)
    : FRequest(std::move(Request)), FFrontEnd(FrontEnd), FState(std::make_unique<TState>()),
      FMinEffect(FRequest.FMinEffect), FClock(FRequest.FClock) {}

TBenchSession::~TBenchSession() = default;

const TRunRecord& TBenchSession::Record() const {
  return FState->FFrom ? FState->FFrom->FRecord : FState->FEngine.FRecord;
}

void TBenchSession::Stop() { FStop.Request(); }

void TBenchSession::Tell(TSessionMessageKind Kind, TSessionSubject Subject, const std::string& Name,
                         const std::string& Text) {
  TSessionMessage Message;
  Message.FKind = Kind;
  Message.FSubject = Subject;
  Message.FName = Name;
  Message.FText = Text;
  FFrontEnd.Say(Message);
}

void TBenchSession::Refuse(TSessionSubject Subject, const std::string& Name, const std::string& Text) {
  Tell(TSessionMessageKind::Error, Subject, Name, Text);
  FEnd = TSessionEnd::Refused;
}

TSessionEnd TBenchSession::Execute() {
  try {
    if (!Prepare() || !Run()) return FEnd;
    Judge();
    Deliver();
  } catch (const TInterrupted& Interrupt) {
    FEnd = TSessionEnd::Interrupted;
    FSignal = Interrupt.FSignal;
  }
  return FEnd;
}

bool TBenchSession::Prepare() {
  FEnd = TSessionEnd::Clean;
  return FRequest.FTask == TSessionTask::From ? PrepareFrom() : PrepareRun();
}

namespace {

// The files a session reads, which no result may overwrite.
std::vector<TReadFile> FilesRead(const TSessionRequest& Request) {
  std::vector<TReadFile> Read;
  if (!Request.FCompareFile.empty())
    Read.push_back({Request.FCompareFile, "it is the baseline this run is compared with"});
  if (!Request.FFrom.empty()) Read.push_back({Request.FFrom, "it is the saved run these results are drawn from"});
  return Read;
}

}  // namespace

// The result files and the file compared with: what needs no child is checked first.
bool TBenchSession::PrepareFrom() {
  if (!FRequest.FCompareFile.empty()) {
    try {
      FSaved = ReadBaseline(FRequest.FCompareFile);
    } catch (const TBaselineError& Error) {
      Refuse(TSessionSubject::None, "", Error.what());
      return false;
    }
  }
  std::vector<std::string> Paths;
  for (const TSessionOutput& Output : FRequest.FOutputs)
    if (!Output.FPath.empty()) Paths.push_back(Output.FPath);
  std::string Baselines;
  try {
    Baselines = BaselinesDirectory();
  } catch (const TSavedBaselineError&) {
    // No data directory: no saved baseline either.
  }
  std::vector<std::string> Problems = OutputTargetProblems(Paths, FilesRead(FRequest), Baselines);
  for (const std::string& Path : Paths) {
    if (!Problems.empty()) break;
    try {
      FState->FChecked[Path] = std::make_unique<TCheckedOutput>(Path);
    } catch (const TOutputFileError& Error) {
      Problems.push_back(Error.what());
    }
  }
  for (const std::string& Problem : Problems) Refuse(TSessionSubject::None, "", Problem);
  if (!Problems.empty()) return false;
  if (FRequest.FTask != TSessionTask::From) return true;
  try {
    FState->FFrom = ReadResultFile(FRequest.FFrom, "run file '" + FRequest.FFrom + "'");
  } catch (const TResultFileError& Error) {
    Refuse(TSessionSubject::None, "", Error.what());
    return false;
  }
  // The comparisons the run itself made, unless others are asked for, judged as they
  // were unless a threshold or clock is given.
  if (!FSaved) FSaved = std::move(FState->FFrom->FBaseline);
  if (!FRequest.FMinEffectGiven) FMinEffect = FState->FFrom->FMinEffect;
  FClock = FRequest.FClockGiven ? FRequest.FClock : FState->FFrom->FClock;
  return true;
}

bool TBenchSession::PrepareRun() {
  const bool SavedPrograms = !FRequest.FCompareBaseline.empty();
  // The saved baseline's own run is read from its sealed copy below.
  if (SavedPrograms) FRequest.FCompareFile.clear();
  if (!PrepareFrom()) return false;
  TRunOptions& Options = FState->FEngine.FOptions;
  Options = FRequest.FRun;
  if (FRequest.FAgainstGiven) {
    if (const std::string Problem = CheckAgainst(FRequest.FAgainst, Options); !Problem.empty()) {
      Refuse(TSessionSubject::Against, FRequest.FAgainst, Problem);
      return false;
    }
  }
  if (SavedPrograms) {
    // Checked, then copied where nothing else can change it: its programs run from
    // the copy and its run is read from it.
    std::string Problem;
    try {
      FState->FOpened = OpenSavedBaseline(BaselinesDirectory(), FRequest.FCompareBaseline);
      FState->FCopy.emplace(FState->FOpened);
      FRequest.FCompareFile = FState->FOpened.FRunFile;
      Problem = CheckAgainst(FState->FOpened.FDir, Options);
      if (Problem.empty()) FSaved = ReadBaselineText(FState->FCopy->RunText(), FState->FOpened.FRunFile);
    } catch (const TSavedBaselineError& Failure) {
      Problem = Failure.what();
    } catch (const TBaselineError& Failure) {
      Refuse(TSessionSubject::None, "", Failure.what());
      return false;
    }
    if (!Problem.empty()) {
      Refuse(TSessionSubject::CompareBaseline, FRequest.FCompareBaseline, Problem);
      return false;
    }
    // The same file can answer otherwise when the libraries it loads have changed: it
    // is compared all the same, and the user is told. Its own path, which its copy has
    // from the baseline's folder, is no change.
    for (const auto& [Program, Answer] : GatherMachineFacts(FState->FOpened.FDir, "").FAllocators)
      for (const TBaselineManifest::TFile& File : FState->FOpened.FManifest.FFiles)
        if (const std::string Now = SavedVersionAnswer(Answer, FState->FOpened.FDir + Program);
            File.FName == Program && File.FVersion != Now)
          Tell(TSessionMessageKind::Notice, TSessionSubject::CompareBaseline, FRequest.FCompareBaseline,
               Program + " now answers --version with '" + Now + "', saved with '" + File.FVersion +
                   "' (the libraries it loads have changed)");
  }
  if (FSaved) {
    // A cell the saved run lacks has nothing to be compared with.
    for (const TSavedCell& Cell : FSaved->FCells)
      Options.FOnlyCells.push_back({Cell.FAllocator, Cell.FMode, Cell.FWidth, Cell.FHeight, Cell.FCount});
    std::vector<TRunTest> Plan = MakeTestPlan(Options.FFullPlan);
    if (!Options.FFilter.empty()) FilterPlan(ParseCellFilter(Options.FFilter), Plan);
    const std::vector<TPlanCell> LeftOut = KeepCells(Options.FOnlyCells, Plan);
    const TSessionSubject Subject = SavedPrograms ? TSessionSubject::CompareBaseline : TSessionSubject::CompareFile;
    const std::string& Name = SavedPrograms ? FRequest.FCompareBaseline : FRequest.FCompareFile;
    if (Plan.empty()) {
      Refuse(Subject, Name, "it holds none of the cells this run would run");
      return false;
    }
    if (!LeftOut.empty()) {
      std::string Names;
      for (const TPlanCell& Cell : LeftOut) {
        const TDrawingMode* Mode = FindModeBySwitch(Cell.FMode);
        Names += (Names.empty() ? "" : ", ") + Cell.FAllocator + " " + (Mode != nullptr ? Mode->FLabel : Cell.FMode) +
                 " " + std::to_string(Cell.FWidth) + "x" + std::to_string(Cell.FHeight);
      }
      std::size_t Kept = 0;
      for (const TRunTest& Test : Plan) Kept += Test.FModes.size();
      Tell(TSessionMessageKind::Notice, Subject, Name,
           "only the " + std::to_string(Kept) + (Kept == 1 ? " cell" : " cells") + " it holds run; left out: " + Names);
    }
  }
  TRunEngine& Engine = FState->FEngine;
  Engine.FProgramDir = FRequest.FProgramDir.empty() ? ProgramDirectory() : FRequest.FProgramDir;
  // The children are copied for the baseline before the first of them starts, and the
  // copies are what runs, so that what is saved is what ran.
  if (!FRequest.FSaveBaseline.empty()) {
    try {
      FState->FSave.emplace(BaselinesDirectory(), FRequest.FSaveBaseline, Engine.FProgramDir);
    } catch (const TSavedBaselineError& Error) {
      Refuse(TSessionSubject::SaveBaseline, FRequest.FSaveBaseline, Error.what());
      return false;
    }
  }
  // A comparison's verdict needs every pair: children that cannot run are named before
  // the first start, not after rounds of starts that fail. A single run keeps its table
  // and the error lines of what could not start.
  if (Options.FRepeat >= 2 || FRequest.FAdaptive) {
    if (const std::string Problem = CheckOtherBuild(Engine.FProgramDir); !Problem.empty()) {
      Tell(TSessionMessageKind::Error, TSessionSubject::None, "", "cannot compare: " + Problem);
      FEnd = TSessionEnd::Errors;
      SayNotSaved(FEnd);
      return false;
    }
  }
  return true;
}

bool TBenchSession::Run() {
  if (FRequest.FTask == TSessionTask::From) return true;
  TRunEngine& Engine = FState->FEngine;
  Engine.FCpuName = GetProcessorName();
  TSessionProgress Progress(FFrontEnd, FSaved, FMinEffect, FClock);
  Engine.FProgress = &Progress;
  Engine.FStop = &FStop;
  if (FRequest.FAdaptive) {
    FState->FJudge = std::make_unique<TSequentialJudge>(FMinEffect, FClock);
    Engine.FJudge = FState->FJudge.get();
  }
  const auto Ended = [this](TSessionEnd End) {
    FEnd = End;
    SayNotSaved(End);
    return false;
  };
  try {
    Engine.Execute();
  } catch (const TInterrupted& Interrupt) {
    FSignal = Interrupt.FSignal;
    return Ended(TSessionEnd::Interrupted);
  } catch (const TStopped&) {
    return Ended(TSessionEnd::Stopped);
  } catch (const TConvertError& Error) {
    Tell(TSessionMessageKind::Plain, TSessionSubject::None, "", ErrorDisplayText(Error.what()));
    return Ended(TSessionEnd::Unreadable);
  } catch (const TRunError& Error) {
    TSessionMessage Message;
    Message.FRunError = Error.FFacts;
    FFrontEnd.Say(Message);
    return Ended(TSessionEnd::Errors);
  } catch (const std::exception& Error) {
    Tell(TSessionMessageKind::Error, TSessionSubject::None, "", ErrorDisplayText(Error.what()));
    return Ended(TSessionEnd::Errors);
  }
  Engine.FProgress = nullptr;
  // A single run compares nothing: the user is told how to get a verdict, when the
  // cells run hold both allocators.
  if (Engine.FRecord.FRepeat <= 1 && !FRequest.FAdaptive && FRequest.FCompareFile.empty() &&
      (FRequest.FRun.FFilter.empty() || KeepsBothAllocators(FRequest.FRun.FFilter, FRequest.FRun.FFullPlan)))
    Tell(TSessionMessageKind::VerdictHint, TSessionSubject::None, "", "");
  return true;
}

void TBenchSession::Judge() {
  FSummary = Summarize(Record(), FSaved ? &*FSaved : nullptr, FMinEffect, FClock);
  FJudged = true;
}

bool TBenchSession::WriteView(const TSessionOutput& Output) {
  if (Output.FPath.empty()) {
    TTextSink* Stream = FFrontEnd.Stream(*Output.FReporter);
    if (Stream == nullptr) return true;
    Output.FReporter->FWrite(Record(), FSummary, *Stream);
    return FFrontEnd.StreamWritten();
  }
  TStringSink Text;
  Output.FReporter->FWrite(Record(), FSummary, Text);
  // A table saved to a file is shown with `cat` as the one on standard output is.
  if (std::string_view(Output.FReporter->FName) == "table") Text.FText = TerminalSafe(Text.FText);
  try {
    const auto Checked = FState->FChecked.find(Output.FPath);
    if (Checked != FState->FChecked.end()) Checked->second->Write(Text.FText);
    else WriteOutputFile(Output.FPath, Text.FText);
  } catch (const std::exception& Error) {
    Tell(TSessionMessageKind::Error, TSessionSubject::None, "", Error.what());
    return false;
  }
  return true;
}

TSessionEnd TBenchSession::EndOfDelivered(bool Delivered) const {
  if (const int Signal = PendingInterrupt(); Signal != 0) return TSessionEnd::Interrupted;
  if (!Delivered || !FSummary.FErrors.empty() || !FSummary.FChecksumMismatches.empty() ||
      !FSummary.FStartFailures.empty() || !FSummary.FSilentStarts.empty() || !FSummary.FChecksumGaps.empty())
    return TSessionEnd::Errors;
  if (FSummary.FAgainst && HasRegression(*FSummary.FAgainst)) return TSessionEnd::Regression;
  // Beside its own programs a saved baseline's figures are shown, not judged: figures
  // from another moment differ by the machine's drift as well, while the programs run
  // side by side share it.
  if (FSummary.FBaseline && FSummary.FBaseline->FSetsExitStatus && HasRegression(*FSummary.FBaseline))
    return TSessionEnd::Regression;
  // A build comparison that ran out of time before settling every cell has not said
  // the build is no slower.
  if (FSummary.FAgainst && FSummary.FAgainst->FSequential && Undecided(*FSummary.FAgainst))
    return TSessionEnd::Undecided;
  return TSessionEnd::Clean;
}

void TBenchSession::Deliver() {
  bool Delivered = true;
  try {
    for (const TSessionOutput& Output : FRequest.FOutputs) Delivered = WriteView(Output) && Delivered;
  } catch (const std::exception& Error) {
    // Whatever a view meets, the run ends with a message, not an abort.
    Tell(TSessionMessageKind::Error, TSessionSubject::None, "", std::string("cannot write the results: ") + Error.what());
    Delivered = false;
  }
  // The failed starts are the program's own messages; the rest are observations.
  const std::vector<std::string> Warnings = RunWarningTexts(Record(), FSummary);
  const std::size_t Observations = Warnings.size() - FSummary.FStartFailures.size();
  for (std::size_t I = 0; I < Warnings.size(); ++I)
    Tell(I < Observations ? TSessionMessageKind::Plain : TSessionMessageKind::Error, TSessionSubject::None, "",
         Warnings[I]);
  FEnd = EndOfDelivered(Delivered);
  if (FEnd == TSessionEnd::Interrupted) FSignal = PendingInterrupt();
  if (FState->FSave) FinishSave();
}

void TBenchSession::SayNotSaved(TSessionEnd End) {
  if (!FState->FSave) return;
  TSessionMessage Message;
  Message.FSubject = TSessionSubject::SaveBaseline;
  Message.FName = FRequest.FSaveBaseline;
  Message.FEnd = End;
  Message.FSignal = FSignal;
  FFrontEnd.Say(Message);
}

// Completes the save: only a run that measured every cell without an error (clean, or
// with a verdict about another build or baseline, or a comparison that could not
// decide) is kept.
void TBenchSession::FinishSave() {
  // A comparison stopped halfway is no baseline to measure later builds against.
  const bool Stopped = Record().FEndedBy == TRoundsEnd::Stopped;
  if (Stopped || (FEnd != TSessionEnd::Clean && FEnd != TSessionEnd::Regression && FEnd != TSessionEnd::Undecided)) {
    SayNotSaved(Stopped ? TSessionEnd::Stopped : FEnd);
    return;
  }
  const TRunRecord& Ran = Record();
  TStringSink Json;
  TSaveFacts Facts;
  Facts.FProcessor = Ran.FCpuName;
  Facts.FPlan = Ran.FPlan;
  Facts.FRepeat = Ran.FRepeat;
  Facts.FToolVersion = Ran.FMachine.FToolVersion;
  for (const auto& [Program, Answer] : Ran.FMachine.FAllocators)
    Facts.FVersions.emplace_back(Program, SavedVersionAnswer(Answer, FState->FEngine.FProgramDir + Program));
  try {
    FindReporter("json")->FWrite(Ran, FSummary, Json);
    FState->FSave->Commit(Json.FText, Facts);
  } catch (const std::exception& Error) {
    TSessionMessage NotSaved;
    NotSaved.FSubject = TSessionSubject::SaveBaseline;
    NotSaved.FName = FRequest.FSaveBaseline;
    NotSaved.FText = std::string("nothing saved: ") + Error.what();
    FFrontEnd.Say(NotSaved);
    FEnd = TSessionEnd::Errors;
    return;
  }
  Tell(TSessionMessageKind::Notice, TSessionSubject::None, "",
       "saved baseline '" + FRequest.FSaveBaseline + "' in " + FState->FSave->Target());
}

void WriteSessionFile(const std::string& Path, const std::string& Text) { WriteOutputFile(Path, Text); }
