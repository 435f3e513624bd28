// Line output into the memo: exact line joins (no trailing break) and immediate painting.
#include "memo_lines.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

TMemoLines::TMemoLines(QPlainTextEdit& Memo) : FMemo(Memo) {}

void TMemoLines::Clear() {
  FMemo.clear();
  FCount = 0;
}

void TMemoLines::Add(const std::string& Line) {
  QTextCursor Cursor(FMemo.document());
  Cursor.movePosition(QTextCursor::End);
  if (FCount > 0 || !FMemo.document()->isEmpty()) Cursor.insertBlock();
  Cursor.insertText(QString::fromStdString(Line));
  ++FCount;
  // The newest line is the one to see, from its start: wide table lines would
  // otherwise turn the view sideways.
  Cursor.movePosition(QTextCursor::StartOfBlock);
  FMemo.setTextCursor(Cursor);
  FMemo.ensureCursorVisible();
  // The run keeps the GUI thread until it ends, so the line would otherwise show only
  // then. Painting at once, rather than handling pending events, leaves the user's
  // clicks and keys queued for when the run is over.
  FMemo.repaint();
}
