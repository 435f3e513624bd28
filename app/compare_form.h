// The comparison window: the questions users come with, answered in the window. FastMM
// against Default in rounds; this build against another build's folder or a saved
// baseline (and this build's run saved as one); saved runs drawn again. While a
// comparison runs it shows its progress, the cells judged so far with their verdicts,
// the answer and the warnings, and Stop ends it keeping what was judged; after it, the
// chart of ratios and intervals, Save run, Export and Copy.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "clipboard.h"
#include "session_worker.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSvgWidget;
class QTabWidget;
class QTableWidget;

class TCompareForm : public QWidget {
  Q_OBJECT

public:
  explicit TCompareForm(QWidget* Parent = nullptr);
  ~TCompareForm() override;

  // The three questions, one page each.
  enum class TQuestion { Allocators = 0, Builds = 1, SavedRuns = 2 };

  // Starts the comparison the current page sets up; false, with the reason in the
  // message line, when it cannot start.
  bool StartComparison();
  // Draws the saved runs Files as the console runner's --from does.
  bool OpenSavedRuns(const QStringList& Files);
  // Asks the running comparison to stop.
  void StopComparison();
  // Writes the last comparison in Format ("json", "html", "markdown", "csv") to Path,
  // whole or not at all; false, with the reason in the message line, when it could not.
  bool SaveView(const char* Format, const QString& Path);
  // The last comparison's table as the console runner prints it, to the clipboard.
  void CopyTable();
  // Whether a comparison is running.
  bool Busy() const;
  // The baselines shown on the Builds page read anew.
  void RefreshBaselines();

  // Called with the answer and warnings of every comparison that ends, for the main
  // window's status line.
  std::function<void(const QString& Answer, const std::vector<std::string>& Warnings)> FOnAnswer;
  TClipboardWriter FClipboardWriter = WriteSystemClipboard;
  // Whether the main window's Run is in progress: a comparison then waits for it, as
  // two benchmarks at once would measure each other. Null: never.
  std::function<bool()> FOtherRunBusy;
  // Where this build's children are, ending in "/"; empty: the program's own directory.
  std::string FProgramDir;

  // The controls, for the keyboard and for tests.
  QTabWidget* FQuestions = nullptr;
  QSpinBox* FTimeLimit = nullptr;
  QDoubleSpinBox* FMinEffect = nullptr;
  QLineEdit* FFilter = nullptr;
  QComboBox* FClock = nullptr;
  QRadioButton* FAgainstFolder = nullptr;
  QLineEdit* FAgainstDir = nullptr;
  QRadioButton* FAgainstBaseline = nullptr;
  QListWidget* FBaselines = nullptr;
  QCheckBox* FSaveAsBaseline = nullptr;
  QLineEdit* FBaselineName = nullptr;
  QSpinBox* FBuildTimeLimit = nullptr;
  QPushButton* FStart = nullptr;
  QPushButton* FStop = nullptr;
  QPushButton* FSaveRun = nullptr;
  QPushButton* FExport = nullptr;
  QPushButton* FCopy = nullptr;
  QPushButton* FOpen = nullptr;
  QProgressBar* FProgress = nullptr;
  QLabel* FProgressText = nullptr;
  QTableWidget* FCells = nullptr;
  QLabel* FAnswer = nullptr;
  QPlainTextEdit* FMessages = nullptr;
  QSvgWidget* FChart = nullptr;
  QTabWidget* FResults = nullptr;
  QPlainTextEdit* FTableText = nullptr;

  TSessionWorker FWorker;

signals:
  // A comparison began.
  void ComparisonStarted();
  // A comparison ended (after its views were taken).
  void ComparisonFinished(int End);

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  // The request the current page sets up, or false with the reason said.
  bool MakeRequest(TSessionRequest& Request);
  void Begin(std::vector<TSessionRequest> Requests);
  void ShowSnapshot(const TComparisonSnapshot& Snapshot);
  void Say(const QString& Text, bool Error);
  void OnFinished(int End);
  void SetBusy(bool Busy);
  void SaveRunAs();
  void ExportAs();
  void OpenFiles();
  void ChooseFolder();
  void LoadSettings();
  void SaveSettings() const;

  std::vector<std::string> FBaselineNames;
  bool FHaveResult = false;
  bool FStopAsked = false;
};
