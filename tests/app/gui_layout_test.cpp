// The main window as it opens and as it is resized: geometry, captions, fonts, memo
// settings, tab order and the run state its creation leaves behind.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QLabel>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "bench_run.h"
#include "main_form.h"
#include "processor_name.h"

namespace {

class MainFormLayout : public ::testing::Test {
protected:
  void SetUp() override {
    FForm.show();
    FForm.FitFrame();
    FForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FForm));
  }

  TMainForm FForm;
};

TEST_F(MainFormLayout, OuterFrameAndCaption) {
  EXPECT_EQ(FForm.frameGeometry(), QRect(337, 174, 530, 514));
  EXPECT_EQ(FForm.windowTitle(), QString("test_qvx"));
  EXPECT_EQ(FForm.font().family(), QString("MS Sans Serif"));
  EXPECT_EQ(FForm.font().pointSize(), 8);
  EXPECT_EQ(FForm.layout(), nullptr);
}

// At the opening size every control sits at its designed place; a resized window gives
// the memo what it gained or lost, keeps the buttons in the bottom corners and widens
// the answer line between them, down to a smallest size.
TEST_F(MainFormLayout, ControlsSitAtTheirPlacesAndFollowTheWindowsSize) {
  const QSize Opening = FForm.size();
  const struct {
    const char* FName;
    QSize FAsked;
    QSize FClient;
  } Sizes[] = {
      {"opening", Opening, Opening},
      {"larger", Opening + QSize(200, 100), Opening + QSize(200, 100)},
      {"narrower and lower", Opening - QSize(60, 150), Opening - QSize(60, 150)},
      {"below the smallest", QSize(100, 100), TMainForm::MinimumClientSize},
  };
  for (const auto& Size : Sizes) {
    SCOPED_TRACE(Size.FName);
    FForm.resize(Size.FAsked);
    QApplication::processEvents();
    ASSERT_EQ(FForm.size(), Size.FClient);
    const int Dx = Size.FClient.width() - Opening.width();
    const int Dy = Size.FClient.height() - Opening.height();
    const struct {
      const char* FName;
      QWidget* FControl;
      QRect FGeometry;
    } Cases[] = {
        {"MemoOut", FForm.MemoOut, QRect(8, 8, 505 + Dx, 433 + Dy)},
        {"brun", FForm.brun, QRect(8, 448 + Dy, 75, 25)},
        // The free room between Run and PutIntoClipBoard, 89 to 370 at the opening size.
        {"bcompare", FForm.bcompare, QRect(89, 448 + Dy, 70, 25)},
        {"StatusLine", FForm.StatusLine, QRect(165, 448 + Dy, 135 + Dx, 25)},
        {"bdetails", FForm.bdetails, QRect(306 + Dx, 448 + Dy, 64, 25)},
        {"Button1", FForm.Button1, QRect(376 + Dx, 448 + Dy, 139, 25)},
    };
    for (const auto& Case : Cases) {
      SCOPED_TRACE(Case.FName);
      EXPECT_EQ(Case.FControl->parentWidget(), &FForm);
      EXPECT_EQ(Case.FControl->geometry(), Case.FGeometry);
    }
  }
}

TEST_F(MainFormLayout, ButtonCaptionsCarryTheirKeys) {
  const struct {
    QPushButton* FButton;
    const char* FText;
  } Cases[] = {
      {FForm.brun, "&Run"},
      {FForm.Button1, "&PutIntoClipBoard"},
      {FForm.bcompare, "&Compare…"},
      {FForm.bdetails, "&Details…"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Case.FButton->text(), QString(Case.FText));
    EXPECT_FALSE(Case.FButton->isDefault()) << Case.FText;
  }
}

TEST_F(MainFormLayout, MemoIsAnEditableFixedPitchTextBoxWithBothScrollBars) {
  QPlainTextEdit& Memo = *FForm.MemoOut;
  EXPECT_EQ(Memo.font().family(), QString("Courier New"));
  EXPECT_EQ(Memo.font().pointSize(), 8);
  EXPECT_TRUE(QFontInfo(Memo.font()).fixedPitch()) << QFontInfo(Memo.font()).family().toStdString();
  EXPECT_EQ(Memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_FALSE(Memo.isReadOnly());
  EXPECT_TRUE(Memo.toPlainText().isEmpty());

  // A line far wider than the memo stays one line, reached by scrolling sideways.
  Memo.setPlainText(QString(400, QChar('w')));
  QApplication::processEvents();
  EXPECT_EQ(Memo.document()->lineCount(), 1);
  EXPECT_GT(Memo.horizontalScrollBar()->maximum(), 0);
}

// Tab skips the commands that cannot run: Compare without a comparison window to open,
// Details with nothing to show.
TEST_F(MainFormLayout, RunHasTheFocusAndTabWalksRunMemoToCopy) {
  EXPECT_EQ(QApplication::focusWidget(), FForm.brun);
  const struct {
    const char* FName;
    bool FCompareAndAnswer;
    std::vector<const QWidget*> FWalk;
  } Cases[] = {
      {"nothing to compare or show", false, {FForm.MemoOut, FForm.Button1, FForm.brun}},
      {"an answer and a comparison window", true,
       {FForm.MemoOut, FForm.bcompare, FForm.bdetails, FForm.Button1, FForm.brun}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    if (Case.FCompareAndAnswer) {
      FForm.FOpenCompare = [] {};
      FForm.ShowAnswer("FastMM is the same in 8 cells", {});
      FForm.UpdateCommands();
    }
    FForm.brun->setFocus();
    for (const QWidget* Next : Case.FWalk) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), Next);
    }
  }
  EXPECT_TRUE(FForm.MemoOut->toPlainText().isEmpty()) << "Tab must not be typed into the memo";
}

TEST_F(MainFormLayout, CreationFillsTheRunState) {
  EXPECT_EQ(AppDir, ProgramDirectory());
  EXPECT_EQ(FForm.FRun.FCpuName, GetProcessorName());
  ASSERT_NE(FForm.FRun.FReport, nullptr);
  EXPECT_EQ(FForm.FRun.FReport->RowCount(), 0);
  ASSERT_NE(FForm.FRun.FErrors, nullptr);
  EXPECT_EQ(FForm.FRun.FErrors->Count(), 0);
  EXPECT_EQ(FForm.FRun.FTotalTime, 0.0);
  EXPECT_NE(FForm.FBitmap, nullptr);
}

TEST_F(MainFormLayout, ClosesWithoutAPrompt) {
  EXPECT_TRUE(FForm.close());
  EXPECT_FALSE(FForm.isVisible());
}

}  // namespace
