// The main window as it opens: geometry, captions, fonts, memo settings, tab order and
// the run state its creation leaves behind.
#include <gtest/gtest.h>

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

TEST_F(MainFormLayout, ControlsSitAtTheirPlacesAndKeepThemOnResize) {
  const struct {
    const char* FName;
    QWidget* FControl;
    QRect FGeometry;
  } Cases[] = {
      {"brun", FForm.brun, QRect(8, 448, 75, 25)},
      {"MemoOut", FForm.MemoOut, QRect(8, 8, 505, 433)},
      {"Button1", FForm.Button1, QRect(376, 448, 139, 25)},
      // In the free room between the two buttons.
      {"WarningLine", FForm.WarningLine, QRect(89, 448, 281, 25)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(Case.FControl->parentWidget(), &FForm);
    EXPECT_EQ(Case.FControl->geometry(), Case.FGeometry);
  }
  FForm.resize(900, 800);
  FForm.showMaximized();
  QApplication::processEvents();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(Case.FControl->geometry(), Case.FGeometry);
  }
}

TEST_F(MainFormLayout, ButtonCaptions) {
  EXPECT_EQ(FForm.brun->text(), QString("Run"));
  EXPECT_EQ(FForm.Button1->text(), QString("PutIntoClipBoard"));
  EXPECT_FALSE(FForm.brun->isDefault());
  EXPECT_FALSE(FForm.Button1->isDefault());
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

TEST_F(MainFormLayout, RunHasTheFocusAndTabWalksRunMemoCopy) {
  EXPECT_EQ(QApplication::focusWidget(), FForm.brun);
  const QWidget* Expected[] = {FForm.MemoOut, FForm.Button1, FForm.brun};
  for (const QWidget* Next : Expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Next);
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
