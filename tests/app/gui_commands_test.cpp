// The Run and copy buttons clicked in the window: whole runs against fixture children,
// the error box, what a run looks like while it goes, and the clipboard hand-over.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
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
#include <QTest>
#include <QTimer>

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
      TChildOutcome Outcome = RunChild(Command, Output, Errors, FForm.FRun.FOptions.FLimits);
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

  std::string Memo() const { return FForm.MemoOut->toPlainText().toStdString(); }
  static std::string Clipboard() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString(); }
  void Click(QPushButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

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

// The line between the buttons says when a run's figures cannot be compared, with every
// reason in its tooltip, and leaves the memo and the clipboard text as they are.
TEST_F(MainFormCommands, WarningLineTellsWhenFiguresCannotBeCompared) {
  EXPECT_TRUE(FForm.WarningLine->text().isEmpty()) << "before the first run";
  const std::string Checksummed = "OUT 1.25x3000@450\\nchecksum 0000000a\\n\n";
  const struct {
    const char* FName;
    const char* FFmmScript;  // null: no FastMM program
    std::string FLine;
    std::vector<std::string> FTooltip;
  } Cases[] = {
      {"a missing program", nullptr, "1 warning; verdict: test_qvx_cli --max-time 120",
       {"cannot start " + AppDir + "bench_fmm.exe: not found"}},
      {"pictures that differ", "OUT 1.25x3000@450\\nchecksum 0000000b\\n\n",
       "8 warnings; verdict: test_qvx_cli --max-time 120",
       {"Checksums differ for Draw (copy) 256x256: 0000000a from Default; 0000000b from FastMM"}},
      {"nothing to say", Checksummed.c_str(), "", {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    FDir.AddChild("bench_std.exe", Checksummed);
    if (Case.FFmmScript != nullptr) FDir.AddChild("bench_fmm.exe", Case.FFmmScript);
    else std::filesystem::remove(FDir.Path() / "bench_fmm.exe");
    Click(FForm.brun);
    EXPECT_TRUE(FErrorBoxes.empty());
    EXPECT_EQ(FForm.WarningLine->text().toStdString(), Case.FLine);
    const std::string Tooltip = FForm.WarningLine->toolTip().toStdString();
    for (const std::string& Text : Case.FTooltip) EXPECT_NE(Tooltip.find(Text), std::string::npos) << Tooltip;
    if (Case.FLine.empty()) EXPECT_EQ(Tooltip, "");
    else EXPECT_NE(Tooltip.find("For a verdict, run test_qvx_cli --max-time 120"), std::string::npos) << Tooltip;
    // The whole line fits its room: nothing of the way to a verdict is cut off.
    EXPECT_LE(QFontMetrics(FForm.WarningLine->font()).horizontalAdvance(FForm.WarningLine->text()),
              FForm.WarningLine->width());
  }
  // The memo shows exactly the table it would show without the line.
  std::filesystem::remove(FDir.Path() / "bench_fmm.exe");
  Click(FForm.brun);
  ASSERT_FALSE(FForm.WarningLine->text().isEmpty());
  EXPECT_EQ(Memo(), StdOnlyRun);
  Click(FForm.Button1);
  EXPECT_EQ(Clipboard(), StdOnlyRun);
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

TEST_F(MainFormCommands, WhileARunGoesItsProgressShowsAndNoOtherCommandStarts) {
  int Starts = 0;
  int ClipboardWrites = 0;
  std::string MemoAtFirstStart;
  bool BusyCursor = false;
  FForm.FClipboardWriter = [&](const QString&) { ++ClipboardWrites; };
  FForm.FRun.FRunChild = [&](const TChildCommand&, TStringList& Output, TStringList&) {
    if (++Starts == 1) {
      MemoAtFirstStart = Memo();
      BusyCursor = QApplication::overrideCursor() != nullptr &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      FForm.brunClick();
      FForm.Button1Click();
    }
    Output.Clear();
    Output.Add("1x2@3");
    return StartedOutcome();
  };
  Click(FForm.brun);

  EXPECT_EQ(MemoAtFirstStart, ProgressUpToTest1);
  EXPECT_TRUE(BusyCursor);
  EXPECT_EQ(Starts, 16);
  EXPECT_EQ(ClipboardWrites, 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_NE(Memo().find("| Total time: 16.00 sec"), std::string::npos) << Memo();

  // Once the run is over the commands work again.
  Click(FForm.Button1);
  EXPECT_EQ(ClipboardWrites, 1);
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
