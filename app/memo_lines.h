// The run's line output written into the window's memo, and the hand-over of lines
// written on the run's worker thread to the GUI thread, in order.
#pragma once

#include <string>

#include "string_list.h"

class QObject;
class QPlainTextEdit;

class TMemoLines : public TLineSink {
public:
  explicit TMemoLines(QPlainTextEdit& Memo);

  void Clear() override;
  // Appends Line as the memo's last line and scrolls it into view.
  void Add(const std::string& Line) override;

private:
  QPlainTextEdit& FMemo;
  // Lines added since the last Clear. An empty document cannot tell "no line" from
  // "one empty line", so the memo's emptiness alone cannot decide whether the next
  // line needs a break before it.
  int FCount = 0;
};

// A line sink for another thread: each Clear and Add is queued to Context's thread and
// done there on Target, in the order they were made. Target must live as long as
// Context; what is still queued when Context goes is dropped with it.
class TQueuedLines : public TLineSink {
public:
  TQueuedLines(QObject& Context, TLineSink& Target);

  void Clear() override;
  void Add(const std::string& Line) override;

private:
  QObject& FContext;
  TLineSink& FTarget;
};
