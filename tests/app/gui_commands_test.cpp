// The window's commands clicked and keyed: whole runs against fixture children on the
// worker thread, the error box, what a run looks like while it goes, closing during a
// run, the answer line with its details, and the clipboard hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include "bench_run.h"
#include "fixture_dir.h"
#include "interrupt_watch.h"
#include "main_form.h"
#include "std_only_run.h"

namespace {

const char* const ProgressUpToTest1 =
    "CPU: X\n"
    "=============================\n"
    "Running...\n"
    "Test 1: noise, 256x256, x2000";

TChildOutcome StartedOutcome() {
  TChildOutcome Outcome;
  Outcome.FStarted = true;
  Outcome.FExited = true;
  return Outcome;
}

const char* const GoodStdScript = "OUT 1.25x3000@450\\r\\n\n";
const char* const UnreadableSecondsScript = "OUT abcx1@2\\n\n";

// The window, shown, with its children in a fixture directory and the error box and
// clipboard watched.
class MainFormCommands : public ::testing::Test {
protected:
  void SetUp() override {
    FSavedAppDir = AppDir;
    FForm.FRun.FCpuName = "X";
    AppDir = FDir.Path().string() + "/";
    FForm.FRun.FProgramDir = AppDir;
    // What the run notices about the machine is made fixed: no load, no pinning, and
    // children that had the processor to themselves however busy the machine is.
    FForm.FRun.FLoadAverage = [] { return 0.0; };
    FForm.FRun.FOptions.FPinMode = TPinMode::None;
    FForm.FRun.FRunChild = [this](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
      TChildLimits Limits = FForm.FRun.FOptions.FLimits;
      if (FForm.FRun.FStop != nullptr) Limits.FStopFd = FForm.FRun.FStop->Fd();
      TChildOutcome Outcome = RunChild(Command, Output, Errors, Limits);
      Outcome.FUserSeconds = Outcome.FWallSeconds;
      Outcome.FSystemSeconds = 0.0;
      return Outcome;
    };
    FForm.FShowError = [this](const QString& Text) { FErrorBoxes.push_back(Text.toStdString()); };
    FForm.show();
    FForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FForm));
    QGuiApplication::clipboard()->setText("held before", QClipboard::Clipboard);
  }
  void TearDown() override { AppDir = FSavedAppDir; }

  std::string Memo() const { return WithoutRunTime(FForm.MemoOut->toPlainText().toStdString()); }
  static std::string Clipboard() {
    return WithoutRunTime(QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString());
  }
  // Clicks Button and, when that started a run, waits for the run's end.
  void Click(QPushButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
    WaitForRun();
  }
  void WaitForRun() { EXPECT_TRUE(QTest::qWaitFor([this] { return !FForm.Running(); }, 30000)) << "the run did not end"; }

  std::string FSavedAppDir;
  TFixtureDir FDir;
  TMainForm FForm;
  std::vector<std::string> FErrorBoxes;
};

TEST_F(MainFormCommands, RunShowsTheWholeTableAndCopyPutsItOnTheClipboard) {
  FDir.AddChild("bench_std.exe", GoodStdScript);
  Click(FForm.brun);
  EXPECT_EQ(Memo(), StdOnlyRun);
  EXPECT_TRUE(FErrorBoxes.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  Click(FForm.Button1);
  EXPECT_EQ(Clipboard(), StdOnlyRun);
}

// The line between the buttons gives the run's answer with the number of warnings, and
// Details shows every warning in full; the memo and the clipboard keep only the table.
TEST_F(MainFormCommands, AnswerLineAndDetailsTellWhatTheRunNoticed) {
  EXPECT_TRUE(FForm.StatusLine->text().isEmpty()) << "before the first run";
  EXPECT_FALSE(FForm.bdetails->isEnabled());
  std::vector<std::string> Shown;
  FForm.FShowDetails = [&Shown](const QString& Text) { Shown.push_back(Text.toStdString()); };
  const QSize Opening = FForm.size();
  // Wide enough for the whole line.
  FForm.resize(1200, Opening.height());
  const std::string NoVerdict = "No verdict from one run: Compare\u2026 answers that";
  const std::string Checksummed = "OUT 1.25x3000@450\\nchecksum 0000000a\\n\n";
  std::string Differ = NoVerdict + "\n\n8 warnings:";
  for (const char* Cell : {"Draw (copy) 256x256", "Draw alpha 256x256", "Draw alpha (MMX) 256x256", "Fill MMX 256x256",
                           "Fill SSE 256x256", "Draw (copy) 800x600", "Draw alpha 800x600", "Draw alpha (MMX) 800x600"})
    Differ += std::string("\nChecksums differ for ") + Cell + ": 0000000a from Default; 0000000b from FastMM";
  const struct {
    const char* FName;
    const char* FFmmScript;  // null: no FastMM program
    std::string FLine;
    std::string FDetails;
  } Cases[] = {
      {"a missing program", nullptr, "1 warning. " + NoVerdict,
       NoVerdict + "\n\n1 warning:\ncannot start " + AppDir + "bench_fmm.exe: not found"},
      {"pictures that differ", "OUT 1.25x3000@450\\nchecksum 0000000b\\n\n", "8 warnings. " + NoVerdict, Differ},
      {"nothing to warn of", Checksummed.c_str(), NoVerdict, NoVerdict},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    FDir.AddChild("bench_std.exe", Checksummed);
    if (Case.FFmmScript != nullptr) FDir.AddChild("bench_fmm.exe", Case.FFmmScript);
    else std::filesystem::remove(FDir.Path() / "bench_fmm.exe");
    Click(FForm.brun);
    EXPECT_TRUE(FErrorBoxes.empty());
    EXPECT_EQ(FForm.StatusLine->text().toStdString(), Case.FLine);
    EXPECT_TRUE(FForm.StatusLine->toolTip().isEmpty());
    ASSERT_TRUE(FForm.bdetails->isEnabled());
    Shown.clear();
    Click(FForm.bdetails);
    EXPECT_EQ(Shown, std::vector<std::string>{Case.FDetails});
  }
  // At the opening width the line is cut to its room, its start kept.
  FForm.resize(Opening);
  QApplication::processEvents();
  const QString Cut = FForm.StatusLine->text();
  EXPECT_TRUE(Cut.endsWith(QChar(0x2026))) << Cut.toStdString();
  EXPECT_TRUE(Cut.startsWith("No verdict")) << Cut.toStdString();
  EXPECT_LE(QFontMetrics(FForm.StatusLine->font()).horizontalAdvance(Cut), FForm.StatusLine->width());

  // The memo shows exactly the table it would show without the line.
  std::filesystem::remove(FDir.Path() / "bench_fmm.exe");
  Click(FForm.brun);
  ASSERT_FALSE(FForm.StatusLine->text().isEmpty());
  EXPECT_EQ(Memo(), StdOnlyRun);
  Click(FForm.Button1);
  EXPECT_EQ(Clipboard(), StdOnlyRun);
}

// What the comparison window puts on the line: its answer, the number of warnings before
// it, both in full behind Details.
TEST_F(MainFormCommands, ShowAnswerPutsAnAnswerAndItsWarningsOnTheLine) {
  std::vector<std::string> Shown;
  FForm.FShowDetails = [&Shown](const QString& Text) { Shown.push_back(Text.toStdString()); };
  FForm.resize(1200, FForm.height());
  const struct {
    const char* FAnswer;
    std::vector<std::string> FWarnings;
    const char* FLine;
    const char* FDetails;  // null: Details is disabled
  } Cases[] = {
      {"FastMM is faster in 2 cells", {}, "FastMM is faster in 2 cells", "FastMM is faster in 2 cells"},
      {"Cannot tell: the machine was busy", {"first", "second"}, "2 warnings. Cannot tell: the machine was busy",
       "Cannot tell: the machine was busy\n\n2 warnings:\nfirst\nsecond"},
      {"", {"only"}, "1 warning", "1 warning:\nonly"},
      {"", {}, "", nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FLine);
    FForm.ShowAnswer(Case.FAnswer, Case.FWarnings);
    EXPECT_EQ(FForm.StatusLine->text().toStdString(), Case.FLine);
    EXPECT_EQ(FForm.bdetails->isEnabled(), Case.FDetails != nullptr);
    Shown.clear();
    Click(FForm.bdetails);
    if (Case.FDetails != nullptr) EXPECT_EQ(Shown, std::vector<std::string>{Case.FDetails});
    else EXPECT_TRUE(Shown.empty());
  }
}

TEST_F(MainFormCommands, UnreadableSecondsEndTheRunWithAnErrorBoxAndTheNextRunStartsAfresh) {
  FDir.AddChild("bench_std.exe", UnreadableSecondsScript);
  Click(FForm.brun);
  EXPECT_EQ(FErrorBoxes, std::vector<std::string>{"'' is not a valid floating point value."});
  EXPECT_EQ(Memo(), ProgressUpToTest1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(FForm.isVisible());

  FErrorBoxes.clear();
  FDir.AddChild("bench_std.exe", GoodStdScript);
  Click(FForm.brun);
  EXPECT_TRUE(FErrorBoxes.empty());
  EXPECT_EQ(Memo(), StdOnlyRun);
  EXPECT_EQ(FForm.FRun.FErrors->Count(), 0);
}

// The run goes on beside the event loop: its progress lines show as they come, the
// commands are disabled and refuse a direct call, and all of them work again after it.
TEST_F(MainFormCommands, WhileARunGoesItsProgressShowsAndNoOtherCommandStarts) {
  std::atomic<int> Starts = 0;
  std::atomic<bool> Release = false;
  int ClipboardWrites = 0;
  int CompareOpened = 0;
  FForm.FClipboardWriter = [&](const QString&) { ++ClipboardWrites; };
  FForm.FOpenCompare = [&] { ++CompareOpened; };
  FForm.UpdateCommands();
  // The first start waits for the test, on the run's worker thread.
  FForm.FRun.FRunChild = [&](const TChildCommand&, TStringList& Output, TStringList&) {
    if (++Starts == 1) {
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!Release && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Output.Clear();
    Output.Add("1x2@3");
    return StartedOutcome();
  };
  QTest::mouseClick(FForm.brun, Qt::LeftButton);
  const bool ProgressShown = QTest::qWaitFor([this] { return Memo() == ProgressUpToTest1; }, 10000);
  EXPECT_TRUE(ProgressShown) << Memo();
  EXPECT_TRUE(FForm.Running());
  EXPECT_EQ(FForm.cursor().shape(), Qt::BusyCursor);
  for (QPushButton* Button : {FForm.brun, FForm.Button1, FForm.bcompare, FForm.bdetails}) {
    EXPECT_FALSE(Button->isEnabled()) << Button->text().toStdString();
    QTest::mouseClick(Button, Qt::LeftButton);
  }
  FForm.brunClick();
  FForm.Button1Click();
  FForm.bcompareClick();
  Release = true;
  WaitForRun();

  EXPECT_EQ(Starts, 16);
  EXPECT_EQ(ClipboardWrites, 0);
  EXPECT_EQ(CompareOpened, 0);
  EXPECT_NE(FForm.cursor().shape(), Qt::BusyCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_NE(Memo().find("| Total time: 16.00 sec"), std::string::npos) << Memo();

  // Once the run is over the commands work again.
  for (QPushButton* Button : {FForm.brun, FForm.Button1, FForm.bcompare, FForm.bdetails})
    EXPECT_TRUE(Button->isEnabled()) << Button->text().toStdString();
  Click(FForm.Button1);
  Click(FForm.bcompare);
  EXPECT_EQ(ClipboardWrites, 1);
  EXPECT_EQ(CompareOpened, 1);
}

// Two clicks before the window has handled anything in between still make one run.
TEST_F(MainFormCommands, RunClickedTwiceQuicklyRunsOnce) {
  FDir.AddChild("bench_std.exe", GoodStdScript);
  QSignalSpy Finished(&FForm, &TMainForm::RunFinished);
  QTest::mouseClick(FForm.brun, Qt::LeftButton);
  QTest::mouseClick(FForm.brun, Qt::LeftButton);
  WaitForRun();
  QTest::qWait(200);
  EXPECT_EQ(Finished.count(), 1);
  EXPECT_EQ(Memo(), StdOnlyRun);
}

// Alt with each button's underlined letter clicks it, wherever the focus is.
TEST_F(MainFormCommands, EachCommandHasItsKey) {
  FDir.AddChild("bench_std.exe", GoodStdScript);
  EXPECT_FALSE(FForm.bcompare->isEnabled()) << "no comparison window to open";
  int CompareOpened = 0;
  std::vector<std::string> Shown;
  FForm.FOpenCompare = [&] { ++CompareOpened; };
  FForm.FShowDetails = [&Shown](const QString& Text) { Shown.push_back(Text.toStdString()); };
  FForm.UpdateCommands();
  FForm.MemoOut->setFocus();
  const struct {
    Qt::Key FKey;
    std::function<bool()> FDone;
  } Cases[] = {
      {Qt::Key_R, [this] { return Memo() == StdOnlyRun; }},
      {Qt::Key_P, [] { return Clipboard() == StdOnlyRun; }},
      {Qt::Key_C, [&CompareOpened] { return CompareOpened == 1; }},
      {Qt::Key_D, [&Shown] { return Shown.size() == 1; }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(QKeySequence(Case.FKey).toString().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Case.FKey, Qt::AltModifier);
    // A key clicks its button the way the eye sees it: pressed, then released a moment later.
    EXPECT_TRUE(QTest::qWaitFor(Case.FDone, 10000));
    WaitForRun();
  }
  EXPECT_TRUE(FErrorBoxes.empty());
}

TEST_F(MainFormCommands, AnErrorThatIsNoConversionErrorIsShownToo) {
  FForm.FRun.FRunChild = [](const TChildCommand&, TStringList&, TStringList&) -> TChildOutcome {
    throw std::runtime_error("child runner broke.");
  };
  Click(FForm.brun);
  EXPECT_EQ(FErrorBoxes, std::vector<std::string>{"child runner broke."});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A run that cannot be carried out is told in the window's words, which name no option
// of the console runner.
TEST_F(MainFormCommands, ARunErrorIsShownInTheWindowsWords) {
  const struct {
    TRunErrorFacts FFacts;
    const char* FShown;
  } Cases[] = {
      {{.FCode = TRunErrorCode::Filter, .FFilterProblem = "the pattern is empty"},
       "The cells chosen cannot be run: the pattern is empty."},
      {{.FCode = TRunErrorCode::FirstRoundTooLong, .FPairs = 8, .FCells = 8, .FSecondsNeeded = 300,
        .FLimitSeconds = 120.0},
       "The first round (8 pairs of each of 8 cells) needs about 300 s, more than the time limit of 120 s gives."},
  };
  for (const auto& Case : Cases) {
    FErrorBoxes.clear();
    FForm.FRun.FRunChild = [&Case](const TChildCommand&, TStringList&, TStringList&) -> TChildOutcome {
      throw TRunError(Case.FFacts);
    };
    Click(FForm.brun);
    EXPECT_EQ(FErrorBoxes, std::vector<std::string>{Case.FShown});
    ASSERT_EQ(FErrorBoxes.size(), 1u);
    EXPECT_EQ(FErrorBoxes[0].find("--"), std::string::npos);
  }
}

TEST_F(MainFormCommands, CopyOfAnEmptyMemoLeavesTheClipboardAsItWas) {
  Click(FForm.Button1);
  EXPECT_EQ(Clipboard(), "held before");
  EXPECT_TRUE(FErrorBoxes.empty());
}

TEST_F(MainFormCommands, TypedTextIsCopiedAsTyped) {
  FForm.MemoOut->setFocus();
  QTest::keyClicks(FForm.MemoOut, "first  line ");
  QTest::keyClick(FForm.MemoOut, Qt::Key_Return);
  QTest::keyClick(FForm.MemoOut, Qt::Key_Return);
  // Key by key as a keyboard sends them; QTest's own typing knows only ASCII.
  for (const QChar Char : QString::fromUtf8("Grüße, 1.25x3000@450")) {
    QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Char));
    QApplication::sendEvent(FForm.MemoOut, &Press);
  }
  Click(FForm.Button1);
  EXPECT_EQ(Clipboard(), "first  line \n\nGrüße, 1.25x3000@450");
}

TEST_F(MainFormCommands, ARunReplacesTypedText) {
  FDir.AddChild("bench_std.exe", GoodStdScript);
  FForm.MemoOut->setPlainText("typed before the run");
  Click(FForm.brun);
  EXPECT_EQ(Memo(), StdOnlyRun);
}

TEST_F(MainFormCommands, AClipboardThatCannotBeOpenedGivesAnErrorBoxAndChangesNothing) {
  FForm.MemoOut->setPlainText("result");
  FForm.FClipboardWriter = [](const QString&) { throw std::runtime_error("Cannot open clipboard"); };
  Click(FForm.Button1);
  EXPECT_EQ(FErrorBoxes, std::vector<std::string>{"Cannot open clipboard."});
  EXPECT_EQ(Memo(), "result");
  EXPECT_EQ(Clipboard(), "held before");
}

// The processes whose parent is this one (zombies too: reaped means gone) or whose
// session is one of Sessions.
std::vector<int> ProcessesOfOurs(const std::vector<int>& Sessions) {
  std::vector<int> Found;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc", Error)) {
    const std::string Name = Entry.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string Stat = ReadFile(Entry.path() / "stat");
    const std::size_t Close = Stat.rfind(')');
    if (Close == std::string::npos) continue;
    // After the command's closing parenthesis: state, parent, group, session.
    std::istringstream Fields(Stat.substr(Close + 1));
    std::string State;
    int Parent = 0;
    int Group = 0;
    int Session = 0;
    if (!(Fields >> State >> Parent >> Group >> Session)) continue;
    if (Parent == ::getpid() || std::find(Sessions.begin(), Sessions.end(), Session) != Sessions.end())
      Found.push_back(std::stoi(Name));
  }
  return Found;
}

// Closing the window during a run stops it at once: the child that ignores SIGTERM and
// its grandchild are ended and reaped before the window is gone, and nothing is shown.
TEST_F(MainFormCommands, ClosingDuringARunLeavesNoChild) {
  FDir.AddChild("bench_std.exe",
                "MATCH grandchild\nIGNORE 15\nSLEEP 60000\nEXIT 0\nMATCH *\nIGNORE 15\nSPAWN grandchild\nSLEEP 60000\n");
  QTest::mouseClick(FForm.brun, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return FDir.LiveProcesses().size() == 2; }, 10000));
  std::vector<int> Sessions;
  for (const int Pid : FDir.LiveProcesses()) Sessions.push_back(::getsid(Pid));
  ASSERT_FALSE(ProcessesOfOurs(Sessions).empty()) << "the scan must see the children while they run";

  const auto Began = std::chrono::steady_clock::now();
  EXPECT_TRUE(FForm.close());
  EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(5));
  EXPECT_FALSE(FForm.Running());
  EXPECT_EQ(ProcessesOfOurs(Sessions), std::vector<int>{});
  EXPECT_EQ(FDir.LiveProcesses(), std::vector<int>{});
  QTest::qWait(100);
  EXPECT_TRUE(FErrorBoxes.empty());
}

TEST(PutTextOnClipboard, EmptyTextNeverReachesTheWriter) {
  std::vector<QString> Written;
  const TClipboardWriter Writer = [&](const QString& Text) { Written.push_back(Text); };
  PutTextOnClipboard(QString(), Writer);
  PutTextOnClipboard(QString(""), Writer);
  PutTextOnClipboard(QString("a\nb\n"), Writer);
  EXPECT_EQ(Written, std::vector<QString>{QString("a\nb\n")});
}

// SIGTERM ends the window's event loop with 128 + 15, during a run only after the
// running child's session is ended and reaped. During the run the child sends the
// signal itself, then sleeps.
TEST(MainFormInterrupts, SigtermEndsTheWindowAndLeavesNoChild) {
  ASSERT_TRUE(WatchInterrupts());
  struct TCase {
    const char* FName;
    bool FDuringARun;
  };
  for (const TCase& Case : {TCase{"during a run", true}, TCase{"idle", false}}) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe",
                 "MATCH grandchild\nSLEEP 60000\nEXIT 0\nMATCH *\nSPAWN grandchild\nSIGNALPARENT 15\nSLEEP 60000\n");
    const std::string SavedAppDir = AppDir;
    int Status = 0;
    std::vector<std::string> ErrorBoxes;
    {
      TMainForm Form;
      Form.FRun.FCpuName = "X";
      AppDir = Dir.Path().string() + "/";
      Form.FRun.FProgramDir = AppDir;
      // Bounds a window that misses the signal; the guard below then ends the loop.
      Form.FRun.FOptions.FLimits.FTimeoutSeconds = 10;
      Form.FShowError = [&ErrorBoxes](const QString& Text) { ErrorBoxes.push_back(Text.toStdString()); };
      Form.show();
      if (Case.FDuringARun) QTimer::singleShot(0, &Form, [&Form] { Form.brun->click(); });
      else QTimer::singleShot(0, &Form, [] { ::raise(SIGTERM); });
      QTimer::singleShot(30000, &Form, [] { QCoreApplication::exit(-1); });
      Status = QApplication::exec();
      if (Case.FDuringARun) {
        EXPECT_EQ(Form.MemoOut->toPlainText().toStdString(), ProgressUpToTest1);
      }
    }
    AppDir = SavedAppDir;
    EXPECT_EQ(Status, 128 + SIGTERM);
    EXPECT_TRUE(ErrorBoxes.empty());
    EXPECT_EQ(Dir.LiveProcesses(), std::vector<int>{});
    ClearInterrupt();
  }
}

}  // namespace
