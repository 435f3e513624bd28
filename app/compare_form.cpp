// The comparison window's controls and commands; the session runs on the worker.
#include "compare_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QSvgWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "output_file.h"
#include "record_limits.h"
#include "saved_baselines.h"

namespace {

// Builds the comparison window and carries each session from the controls to the worker and back.
// StartComparison and OpenSavedRuns both end in Begin, which clears the old result, marks the
// window busy and starts FWorker; the worker's signals then update the progress and the table
// until OnFinished joins it and takes over the final texts. FHaveResult and the busy state decide
// which commands are enabled, so FHaveResult has to be set before SetBusy is called. Settings are
// read at the end of construction and written on start, on close and on destruction.
QString Text(const std::string& Value) { return QString::fromStdString(Value); }

// A verdict's colour in the table: calls in colour, the rest plain.
QColor VerdictColour(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster: return QColor(0xc8, 0xf0, 0xc8);
    case TVerdict::SlightlyFaster:
    case TVerdict::FasterUnsized: return QColor(0xe4, 0xf6, 0xe4);
    case TVerdict::Slower: return QColor(0xf6, 0xc4, 0xc4);
    case TVerdict::SlightlySlower:
    case TVerdict::SlowerUnsized: return QColor(0xfa, 0xe2, 0xe2);
    case TVerdict::Same: return QColor(0xdc, 0xe8, 0xf6);
    case TVerdict::NoClearDifference: break;
  }
  // An invalid colour means no background of its own; ShowSnapshot tests isValid and leaves such a
  // cell plain.
  return QColor();
}

// A negative time is unknown and gives an empty text. Below 90 the text is in whole seconds, from
// there on in minutes with one decimal: 45 gives "45 s", 90 gives "1.5 min".
QString SecondsText(double Seconds) {
  if (Seconds < 0) return QString();
  if (Seconds < 90) return QString::number(Seconds, 'f', 0) + QStringLiteral(" s");
  return QString::number(Seconds / 60.0, 'f', 1) + QStringLiteral(" min");
}

// The formats Export offers, by the filter the file dialog shows.
struct TExportFormat {
  // The name SaveView passes to the worker to choose the kind of output.
  const char* FName;
  const char* FFilter;
};
// ExportAs finds the format by comparing the filter text, so each filter text must differ from the
// others.
constexpr TExportFormat ExportFormats[] = {
    {"html", "HTML page (*.html)"}, {"markdown", "Markdown (*.md)"}, {"csv", "CSV (*.csv)"}};

}  // namespace

// Qt::Window makes this a window of its own even when it has a parent. Controls created here
// without a parent get one when they are added to a layout, tab or splitter, and are deleted with
// the form.
TCompareForm::TCompareForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setWindowTitle(QStringLiteral("test_qvx: compare"));
  auto* Layout = new QVBoxLayout(this);

  // The three questions.
  FQuestions = new QTabWidget(this);
  auto* Allocators = new QWidget;
  auto* AllocatorForm = new QFormLayout(Allocators);
  FTimeLimit = new QSpinBox;
  FTimeLimit->setRange(1, static_cast<int>(MostMaxSeconds));
  FTimeLimit->setSuffix(QStringLiteral(" s"));
  FTimeLimit->setValue(120);
  AllocatorForm->addRow(QStringLiteral("&Time limit:"), FTimeLimit);
  FMinEffect = new QDoubleSpinBox;
  // The box works in percent, while the limits and the request hold fractions: 0.02 shows as 2.0
  // %. MakeRequest divides by 100 again.
  FMinEffect->setRange(LeastMinEffect * 100.0, MostMinEffect * 100.0);
  FMinEffect->setDecimals(1);
  FMinEffect->setSuffix(QStringLiteral(" %"));
  FMinEffect->setValue(DefaultMinEffect * 100.0);
  AllocatorForm->addRow(QStringLiteral("Smallest difference that &matters:"), FMinEffect);
  FFilter = new QLineEdit;
  FFilter->setPlaceholderText(QStringLiteral("every cell; e.g. alpha, 256x256, \"alpha*,800x600\""));
  AllocatorForm->addRow(QStringLiteral("&Cells:"), FFilter);
  FClock = new QComboBox;
  // The order of the entries counts: MakeRequest takes index 0 as processor time, and the settings
  // store the index.
  FClock->addItem(QStringLiteral("processor time"));
  FClock->addItem(QStringLiteral("wall clock"));
  AllocatorForm->addRow(QStringLiteral("C&lock:"), FClock);
  // The tabs must be added in the order of TQuestion, because page indexes are compared with its
  // values throughout the form.
  FQuestions->addTab(Allocators, QStringLiteral("&Is FastMM faster here?"));

  auto* Builds = new QWidget;
  auto* BuildLayout = new QVBoxLayout(Builds);
  auto* FolderRow = new QHBoxLayout;
  FAgainstFolder = new QRadioButton(QStringLiteral("Another build's &folder:"));
  FAgainstFolder->setChecked(true);
  FAgainstDir = new QLineEdit;
  auto* Browse = new QPushButton(QStringLiteral("&Browse…"));
  FolderRow->addWidget(FAgainstFolder);
  FolderRow->addWidget(FAgainstDir, 1);
  FolderRow->addWidget(Browse);
  BuildLayout->addLayout(FolderRow);
  auto* BaselineRow = new QHBoxLayout;
  // Both radio buttons end up as children of Builds, and Qt makes radio buttons with the same
  // parent exclusive, so no button group is needed.
  FAgainstBaseline = new QRadioButton(QStringLiteral("A saved &baseline:"));
  auto* Refresh = new QPushButton(QStringLiteral("Re&fresh"));
  BaselineRow->addWidget(FAgainstBaseline, 1);
  BaselineRow->addWidget(Refresh);
  BuildLayout->addLayout(BaselineRow);
  FBaselines = new QListWidget;
  FBaselines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FBaselines->setMaximumHeight(72);
  BuildLayout->addWidget(FBaselines);
  auto* SaveRow = new QHBoxLayout;
  FSaveAsBaseline = new QCheckBox(QStringLiteral("Sa&ve this build's run as baseline:"));
  FBaselineName = new QLineEdit;
  FBaselineName->setPlaceholderText(QStringLiteral("before"));
  SaveRow->addWidget(FSaveAsBaseline);
  SaveRow->addWidget(FBaselineName, 1);
  // The same layout under a second name: the time limit sits in the row of the baseline name.
  auto* BuildLimitRow = SaveRow;
  FBuildTimeLimit = new QSpinBox;
  FBuildTimeLimit->setRange(1, static_cast<int>(MostMaxSeconds));
  FBuildTimeLimit->setSuffix(QStringLiteral(" s"));
  FBuildTimeLimit->setValue(static_cast<int>(DefaultMaxSeconds));
  auto* BuildLimitLabel = new QLabel(QStringLiteral("T&ime limit:"));
  // QFormLayout ties a label to its field by itself; in this plain row the buddy must be set, or
  // the label's Alt key would not reach the box.
  BuildLimitLabel->setBuddy(FBuildTimeLimit);
  BuildLimitRow->addWidget(BuildLimitLabel);
  BuildLimitRow->addWidget(FBuildTimeLimit);
  BuildLayout->addLayout(SaveRow);
  FQuestions->addTab(Builds, QStringLiteral("&Did my change make it slower?"));

  auto* Saved = new QWidget;
  auto* SavedLayout = new QVBoxLayout(Saved);
  SavedLayout->addWidget(new QLabel(QStringLiteral(
      "Draws result files saved before (Save run here, or the console runner's --format json)\n"
      "with their verdicts, as the console runner's --from does. No child is started.")));
  FOpen = new QPushButton(QStringLiteral("&Open saved runs…"));
  FOpen->setShortcut(QKeySequence::Open);
  SavedLayout->addWidget(FOpen, 0, Qt::AlignLeft);
  SavedLayout->addStretch(1);
  FQuestions->addTab(Saved, QStringLiteral("Sa&ved runs"));
  // The questions take the room they need; the results take the rest.
  FQuestions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  Layout->addWidget(FQuestions);

  // The commands.
  auto* Commands = new QHBoxLayout;
  FStart = new QPushButton(QStringLiteral("&Start"));
  FStart->setToolTip(QStringLiteral("Start the comparison (Ctrl+Return)"));
  FStop = new QPushButton(QStringLiteral("S&top"));
  FStop->setToolTip(QStringLiteral("Stop it, keeping the cells judged so far (Esc)"));
  FSaveRun = new QPushButton(QStringLiteral("Save &run…"));
  FSaveRun->setToolTip(QStringLiteral("Save the comparison as a result file (Ctrl+S)"));
  FExport = new QPushButton(QStringLiteral("&Export…"));
  FExport->setToolTip(QStringLiteral("Write it as an HTML page, Markdown or CSV (Ctrl+E)"));
  FCopy = new QPushButton(QStringLiteral("Cop&y"));
  FCopy->setToolTip(QStringLiteral("Copy its table as text (Ctrl+Shift+C)"));
  for (QPushButton* Button : {FStart, FStop, FSaveRun, FExport, FCopy}) Commands->addWidget(Button);
  Commands->addStretch(1);
  Layout->addLayout(Commands);

  // Progress.
  auto* ProgressRow = new QHBoxLayout;
  FProgress = new QProgressBar;
  // A range of 0 to 1 at value 0 draws an empty bar. With 0 to 0 Qt would show its moving busy
  // indicator.
  FProgress->setRange(0, 1);
  FProgress->setValue(0);
  FProgressText = new QLabel;
  ProgressRow->addWidget(FProgress, 1);
  ProgressRow->addWidget(FProgressText, 2);
  Layout->addLayout(ProgressRow);

  // What was found.
  FAnswer = new QLabel;
  FAnswer->setWordWrap(true);
  FAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FAnswer->setStyleSheet(QStringLiteral("font-weight: bold;"));
  Layout->addWidget(FAnswer);
  FResults = new QTabWidget;
  FCells = new QTableWidget;
  FCells->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FCells->verticalHeader()->setVisible(false);
  FResults->addTab(FCells, QStringLiteral("Cells"));
  FChart = new QSvgWidget;
  FResults->addTab(FChart, QStringLiteral("Chart"));
  FTableText = new QPlainTextEdit;
  FTableText->setReadOnly(true);
  FTableText->setLineWrapMode(QPlainTextEdit::NoWrap);
  FTableText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FResults->addTab(FTableText, QStringLiteral("Table"));
  FMessages = new QPlainTextEdit;
  FMessages->setReadOnly(true);
  FMessages->setMaximumHeight(80);
  FMessages->setPlaceholderText(QStringLiteral("Warnings and messages"));
  auto* Split = new QSplitter(Qt::Vertical);
  Split->addWidget(FResults);
  Split->addWidget(FMessages);
  Split->setStretchFactor(0, 4);
  Layout->addWidget(Split, 1);

  // Every command has a key.
  new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this, [this] { if (FStart->isEnabled()) StartComparison(); });
  new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { if (FStop->isEnabled()) StopComparison(); });
  new QShortcut(QKeySequence::Save, this, [this] { if (FSaveRun->isEnabled()) SaveRunAs(); });
  new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this, [this] { if (FExport->isEnabled()) ExportAs(); });
  new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this, [this] { if (FCopy->isEnabled()) CopyTable(); });
  new QShortcut(QKeySequence::Close, this, [this] { close(); });

  connect(FStart, &QPushButton::clicked, this, [this] { StartComparison(); });
  connect(FStop, &QPushButton::clicked, this, [this] { StopComparison(); });
  connect(FSaveRun, &QPushButton::clicked, this, [this] { SaveRunAs(); });
  connect(FExport, &QPushButton::clicked, this, [this] { ExportAs(); });
  connect(FCopy, &QPushButton::clicked, this, [this] { CopyTable(); });
  connect(FOpen, &QPushButton::clicked, this, [this] { OpenFiles(); });
  connect(Browse, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(Refresh, &QPushButton::clicked, this, [this] { RefreshBaselines(); });
  connect(FBaselines, &QListWidget::itemSelectionChanged, this, [this] { FAgainstBaseline->setChecked(true); });
  // textEdited comes only from the user's typing, not from setText. Loading the settings therefore
  // leaves the choice alone, and ChooseFolder has to check the button itself.
  connect(FAgainstDir, &QLineEdit::textEdited, this, [this] { FAgainstFolder->setChecked(true); });
  // The baselines are listed on the first visit to the page, not at start-up. The hint or error
  // row of an empty or failed listing counts as an entry, so after that only Refresh reads the
  // directory again.
  connect(FQuestions, &QTabWidget::currentChanged, this, [this](int Page) {
    FStart->setEnabled(!Busy() && Page != static_cast<int>(TQuestion::SavedRuns));
    if (Page == static_cast<int>(TQuestion::Builds) && FBaselines->count() == 0) RefreshBaselines();
  });

  // With this form as the context object, Qt runs these lambdas in the form's thread even when the
  // signal is emitted in another, so they may touch the controls.
  connect(&FWorker, &TSessionWorker::StartBegins, this,
          [this](int Index, int Count, double Elapsed, double Left, const QString& What) {
            // At least 1, so that a count of 0 does not turn the bar into the busy indicator.
            FProgress->setRange(0, std::max(Count, 1));
            // Index counts from 0 and names the start now beginning, so the bar shows the starts
            // already done: at "Start 3 of 10" it stands at 2.
            FProgress->setValue(Index);
            // The last two texts go in through one call of arg, which fills both places at once; a
            // % sign followed by a digit in What is then not taken for a place to fill.
            QString Line = QStringLiteral("Start %1 of %2: %3 · %4 elapsed").arg(Index + 1).arg(Count).arg(What, SecondsText(Elapsed));
            if (Left >= 0) Line += QStringLiteral(" · about %1 left").arg(SecondsText(Left));
            FProgressText->setText(Line);
          });
  connect(&FWorker, &TSessionWorker::RoundJudged, this,
          [this](int Round, int Settled, int Cells, double Elapsed, double Left) {
            ShowSnapshot(FWorker.Snapshot());
            // Round 0 refreshes the table only and leaves the progress text as it is.
            if (Round == 0) return;
            QString Line = QStringLiteral("Round %1: %2 of %3 cells settled · %4 elapsed")
                               .arg(Round)
                               .arg(Settled)
                               .arg(Cells)
                               .arg(SecondsText(Elapsed));
            // Here an estimate of exactly 0 is left out as well, whereas the line for a single
            // start shows it.
            if (Left > 0) Line += QStringLiteral(" · about %1 left").arg(SecondsText(Left));
            FProgressText->setText(Line);
          });
  connect(&FWorker, &TSessionWorker::Said, this, [this](const QString& Line, bool Error) { Say(Line, Error); });
  connect(&FWorker, &TSessionWorker::Finished, this, [this](int End) { OnFinished(End); });

  // Sets the first state of the buttons before the settings are loaded. LoadSettings comes after
  // the connections, so that restoring the page runs the currentChanged handler and fills the
  // baseline list when that page was the last one used.
  SetBusy(false);
  LoadSettings();
}

TCompareForm::~TCompareForm() {
  // The program may end with this window open: its comparison ends here and its
  // settings are kept.
  FWorker.Stop();
  // Waits until the worker has ended, before the controls and FWorker itself are destroyed.
  // OnFinished and closeEvent call Join too, so it has to bear being called again for a session
  // already joined.
  FWorker.Join();
  SaveSettings();
}

bool TCompareForm::Busy() const { return FWorker.Running(); }

// Switches the controls between running and idle. The three result commands also need FHaveResult,
// so a caller that changes it does so first.
void TCompareForm::SetBusy(bool Busy) {
  FQuestions->setEnabled(!Busy);
  FStart->setEnabled(!Busy && FQuestions->currentIndex() != static_cast<int>(TQuestion::SavedRuns));
  FStop->setEnabled(Busy);
  FOpen->setEnabled(!Busy);
  for (QPushButton* Button : {FSaveRun, FExport, FCopy}) Button->setEnabled(!Busy && FHaveResult);
  // Qt keeps override cursors on a stack, so each call with true needs one with false to match:
  // Begin makes the first, OnFinished the second. The test for null is for the constructor's call,
  // when there may be nothing to take off.
  if (Busy) QApplication::setOverrideCursor(Qt::BusyCursor);
  else if (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
}

void TCompareForm::Say(const QString& Line, bool Error) {
  FMessages->appendPlainText(Error ? QStringLiteral("Error: ") + Line : Line);
}

// Fills Request from the controls. On false the reason has been put into the messages and Request
// is only partly filled, so the caller must drop it.
bool TCompareForm::MakeRequest(TSessionRequest& Request) {
  Request.FProgramDir = FProgramDir;
  Request.FAdaptive = true;
  Request.FRun.FRepeat = DefaultFirstRound;
  // The smallest difference, the clock and the filter stand on the first page but go into the
  // request for both questions; only the time limit is separate for each.
  Request.FMinEffect = FMinEffect->value() / 100.0;
  Request.FMinEffectGiven = true;
  Request.FClock = FClock->currentIndex() == 0 ? TClock::Processor : TClock::Wall;
  Request.FClockGiven = true;
  Request.FRun.FFilter = FFilter->text().trimmed().toStdString();
  if (FQuestions->currentIndex() == static_cast<int>(TQuestion::Allocators)) {
    Request.FRun.FMaxSeconds = FTimeLimit->value();
    return true;
  }
  Request.FRun.FMaxSeconds = FBuildTimeLimit->value();
  if (FSaveAsBaseline->isChecked()) {
    Request.FSaveBaseline = FBaselineName->text().trimmed().toStdString();
    // An empty answer means the name can be used. The trimmed name is the one checked and saved,
    // while the message quotes it as typed.
    if (const std::string Problem = BaselineNameProblem(Request.FSaveBaseline); !Problem.empty()) {
      Say(QStringLiteral("Save as baseline '%1': %2").arg(FBaselineName->text(), Text(Problem)), true);
      return false;
    }
  }
  if (FAgainstFolder->isChecked()) {
    if (FAgainstDir->text().trimmed().isEmpty()) {
      // Saving a baseline alone needs no other build: this build against itself is
      // FastMM against Default.
      if (!Request.FSaveBaseline.empty()) return true;
      Say(QStringLiteral("Choose another build's folder, or a saved baseline."), true);
      return false;
    }
    Request.FAgainstGiven = true;
    Request.FAgainst = FAgainstDir->text().trimmed().toStdString();
    return true;
  }
  const int Row = FBaselines->currentRow();
  // The row is -1 when no entry is current. An empty name marks a hint row or a baseline that
  // cannot serve; such a row can still be current although it cannot be selected, so the name is
  // tested too.
  if (Row < 0 || static_cast<std::size_t>(Row) >= FBaselineNames.size() || FBaselineNames[static_cast<std::size_t>(Row)].empty()) {
    Say(QStringLiteral("Choose a saved baseline."), true);
    return false;
  }
  Request.FCompareBaseline = FBaselineNames[static_cast<std::size_t>(Row)];
  return true;
}

// True once the worker has been started. The messages are cleared before the checks, so those
// shown afterwards belong to this attempt, and the settings are saved only when the controls gave
// a usable request.
bool TCompareForm::StartComparison() {
  if (Busy()) return false;
  TSessionRequest Request;
  FMessages->clear();
  // The callback is optional; without one, no other run is assumed.
  if (FOtherRunBusy && FOtherRunBusy()) {
    Say(QStringLiteral("The main window's Run is in progress: Start once it has ended."), true);
    return false;
  }
  if (!MakeRequest(Request)) return false;
  SaveSettings();
  Begin({std::move(Request)});
  return true;
}

bool TCompareForm::OpenSavedRuns(const QStringList& Files) {
  // An empty list, as from a cancelled dialog, returns before anything is cleared, so the result
  // on show stays.
  if (Busy() || Files.isEmpty()) return false;
  FMessages->clear();
  std::vector<TSessionRequest> Requests;
  for (const QString& File : Files) {
    // This reference holds only until the next emplace_back, which may move the vector's elements;
    // it is not used beyond its own turn of the loop.
    TSessionRequest& Request = Requests.emplace_back();
    Request.FTask = TSessionTask::From;
    Request.FFrom = File.toStdString();
  }
  Begin(std::move(Requests));
  return true;
}

// Takes one or more requests as a single session. The callers have already made sure that none is
// running.
void TCompareForm::Begin(std::vector<TSessionRequest> Requests) {
  FHaveResult = false;
  FStopAsked = false;
  FAnswer->clear();
  FCells->clear();
  FCells->setRowCount(0);
  FCells->setColumnCount(0);
  FChart->load(QByteArray());
  FTableText->clear();
  FProgress->setRange(0, 1);
  FProgress->setValue(0);
  FProgressText->setText(QStringLiteral("Starting…"));
  // Before the worker starts, so the commands are already disabled when its first signal is
  // handled.
  SetBusy(true);
  FWorker.Start(std::move(Requests));
  emit ComparisonStarted();
}

void TCompareForm::StopComparison() {
  if (!Busy()) return;
  FProgressText->setText(QStringLiteral("Stopping…"));
  // Lets OnFinished tell a stopped session from a completed one. The window stays busy until
  // Finished arrives.
  FStopAsked = true;
  FWorker.Stop();
}

// Rebuilds the whole table from the snapshot, during a session after each judged round and once
// more at its end.
void TCompareForm::ShowSnapshot(const TComparisonSnapshot& Snapshot) {
  // One repaint for the whole table, not one per cell.
  FCells->setUpdatesEnabled(false);
  FCells->setColumnCount(static_cast<int>(Snapshot.FHeaders.size()));
  QStringList Headers;
  for (const std::string& Header : Snapshot.FHeaders) Headers << Text(Header);
  FCells->setHorizontalHeaderLabels(Headers);
  FCells->setRowCount(static_cast<int>(Snapshot.FRows.size()));
  for (std::size_t R = 0; R < Snapshot.FRows.size(); ++R) {
    const TSnapshotRow& Row = Snapshot.FRows[R];
    for (std::size_t C = 0; C < Row.FTexts.size(); ++C) {
      auto* Item = new QTableWidgetItem(Text(Row.FTexts[C]));
      // FNumeric may be shorter than the row; columns beyond it keep the default alignment.
      if (C < Snapshot.FNumeric.size() && Snapshot.FNumeric[C]) Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Only the verdict column is coloured, and only for a judged row, since FVerdict of any
      // other row is no result yet.
      if (static_cast<int>(C) == Snapshot.FVerdictColumn && Row.FJudged) {
        if (const QColor Colour = VerdictColour(Row.FVerdict); Colour.isValid()) Item->setBackground(Colour);
      }
      // The table takes ownership of Item and deletes the one that was in this place, so repeated
      // snapshots do not pile up.
      FCells->setItem(static_cast<int>(R), static_cast<int>(C), Item);
    }
  }
  FCells->resizeColumnsToContents();
  FCells->setUpdatesEnabled(true);
  FAnswer->setText(Text(Snapshot.FAnswer));
  FResults->setTabText(0, Text(Snapshot.FTitle.empty() ? "Cells" : Snapshot.FTitle));
}

void TCompareForm::OnFinished(int End) {
  // Joined first, so that the snapshot, tables and chart are read after the worker has ended and
  // cannot change in between.
  FWorker.Join();
  const TComparisonSnapshot Snapshot = FWorker.Snapshot();
  // The text decides, not End: a stopped session that judged some cells has a result to save,
  // export and copy. When there is none, the table and the chart stay as they were.
  FHaveResult = !FWorker.TablesText().empty();
  if (FHaveResult) {
    ShowSnapshot(Snapshot);
    FTableText->setPlainText(Text(FWorker.TablesText()));
    const std::string Svg = FWorker.ChartSvg();
    FChart->load(QByteArray::fromStdString(Svg));
    for (const std::string& Warning : Snapshot.FWarnings) Say(Text(Warning), false);
  }
  const auto Ended = static_cast<TSessionEnd>(End);
  FProgress->setValue(FProgress->maximum());
  // Tested before FStopAsked, so a session that could not start says so even if Stop was pressed
  // meanwhile.
  if (Ended == TSessionEnd::Refused) FProgressText->setText(QStringLiteral("Could not start: see the messages."));
  else if (FStopAsked) FProgressText->setText(FHaveResult ? QStringLiteral("Stopped: the cells judged until then are kept.")
                                                          : QStringLiteral("Stopped."));
  else FProgressText->setText(QStringLiteral("Done."));
  // After FHaveResult is set, because SetBusy reads it to enable Save run, Export and Copy.
  SetBusy(false);
  if (FHaveResult && FOnAnswer) FOnAnswer(Text(Snapshot.FAnswer), Snapshot.FWarnings);
  emit ComparisonFinished(End);
}

// Writes the current result in the given format. It returns false after a message when there is
// nothing to save or the file could not be written, and lets no std::exception out.
bool TCompareForm::SaveView(const char* Format, const QString& Path) {
  const std::string View = FWorker.View(Format);
  if (View.empty()) {
    Say(QStringLiteral("Nothing to save yet: run or open a comparison first."), true);
    return false;
  }
  try {
    WriteSessionFile(Path.toStdString(), View);
  } catch (const std::exception& Error) {
    Say(Text(Error.what()), true);
    return false;
  }
  Say(QStringLiteral("Saved %1").arg(Path), false);
  return true;
}

void TCompareForm::CopyTable() {
  // The clipboard writer can be replaced and may throw. The error is caught here because an
  // exception must not pass through Qt's event handling. An empty table text leaves the clipboard
  // as it was.
  try {
    PutTextOnClipboard(Text(FWorker.TablesText()), FClipboardWriter);
  } catch (const std::exception& Error) {
    Say(Text(Error.what()), true);
  }
}

void TCompareForm::SaveRunAs() {
  const QString Path = QFileDialog::getSaveFileName(this, QStringLiteral("Save run"), QStringLiteral("run.json"),
                                                    QStringLiteral("Result file (*.json)"));
  // The path is empty when the user cancelled the dialog.
  if (!Path.isEmpty()) SaveView("json", Path);
}

void TCompareForm::ExportAs() {
  QStringList Filters;
  for (const TExportFormat& Format : ExportFormats) Filters << QString::fromLatin1(Format.FFilter);
  QString Chosen;
  const QString Path = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QStringLiteral("report.html"),
                                                    Filters.join(QStringLiteral(";;")), &Chosen);
  if (Path.isEmpty()) return;
  // The dialog gives back the chosen filter's text, so the format is found by comparing it with
  // the same texts. The filter decides, not the suffix of the file name.
  for (const TExportFormat& Format : ExportFormats)
    if (Chosen == QString::fromLatin1(Format.FFilter)) SaveView(Format.FName, Path);
}

void TCompareForm::OpenFiles() {
  const QStringList Files = QFileDialog::getOpenFileNames(this, QStringLiteral("Open saved runs"), QString(),
                                                          QStringLiteral("Result files (*.json);;All files (*)"));
  OpenSavedRuns(Files);
}

void TCompareForm::ChooseFolder() {
  const QString Dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Another build's folder"), FAgainstDir->text());
  if (Dir.isEmpty()) return;
  // setText sends no textEdited, so the next line has to switch the choice to the folder.
  FAgainstDir->setText(Dir);
  FAgainstFolder->setChecked(true);
}

void TCompareForm::RefreshBaselines() {
  FBaselines->clear();
  // FBaselineNames runs parallel to the rows of FBaselines, and MakeRequest looks names up by row.
  // Each branch below must therefore add exactly one name for each row, also for a row that holds
  // only a hint.
  FBaselineNames.clear();
  std::vector<TBaselineManifest> Baselines;
  try {
    Baselines = ListBaselines(BaselinesDirectory());
  } catch (const std::exception& Error) {
    FBaselines->addItem(QStringLiteral("No baselines: %1").arg(Text(Error.what())));
    // The empty name stands for the error row and keeps it from being taken as a baseline.
    FBaselineNames.emplace_back();
    return;
  }
  if (Baselines.empty()) {
    FBaselines->addItem(QStringLiteral("No baseline saved yet: tick \"Save this build's run as baseline\" and Start."));
    FBaselineNames.emplace_back();
    return;
  }
  // The console runner's listing, a line each; one that cannot serve says why and
  // cannot be chosen.
  const std::vector<std::string> Lines = BaselineListLines(Baselines);
  for (std::size_t I = 0; I < Baselines.size(); ++I) {
    // Should there be fewer lines than baselines, the bare name is shown in place of the missing
    // line.
    auto* Item = new QListWidgetItem(Text(I < Lines.size() ? Lines[I] : Baselines[I].FName));
    if (!Baselines[I].FProblem.empty()) Item->setFlags(Item->flags() & ~Qt::ItemIsSelectable);
    FBaselines->addItem(Item);
    FBaselineNames.push_back(Baselines[I].FProblem.empty() ? Baselines[I].FName : std::string());
  }
}

void TCompareForm::closeEvent(QCloseEvent* Event) {
  // Closing ends a comparison in progress: its children go with it.
  if (Busy()) {
    FWorker.Stop();
    // Blocks the window's thread until the worker has ended, so closing can take a moment while a
    // child is being stopped.
    FWorker.Join();
  }
  SaveSettings();
  QWidget::closeEvent(Event);
}

// Restores what SaveSettings wrote; the group and the keys must be the same in both. Where nothing
// was stored, the limits and the smallest difference keep the values the constructor gave them.
void TCompareForm::LoadSettings() {
  QSettings Settings;
  Settings.beginGroup(QStringLiteral("compare"));
  if (const QByteArray Geometry = Settings.value(QStringLiteral("geometry")).toByteArray(); !Geometry.isEmpty())
    restoreGeometry(Geometry);
  else
    resize(900, 760);
  FQuestions->setCurrentIndex(Settings.value(QStringLiteral("question"), 0).toInt());
  // The spin boxes pull a stored value into their range, so an entry of 0 seconds becomes 1.
  FTimeLimit->setValue(Settings.value(QStringLiteral("time_limit"), FTimeLimit->value()).toInt());
  FBuildTimeLimit->setValue(Settings.value(QStringLiteral("build_time_limit"), FBuildTimeLimit->value()).toInt());
  // Stored in percent, as the box shows it, not as the fraction used in the request.
  FMinEffect->setValue(Settings.value(QStringLiteral("min_effect"), FMinEffect->value()).toDouble());
  FFilter->setText(Settings.value(QStringLiteral("filter")).toString());
  FClock->setCurrentIndex(Settings.value(QStringLiteral("clock"), 0).toInt());
  FAgainstDir->setText(Settings.value(QStringLiteral("against")).toString());
  FBaselineName->setText(Settings.value(QStringLiteral("baseline_name")).toString());
}

// The choice between folder and baseline, the selected baseline and the tick for saving one are
// not stored: a new window starts with the folder chosen and the tick off.
void TCompareForm::SaveSettings() const {
  QSettings Settings;
  Settings.beginGroup(QStringLiteral("compare"));
  Settings.setValue(QStringLiteral("geometry"), saveGeometry());
  Settings.setValue(QStringLiteral("question"), FQuestions->currentIndex());
  Settings.setValue(QStringLiteral("time_limit"), FTimeLimit->value());
  Settings.setValue(QStringLiteral("build_time_limit"), FBuildTimeLimit->value());
  Settings.setValue(QStringLiteral("min_effect"), FMinEffect->value());
  Settings.setValue(QStringLiteral("filter"), FFilter->text());
  Settings.setValue(QStringLiteral("clock"), FClock->currentIndex());
  Settings.setValue(QStringLiteral("against"), FAgainstDir->text());
  Settings.setValue(QStringLiteral("baseline_name"), FBaselineName->text());
}
