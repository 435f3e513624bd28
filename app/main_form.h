// The main window: the output memo, the Run and copy buttons, and the run state it owns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QRect>
#include <QString>
#include <QWidget>

#include "bench_run.h"
#include "bitmap.h"
#include "clipboard.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TMainForm : public QWidget {
  Q_OBJECT

public:
  // The window's outer rectangle, frame included, at 96 pixels per inch.
  static constexpr QRect OuterGeometry{337, 174, 530, 514};

  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // Fills the run state. Runs once, at the end of construction, before the first show.
  void FormCreate();
  // The Run command.
  void brunClick();
  // The copy command: the memo's whole text to the clipboard.
  void Button1Click();

  // Moves and sizes the window so that its frame, not only its client area, covers
  // OuterGeometry. Call once the window is shown: only then are the frame's margins
  // known.
  void FitFrame();

  // The run state and the Run command; the window shows what it writes.
  TBenchRun FRun;

  QPushButton* brun = nullptr;
  QPlainTextEdit* MemoOut = nullptr;
  QPushButton* Button1 = nullptr;
  // Between the buttons: one short line saying that the last run's figures cannot be
  // compared, with every reason as its tooltip; empty otherwise.
  QLabel* WarningLine = nullptr;
  std::unique_ptr<QVX> FBitmap;

  // Shows an error that escaped a command; a message box unless a test replaces it.
  std::function<void(const QString& Text)> FShowError;
  TClipboardWriter FClipboardWriter = WriteSystemClipboard;

  // Shows the warnings of the run just made (or none).
  void ShowRunWarnings(const std::vector<std::string>& Warnings);

private:
  // Runs Command as one user command: never two at once, errors shown rather than
  // thrown into the event loop.
  void RunCommand(const std::function<void()>& Command);

  bool FBusy = false;
};
