// The window's session thread: the session's front end on that thread, handing each
// report to the window through queued signals.
#include "session_worker.h"

#include "drawing_modes.h"
#include "html_report.h"
#include "reporters.h"
#include "run_error_text.h"
#include "text_escape.h"

namespace {

QString Text(const std::string& Value) { return QString::fromStdString(Value); }

const char* EndText(TSessionEnd End) {
  // A regression or an undecided verdict is still a run that ended, so those share the text of a
  // clean end. The return after the switch serves values outside the enumeration.
  switch (End) {
    case TSessionEnd::Clean:
    case TSessionEnd::Regression:
    case TSessionEnd::Undecided: return "the run ended";
    case TSessionEnd::Errors: return "the run had errors";
    case TSessionEnd::Refused: return "the run could not start";
    case TSessionEnd::Unreadable: return "a child's seconds could not be read";
    case TSessionEnd::Interrupted: return "the run was interrupted";
    case TSessionEnd::Stopped: return "the run was stopped";
  }
  return "the run ended";
}

}  // namespace

// The first of these that is present decides the text: a run error, a session end, the verdict
// hint, then the message's own text. The subject goes in front of each but the hint.
QString WindowMessageText(const TSessionMessage& Message) {
  QString Subject;
  // A name is the user's own text: shown in one line, never longer than a line.
  QString Name = Text(ValidUtf8(Message.FName)).simplified();
  // A name of more than 60 UTF-16 units keeps its first 59 and gets an ellipsis, which makes 60
  // again.
  if (Name.size() > 60) Name = Name.left(59) + QChar(0x2026);
  switch (Message.FSubject) {
    case TSessionSubject::Against: Subject = QStringLiteral("Other build '%1': ").arg(Name); break;
    case TSessionSubject::CompareBaseline: Subject = QStringLiteral("Baseline '%1': ").arg(Name); break;
    case TSessionSubject::CompareFile: Subject = QStringLiteral("Saved run '%1': ").arg(Name); break;
    case TSessionSubject::SaveBaseline: Subject = QStringLiteral("Save as baseline '%1': ").arg(Name); break;
    case TSessionSubject::None: break;
  }
  if (Message.FRunError) return Subject + Text(ErrorDisplayText(RunErrorText(*Message.FRunError, TAudience::Window)));
  if (Message.FEnd) return Subject + QStringLiteral("nothing saved: ") + QString::fromLatin1(EndText(*Message.FEnd));
  if (Message.FKind == TSessionMessageKind::VerdictHint)
    return QStringLiteral("One run compares nothing: Start a comparison for a verdict.");
  return Subject + Text(Message.FText);
}

// The session's front end on the worker thread.
class TSessionWorker::TFrontEnd final : public TSessionFrontEnd, public TRunProgress {
public:
  explicit TFrontEnd(TSessionWorker& Worker) : FWorker(Worker) {}

  void Say(const TSessionMessage& Message) override {
    emit FWorker.Said(WindowMessageText(Message), Message.FKind == TSessionMessageKind::Error);
  }
  // One object serves as front end and as progress receiver, so both kinds of call reach the same
  // worker.
  TRunProgress* Progress() override { return this; }
  bool JudgesRounds() const override { return true; }
  void RoundJudged(const TRunRecord& Record, const TRunSummary& Summary, int Round, int Settled, int Cells,
                   double Elapsed, double Left) override {
    // The snapshot is built before the lock is taken, so a window calling Snapshot() waits only
    // for the move.
    TComparisonSnapshot Snapshot = SnapshotOf(Record, Summary);
    {
      const std::lock_guard<std::mutex> Lock(FWorker.FLock);
      FWorker.FSnapshot = std::move(Snapshot);
    }
    // Emitted after the snapshot is stored, so a receiver finds this round or a newer one, and
    // after the lock is released, because a directly connected slot calling Snapshot() would block
    // on the same mutex.
    emit FWorker.RoundJudged(Round, Settled, Cells, Elapsed, Left);
  }
  // A saved run's table is kept for the window's text view; a run's views are made
  // from the session once it has ended.
  TTextSink* Stream(const TReporter& Reporter) override {
    (void)Reporter;
    // The reporter makes no difference: all the text gathers in FTable, which Work empties before
    // each request.
    return &FTable;
  }

  void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index, int Count, double ElapsedSeconds,
                   double LeftSeconds) override {
    const TRunTest& Test = Record.FTests[static_cast<std::size_t>(Start.FTest)];
    // The start's address tells which build it belongs to, so Start must refer to the element
    // inside the record; a copy would lose the "other build's" label.
    const bool Other = &Start >= Record.FAgainstStarts.data() &&
                       &Start < Record.FAgainstStarts.data() + Record.FAgainstStarts.size();
    const std::string What = (Other ? "other build's " : "") + Test.FAllocator + " " + ModeAt(Start.FMode).FLabel +
                             " " + Test.Dimensions();
    emit FWorker.StartBegins(Index, Count, ElapsedSeconds, LeftSeconds, Text(What));
  }
  void RunEnds(const TRunRecord& Record) override { (void)Record; }
  // A comparison in rounds shows its cells from the start.
  void RunBegins(const TRunRecord& Record) override {
    // Fewer than two repetitions means there are no rounds to show.
    if (Record.FRepeat < 2) return;
    TComparisonSnapshot Snapshot = PendingSnapshot(Record);
    {
      const std::lock_guard<std::mutex> Lock(FWorker.FLock);
      FWorker.FSnapshot = std::move(Snapshot);
    }
    emit FWorker.RoundJudged(0, 0, static_cast<int>(FWorker.FSnapshot.FRows.size()), 0.0, -1.0);
  }

  // Work clears and reads this on the session thread without FLock; the window gets the text
  // through FTables, which the lock protects.
  TStringSink FTable;

private:
  TSessionWorker& FWorker;
};

TSessionWorker::TSessionWorker(QObject* Parent) : QObject(Parent), FFrontEnd(std::make_unique<TFrontEnd>(*this)) {}

// Stop comes first so that Join need not wait for the whole run. The thread has to be joined,
// because destroying a joinable std::thread ends the program.
TSessionWorker::~TSessionWorker() {
  Stop();
  Join();
}

// Returns false and changes nothing while a run is going on.
bool TSessionWorker::Start(std::vector<TSessionRequest> Requests) {
  if (Running()) return false;
  // A thread whose work has ended stays joinable until joined, and assigning a new std::thread
  // over it would end the program.
  Join();
  {
    const std::lock_guard<std::mutex> Lock(FLock);
    // Set before the thread exists, so Running() and View() see the new run at once.
    FRunning = true;
    FStopAsked = false;
    FSnapshot = TComparisonSnapshot();
    FLast.reset();
    FTables.clear();
  }
  // The lambda is mutable because a captured value is otherwise const and could not be moved on
  // into Work.
  FThread = std::thread([this, Moved = std::move(Requests)]() mutable { Work(std::move(Moved)); });
  return true;
}

void TSessionWorker::Work(std::vector<TSessionRequest> Requests) {
  TSessionEnd End = TSessionEnd::Clean;
  for (TSessionRequest& Request : Requests) {
    // The table view of every request, for the window's text; a run's other views are
    // written when the user saves or exports them.
    Request.FOutputs = {{FindReporter("table"), ""}};
    FFrontEnd->FTable.FText.clear();
    auto Session = std::make_unique<TBenchSession>(std::move(Request), *FFrontEnd);
    {
      const std::lock_guard<std::mutex> Lock(FLock);
      // Checking the flag and publishing the session under one lock leaves no gap: an earlier Stop
      // is seen here, a later one finds FCurrent.
      if (FStopAsked) break;
      FCurrent = Session.get();
    }
    // Runs without the lock, so Stop and Snapshot can get in meanwhile.
    End = Session->Execute();
    TComparisonSnapshot Snapshot;
    const bool Judged = Session->Judged();
    if (Judged) Snapshot = SnapshotOf(Session->Record(), Session->Summary());
    const std::lock_guard<std::mutex> Lock(FLock);
    // Cleared under the lock before the session is moved or destroyed, so Stop cannot reach a
    // session that is gone.
    FCurrent = nullptr;
    // A session that was not judged leaves the snapshot, the tables and FLast as they were.
    if (Judged) {
      FSnapshot = std::move(Snapshot);
      FTables += FFrontEnd->FTable.FText;
      FLast = std::move(Session);
    }
  }
  {
    const std::lock_guard<std::mutex> Lock(FLock);
    FRunning = false;
  }
  // FRunning is already false here, so a receiver may call View or Start directly.
  emit Finished(static_cast<int>(End));
}

// Asks for the stop and returns without waiting. Holding the lock during the call keeps Work from
// releasing the session meanwhile.
void TSessionWorker::Stop() {
  const std::lock_guard<std::mutex> Lock(FLock);
  FStopAsked = true;
  if (FCurrent != nullptr) FCurrent->Stop();
}

bool TSessionWorker::Running() const {
  const std::lock_guard<std::mutex> Lock(FLock);
  return FRunning;
}

// Must be called without FLock, since Work needs that lock to finish. A second call does nothing.
void TSessionWorker::Join() {
  if (FThread.joinable()) FThread.join();
}

TComparisonSnapshot TSessionWorker::Snapshot() const {
  const std::lock_guard<std::mutex> Lock(FLock);
  return FSnapshot;
}

std::string TSessionWorker::View(const char* Format) const {
  const std::lock_guard<std::mutex> Lock(FLock);
  const TReporter* Reporter = FindReporter(Format);
  // Gives empty text for an unknown format, while a run is going on, or before a session was
  // judged. The lock is held while the view is written, so Start cannot reset FLast under it.
  if (!FLast || FRunning || Reporter == nullptr) return {};
  TStringSink Text;
  Reporter->FWrite(FLast->Record(), FLast->Summary(), Text);
  return Text.FText;
}

std::string TSessionWorker::ChartSvg() const {
  const std::lock_guard<std::mutex> Lock(FLock);
  if (!FLast || FRunning) return {};
  return MainRatioChartSvg(FLast->Record(), FLast->Summary());
}

// Unlike View this also answers during a run, with the tables of the requests judged so far.
std::string TSessionWorker::TablesText() const {
  const std::lock_guard<std::mutex> Lock(FLock);
  return FTables;
}
