// The main window: the output memo, the Run and copy buttons, the way into the
// comparison, the line with the last answer, and the run state it owns.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "bench_run.h"
#include "bitmap.h"
#include "clipboard.h"
#include "memo_lines.h"
#include "stop_request.h"

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class QShowEvent;

class TMainForm : public QWidget {
  Q_OBJECT

public:
  // The window's outer rectangle, frame included, at 96 pixels per inch.
  static constexpr QRect OuterGeometry{337, 174, 530, 514};
  // The smallest client area: the memo keeps a few lines and the line between the
  // buttons keeps a little room.
  static constexpr QSize MinimumClientSize{420, 240};

  explicit TMainForm(QWidget* Parent = nullptr);
  // Stops a run still in progress and waits for it: no child outlives the window.
  ~TMainForm() override;

  // Fills the run state. Runs once, at the end of construction, before the first show.
  void FormCreate();
  // The Run command: starts the run on the worker thread and returns at once. Does
  // nothing while a run is in progress.
  void brunClick();
  // The copy command: the memo's whole text to the clipboard.
  void Button1Click();
  // Opens the comparison window through FOpenCompare.
  void bcompareClick();
  // Shows the last answer in full, with every warning.
  void bdetailsClick();

  // Moves and sizes the window so that its frame, not only its client area, covers
  // OuterGeometry. Call once the window is shown: only then are the frame's margins
  // known.
  void FitFrame();

  // Whether a run is in progress (from the click until its end has been handled).
  bool Running() const { return FWorker.joinable(); }
  bool ComparisonBusy() const;

  // Puts Answer on the line between the buttons, with the number of Warnings before
  // it; Details then shows both in full. An empty answer without warnings clears it.
  void ShowAnswer(const QString& Answer, const std::vector<std::string>& Warnings);
  // The text Details shows: the answer, then every warning in full.
  QString DetailsText() const;

  // Enables each command that may run now: none during a run, Compare only with
  // FOpenCompare set, Details only with something to show. Called at every change of
  // these; call it after setting FOpenCompare on a window already shown.
  void UpdateCommands();

  // The run state and the Run command; the window shows what it writes. The worker
  // thread owns it while a run is in progress.
  TBenchRun FRun;

  QPushButton* brun = nullptr;
  QPlainTextEdit* MemoOut = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* bcompare = nullptr;
  // Between Compare and Details: the last answer in one line, cut with an ellipsis
  // where it does not fit.
  QLabel* StatusLine = nullptr;
  QPushButton* bdetails = nullptr;
  std::unique_ptr<QVX> FBitmap;

  // Opens the comparison window; Compare is disabled while it is empty.
  std::function<void()> FOpenCompare;
  // Whether a comparison runs in the comparison window: Run then waits for it, as two
  // benchmarks at once would measure each other. Null: none can.
  std::function<bool()> FComparisonBusy;
  // Shows an error that escaped a command; a message box unless a test replaces it.
  std::function<void(const QString& Text)> FShowError;
  // Shows the details text; a message box unless a test replaces it.
  std::function<void(const QString& Text)> FShowDetails;
  TClipboardWriter FClipboardWriter = WriteSystemClipboard;

signals:
  // A run's end has been handled: the memo holds its last line, the answer line and
  // the commands are up to date and any error has been shown.
  void RunFinished();

protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  // Runs Command as one user command: errors shown rather than thrown into the event
  // loop.
  void RunCommand(const std::function<void()>& Command);
  // Joins the worker and handles how the run ended. Safe to call again: a second
  // call finds no worker and does nothing.
  void FinishRun();
  // Asks a run in progress to stop and finishes it.
  void StopRun();
  // Places the controls for the present client size: the memo takes what the
  // client area gained or lost since it opened, the buttons keep to the bottom corners.
  void PlaceControls();

  // The memo's lines, written on the GUI thread; the worker writes to FQueuedLines.
  std::unique_ptr<TMemoLines> FMemoLines;
  std::unique_ptr<TQueuedLines> FQueuedLines;
  std::thread FWorker;
  std::unique_ptr<TStopRequest> FStop;
  // How the run on the worker ended: null when it ended well. Written by the worker
  // before its last queued call, read after the join.
  std::exception_ptr FRunFailure;
  // The client size the window opened with: the controls' places are designed for it.
  QSize FOpeningClient{OuterGeometry.size()};
  QString FAnswer;
  std::vector<std::string> FWarnings;
  // The status line's whole text, cut to the label's width at each placing.
  QString FStatusText;
};
