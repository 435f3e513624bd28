// The run's line output written into the window's memo, painted line by line so the
// user sees the progress of a run that holds the GUI thread.
#pragma once

#include <string>

#include "string_list.h"

class QPlainTextEdit;

class TMemoLines : public TLineSink {
public:
  explicit TMemoLines(QPlainTextEdit& Memo);

  void Clear() override;
  // Appends Line as the memo's last line, scrolls it into view and paints the memo at
  // once.
  void Add(const std::string& Line) override;

private:
  QPlainTextEdit& FMemo;
  // Lines added since the last Clear. An empty document cannot tell "no line" from
  // "one empty line", so the memo's emptiness alone cannot decide whether the next
  // line needs a break before it.
  int FCount = 0;
};
