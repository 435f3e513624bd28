// Line output into the memo (exact line joins, no trailing break), and its queued
// hand-over from the run's worker thread.
#include "memo_lines.h"

#include <QMetaObject>
#include <QObject>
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
}

TQueuedLines::TQueuedLines(QObject& Context, TLineSink& Target) : FContext(Context), FTarget(Target) {}

// Queued calls to one thread are delivered in the order they were posted, so the
// memo's text ends exactly as if the lines had been written there directly.
void TQueuedLines::Clear() {
  QMetaObject::invokeMethod(&FContext, [&Target = FTarget] { Target.Clear(); }, Qt::QueuedConnection);
}

void TQueuedLines::Add(const std::string& Line) {
  QMetaObject::invokeMethod(&FContext, [&Target = FTarget, Line] { Target.Add(Line); }, Qt::QueuedConnection);
}
