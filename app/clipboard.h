// The copy command's hand-over of text to the system clipboard.
#pragma once

#include <functional>

#include <QString>

// Where the text goes. The program uses WriteSystemClipboard; tests put their own in
// its place to watch the hand-over or make it fail.
using TClipboardWriter = std::function<void(const QString& Text)>;

// Places Text on the application clipboard (not the mouse selection).
void WriteSystemClipboard(const QString& Text);

// Hands Text to Writer unless it is empty: an empty text leaves the clipboard as it
// was. An error of the writer passes on to the caller unchanged.
void PutTextOnClipboard(const QString& Text, const TClipboardWriter& Writer = WriteSystemClipboard);
