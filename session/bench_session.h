// One benchmark session, the steps of a run that the window and the console runner
// share: prepare (the cells, the result files checked, another build's or a saved
// baseline's programs checked, sealed and verified, a baseline to save copied), run
// (the engine, with a stop a front end may ask for), judge and summarize, deliver
// (every view to its file whole or not at all, the baseline saved). A front end gives
// the request and hears, through TSessionFrontEnd, what each step says; it words it in
// its own terms and keeps nothing of the steps.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reporters.h"
#include "result_file.h"
#include "run_engine.h"
#include "run_summary.h"
#include "stop_request.h"

// The time limit of a comparison of builds in rounds when no time limit is given:
// five minutes, short enough to wait for before a commit. Measured with identical
// builds (scripts/measure_adaptive.sh): on a steady machine every cell settled "same"
// in about two minutes; where the speed moves in steps, 3 minutes already let every
// cell call a difference of 10-19%, the median cell 3-7%, and the rest of the five
// narrows that further. Longer limits buy the last percent at minutes each.
inline constexpr double DefaultMaxSeconds = 300.0;
// DefaultFirstRound: run/round_shares.h.

// What a session is asked to do: run the benchmark, or draw a saved run.
enum class TSessionTask { Run, From };

// One view of the results: to the file FPath, or to the front end's own stream
// (TSessionFrontEnd::Stream) when FPath is empty.
struct TSessionOutput {
  const TReporter* FReporter = nullptr;
  std::string FPath;
};

struct TSessionRequest {
  TSessionTask FTask = TSessionTask::Run;
  // Where this build's children are, ending in "/"; empty: this program's own
  // directory.
  std::string FProgramDir;
  // Repetitions, plan, pinning, filter, time limit and the child's limits.
  TRunOptions FRun;
  // A comparison in rounds: each cell until it is settled or FRun.FMaxSeconds are used
  // up; FRun.FRepeat is then the first round's size.
  bool FAdaptive = false;
  // The smallest difference that matters and the clock the comparisons read; a saved
  // run is drawn with its own unless they were given.
  double FMinEffect = 0.03;
  bool FMinEffectGiven = false;
  TClock FClock = DefaultClock;
  bool FClockGiven = false;
  // A result file whose figures this run is compared with.
  std::string FCompareFile;
  // A saved baseline whose programs run beside this build's.
  std::string FCompareBaseline;
  // Another build's directory whose programs run beside this build's.
  bool FAgainstGiven = false;
  std::string FAgainst;
  // The name to save this run as; empty: none.
  std::string FSaveBaseline;
  // The saved run to draw (FTask From).
  std::string FFrom;
  // The views to deliver, the first the main one; the files are checked before the
  // first child starts and written once the run is over.
  std::vector<TSessionOutput> FOutputs;
};

// How a session ended.
enum class TSessionEnd {
  // Everything delivered, nothing to report.
  Clean,
  // Error lines, a child that could not start, different pictures, an output that
  // could not be written, a baseline not saved.
  Errors,
  // The request cannot be carried out: an unusable file, directory or baseline, a
  // result file that cannot be written; nothing was started.
  Refused,
  // A child's seconds could not be read: the run ended early.
  Unreadable,
  // A comparison of builds found a cell slower.
  Regression,
  // A comparison of builds in rounds left cells undecided, none slower.
  Undecided,
  // An interrupt signal ended the run (InterruptSignal says which).
  Interrupted,
  // A front end's stop ended a run that was not in rounds; nothing was judged.
  Stopped,
};

// What a message is about, for the front end to name in its own terms (an option, a
// field of its window).
enum class TSessionSubject { None, Against, CompareBaseline, CompareFile, SaveBaseline };

enum class TSessionMessageKind {
  // Something kept the session from doing what was asked.
  Error,
  // What the front end should know: a cell left out, a baseline saved.
  Notice,
  // Text to show as it is: what the run noticed about its figures, a child's
  // unreadable seconds.
  Plain,
  // A single run that compared nothing: the front end says how to get a verdict.
  VerdictHint,
};

struct TSessionMessage {
  TSessionMessageKind FKind = TSessionMessageKind::Error;
  TSessionSubject FSubject = TSessionSubject::None;
  // The subject's value as given (a directory, a baseline's name), for the front end
  // to quote.
  std::string FName;
  std::string FText;
  // A run error's facts, for the front end to word; FText is then empty.
  std::optional<TRunErrorFacts> FRunError;
  // A baseline not saved because the run ended so; FText is then empty.
  std::optional<TSessionEnd> FEnd;
  // With FEnd Interrupted: the signal.
  int FSignal = 0;
};

// Where the session reports to: on the thread the session runs on.
class TSessionFrontEnd {
public:
  virtual ~TSessionFrontEnd() = default;
  virtual void Say(const TSessionMessage& Message) = 0;
  // The engine's progress reports; null: none.
  virtual TRunProgress* Progress() { return nullptr; }
  // Whether RoundJudged is wanted: judging costs a summary of the record per round.
  virtual bool JudgesRounds() const { return false; }
  // After each round of a comparison in rounds, the record so far judged as the end of
  // the run would judge it; Round, Settled, Cells, Elapsed and Left as TRunProgress
  // has them. Called after Progress()'s RoundEnds.
  virtual void RoundJudged(const TRunRecord& Record, const TRunSummary& Summary, int Round, int Settled, int Cells,
                           double Elapsed, double Left) {
    (void)Record, (void)Summary, (void)Round, (void)Settled, (void)Cells, (void)Elapsed, (void)Left;
  }
  // The stream an output without a path is written to; null: such an output is not
  // written.
  virtual TTextSink* Stream(const TReporter& Reporter) {
    (void)Reporter;
    return nullptr;
  }
  // After a view was written to Stream: false, having said why, when it did not reach
  // its reader.
  virtual bool StreamWritten() { return true; }
};

class TBenchSession {
public:
  TBenchSession(TSessionRequest Request, TSessionFrontEnd& FrontEnd);
  ~TBenchSession();
  TBenchSession(const TBenchSession&) = delete;
  TBenchSession& operator=(const TBenchSession&) = delete;

  // Every step in order; the session's end. Stop may be asked for from another
  // thread meanwhile.
  TSessionEnd Execute();

  // The steps one by one. Prepare: false when the request cannot be carried out (End
  // says why). Run: false when the run ended early (End says how). Judge: the summary.
  // Deliver: every output and the baseline to save; sets End.
  bool Prepare();
  bool Run();
  void Judge();
  void Deliver();

  // Asks a run in progress to stop: the child in progress is ended at once; a
  // comparison in rounds ends keeping every whole pair, and is judged and delivered
  // as at its time limit. Safe from any thread.
  void Stop();

  TSessionEnd End() const { return FEnd; }
  // The signal that ended the run when End is Interrupted.
  int InterruptSignal() const { return FSignal; }
  const TRunRecord& Record() const;
  const TRunSummary& Summary() const { return FSummary; }
  // Whether Judge ran: the record was summarized and Summary holds its views' figures.
  bool Judged() const { return FJudged; }

private:
  struct TState;
  bool PrepareRun();
  bool PrepareFrom();
  void Refuse(TSessionSubject Subject, const std::string& Name, const std::string& Text);
  void Tell(TSessionMessageKind Kind, TSessionSubject Subject, const std::string& Name, const std::string& Text);
  bool WriteView(const TSessionOutput& Output);
  TSessionEnd EndOfDelivered(bool Delivered) const;
  void FinishSave();
  // Tells the front end that the baseline asked for is not saved, the run having ended
  // so; nothing when none was asked for.
  void SayNotSaved(TSessionEnd End);

  TSessionRequest FRequest;
  TSessionFrontEnd& FFrontEnd;
  std::unique_ptr<TState> FState;
  TStopRequest FStop;
  std::optional<TSavedRun> FSaved;
  TRunSummary FSummary;
  double FMinEffect = 0.03;
  TClock FClock = DefaultClock;
  TSessionEnd FEnd = TSessionEnd::Clean;
  bool FJudged = false;
  int FSignal = 0;
};

// Writes Text to Path whole or not at all (output_file.h); throws TOutputFileError.
void WriteSessionFile(const std::string& Path, const std::string& Text);
