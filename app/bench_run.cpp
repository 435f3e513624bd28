// The window's Run command: progress lines in the memo, the run, then the plain table.
#include "bench_run.h"

#include "table_report.h"

// Runs the engine once for a text sink and turns its record into the state the window shows. For
// that time TMemoProgress stands in as the engine's progress sink and passes each call on to the
// sink that was set before. CreateRunState must come before Run, because TakeRunState writes
// through the FReport and FErrors it creates.
std::string AppDir;

namespace {

// The memo's progress lines, and the caller's own progress sink beside them.
class TMemoProgress final : public TRunProgress {
public:
  TMemoProgress(TLineSink& Memo, const std::string& CpuName, TRunProgress* Next)
      : FMemo(Memo), FCpuName(CpuName), FNext(Next) {}

  void RunBegins(const TRunRecord& Record) override {
    FMemo.Clear();
    FMemo.Add("CPU: " + FCpuName);
    FMemo.Add("=============================");
    FMemo.Add("Running...");
    if (FNext != nullptr) FNext->RunBegins(Record);
  }
  void TestBegins(const TRunRecord& Record, int Test) override {
    FMemo.Add(TestOf(Record, Test).FMemoLine);
    if (FNext != nullptr) FNext->TestBegins(Record, Test);
  }
  void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index, int Count,
                   double ElapsedSeconds, double LeftSeconds) override {
    if (FNext != nullptr) FNext->StartBegins(Record, Start, Index, Count, ElapsedSeconds, LeftSeconds);
  }
  void RunEnds(const TRunRecord& Record) override {
    if (FNext != nullptr) FNext->RunEnds(Record);
  }

private:
  TLineSink& FMemo;
  // Held by reference: the string must outlive this object.
  const std::string& FCpuName;
  TRunProgress* FNext;
};

}  // namespace

void TBenchRun::CreateRunState(const std::string& CpuName) {
  FCpuName = CpuName;
  FReport = std::make_unique<TSReport>();
  FTotalTime = 0.0;
  FErrors = std::make_unique<TStringList>();
}

void TBenchRun::TakeRunState() {
  FSummary = Summarize(FRecord);
  FillResultTable(FRecord, FSummary, *FReport);
  FErrors->Clear();
  for (const std::string& Line : FSummary.FErrors) FErrors->Add(Line);
  FTotalTime = FSummary.FTotalTime;
}

void TBenchRun::Run(TLineSink& Memo) {
  TRunProgress* const Outer = FProgress;
  TMemoProgress Progress(Memo, FCpuName, Outer);
  FProgress = &Progress;
  try {
    Execute();
  } catch (const TRunError&) {
    // The old report, errors and total stay as they are; the outer sink goes back because Progress
    // dies with this frame.
    FProgress = Outer;
    throw;
  } catch (...) {
    // What the record holds so far still becomes the run state before the exception goes on.
    FProgress = Outer;
    TakeRunState();
    throw;
  }
  FProgress = Outer;
  TakeRunState();
  // Reached only when Execute returned normally, so a failed run keeps its progress lines.
  Memo.Clear();
  FReport->Render(Memo);
  RenderAfterTable(FRecord, FSummary, Memo, TAudience::Window);
}
