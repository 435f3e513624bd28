// Lines written into the memo: the memo's text is exactly the lines joined by breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "memo_lines.h"

namespace {

// Writes lines through TMemoLines into a real QPlainTextEdit and reads back the memo's whole text,
// its scroll positions and the place of its last line. The first test walks a table of TJoinCase
// rows with a fresh memo for each; the second clears midway and writes again; the last shows a
// small memo and checks what is in view. A row whose expected text is null expects its first line
// unchanged.
struct TJoinCase {
  const char* FName;
  const char* FTextBefore;
  bool FClearFirst;
  std::vector<std::string> FLines;
  const char* FExpected;
};

TEST(MemoLines, TextIsTheLinesJoinedByBreaks) {
  const TJoinCase Cases[] = {
      {"no line", "typed", true, {}, ""},
      {"one line", "", true, {"CPU: X"}, "CPU: X"},
      {"several", "typed", true, {"a", "b", "c"}, "a\nb\nc"},
      {"empty first line", "", true, {"", "x"}, "\nx"},
      {"only empty lines", "", true, {"", "", ""}, "\n\n"},
      {"empty last line", "", true, {"x", ""}, "x\n"},
      {"wide line kept whole", "", true, {std::string(300, '-')}, nullptr},
      {"no clear appends below typed text", "typed", false, {"next"}, "typed\nnext"},
  };
  for (const TJoinCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    QPlainTextEdit Memo;
    Memo.setPlainText(Case.FTextBefore);
    TMemoLines Lines(Memo);
    // Without Clear the typed text stays and the first added line gets a break before it: "typed"
    // and "next" give "typed\nnext".
    if (Case.FClearFirst) Lines.Clear();
    for (const std::string& Line : Case.FLines) Lines.Add(Line);
    const std::string Expected = Case.FExpected != nullptr ? Case.FExpected : Case.FLines.front();
    EXPECT_EQ(Memo.toPlainText().toStdString(), Expected);
  }
}

TEST(MemoLines, ClearAfterLinesStartsAgainFromNothing) {
  QPlainTextEdit Memo;
  TMemoLines Lines(Memo);
  Lines.Clear();
  Lines.Add("old");
  Lines.Clear();
  // An empty line right after Clear still counts as a line, so "new" has to land below it.
  Lines.Add("");
  Lines.Add("new");
  EXPECT_EQ(Memo.toPlainText().toStdString(), "\nnew");
}

TEST(MemoLines, TheNewestLineIsInViewFromItsStart) {
  QPlainTextEdit Memo;
  // As the window's memo is: scroll bars that come and go would move the view later.
  Memo.setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo.resize(200, 100);
  Memo.show();
  TMemoLines Lines(Memo);
  Lines.Clear();
  for (int I = 0; I < 100; ++I) Lines.Add(std::string(80, '-') + std::to_string(I));
  QApplication::processEvents();
  // The hundred lines must overflow the memo, or the last one would be in view without any
  // scrolling.
  EXPECT_GT(Memo.verticalScrollBar()->maximum(), 0);
  const QRect LastLine = Memo.cursorRect(QTextCursor(Memo.document()->lastBlock()));
  EXPECT_TRUE(Memo.viewport()->rect().contains(LastLine))
      << "last line at " << LastLine.y() << ", view " << Memo.viewport()->height() << " high";
  EXPECT_EQ(Memo.horizontalScrollBar()->value(), 0);
}

}  // namespace
