// Clipboard hand-over: the system clipboard writer and the empty-text rule.
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void WriteSystemClipboard(const QString& Text) {
  QGuiApplication::clipboard()->setText(Text, QClipboard::Clipboard);
}

void PutTextOnClipboard(const QString& Text, const TClipboardWriter& Writer) {
  if (Text.isEmpty()) return;
  Writer(Text);
}
