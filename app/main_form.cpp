// The main window: its layout, its creation handler, the commands behind its buttons
// and the run on a worker thread that keeps the window live while children run.
#include "main_form.h"

#include <exception>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QWindow>

#include "answer_text.h"
#include "interrupt_watch.h"
#include "processor_name.h"
#include "run_error_text.h"
#include "warning_text.h"

namespace {

// What a single run answers: one run has no pairs, so the way to an answer is named.
const char* const NoVerdictFromOneRun = "No verdict from one run: Compare\u2026 answers that";

QString WarningCount(std::size_t Count) {
  return Count == 1 ? QStringLiteral("1 warning") : QString::number(Count) + QStringLiteral(" warnings");
}

}  // namespace

TMainForm::TMainForm(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("test_qvx"));
  QFont WindowFont(QStringLiteral("MS Sans Serif"), 8);
  WindowFont.setStyleHint(QFont::SansSerif);
  setFont(WindowFont);
  setMinimumSize(MinimumClientSize);
  // Until the window is shown its frame is unknown; FitFrame corrects this then.
  move(OuterGeometry.topLeft());
  resize(OuterGeometry.size());

  brun = new QPushButton(QStringLiteral("&Run"), this);

  MemoOut = new QPlainTextEdit(this);
  QFont MemoFont(QStringLiteral("Courier New"), 8);
  MemoFont.setStyleHint(QFont::TypeWriter);
  MemoFont.setFixedPitch(true);
  MemoOut->setFont(MemoFont);
  MemoOut->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoOut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoOut->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next control rather than typing a tab into the memo.
  MemoOut->setTabChangesFocus(true);

  Button1 = new QPushButton(QStringLiteral("&PutIntoClipBoard"), this);

  // The free room between Run and PutIntoClipBoard: the way into the comparison, the
  // last answer and the button that shows it whole. The answer is never a tooltip: a
  // tooltip is hidden from the keyboard and could stay painted over a busy window.
  bcompare = new QPushButton(QStringLiteral("&Compare\u2026"), this);
  StatusLine = new QLabel(this);
  StatusLine->setFocusPolicy(Qt::NoFocus);
  StatusLine->setTextFormat(Qt::PlainText);
  StatusLine->setStyleSheet(QStringLiteral("color: #8a4b00;"));
  bdetails = new QPushButton(QStringLiteral("&Details\u2026"), this);
  PlaceControls();

  setTabOrder(brun, MemoOut);
  setTabOrder(MemoOut, bcompare);
  setTabOrder(bcompare, bdetails);
  setTabOrder(bdetails, Button1);
  brun->setFocus();

  FShowError = [this](const QString& Text) { QMessageBox::critical(this, windowTitle(), Text); };
  FShowDetails = [this](const QString& Text) { QMessageBox::information(this, windowTitle(), Text); };

  connect(brun, &QPushButton::clicked, this, [this] { brunClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(bcompare, &QPushButton::clicked, this, [this] { bcompareClick(); });
  connect(bdetails, &QPushButton::clicked, this, [this] { bdetailsClick(); });

  // When idle, an interrupt ends the event loop. During a run the child runner notices
  // it, ends its child and the run's end ends the loop: the program never leaves a
  // child behind.
  if (InterruptFd() >= 0) {
    auto* Notifier = new QSocketNotifier(static_cast<qintptr>(InterruptFd()), QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this, Notifier] {
      Notifier->setEnabled(false);
      if (!Running()) QCoreApplication::exit(InterruptExitStatus(PendingInterrupt()));
    });
  }

  FMemoLines = std::make_unique<TMemoLines>(*MemoOut);
  FQueuedLines = std::make_unique<TQueuedLines>(*this, *FMemoLines);
  FormCreate();
  UpdateCommands();
}

TMainForm::~TMainForm() {
  // Nothing is shown any more: the run is only ended, its children with it.
  if (FWorker.joinable()) {
    FStop->Request();
    FWorker.join();
  }
}

void TMainForm::FormCreate() {
  AppDir = ProgramDirectory();
  FRun.FProgramDir = AppDir;
  FRun.CreateRunState(GetProcessorName());
  FBitmap = std::make_unique<QVX>();
}

bool TMainForm::ComparisonBusy() const { return FComparisonBusy && FComparisonBusy(); }

void TMainForm::brunClick() {
  if (Running() || ComparisonBusy()) return;
  RunCommand([this] {
    ShowAnswer(QString(), {});
    FStop = std::make_unique<TStopRequest>();
    FRun.FStop = FStop.get();
    FRunFailure = nullptr;
    FWorker = std::thread([this] {
      try {
        FRun.Run(*FQueuedLines);
      } catch (...) {
        FRunFailure = std::current_exception();
      }
      // After the run's last line: queued calls keep their order.
      QMetaObject::invokeMethod(this, [this] { FinishRun(); }, Qt::QueuedConnection);
    });
    setCursor(Qt::BusyCursor);
    UpdateCommands();
  });
}

void TMainForm::FinishRun() {
  if (!FWorker.joinable()) return;
  FWorker.join();
  FRun.FStop = nullptr;
  FStop.reset();
  unsetCursor();
  const std::exception_ptr Failure = std::exchange(FRunFailure, nullptr);
  RunCommand([this, &Failure] {
    if (Failure) {
      try {
        std::rethrow_exception(Failure);
      } catch (const TStopped&) {
        // Asked for by the window itself, which is closing.
        return;
      } catch (const TRunError&) {
        throw;
      } catch (...) {
        // A run that ended early still tells what it noticed up to then.
        ShowAnswer(QString(), RunWarningTexts(FRun.FRecord, FRun.FSummary));
        throw;
      }
    }
    const std::string Answer = AnswerText(FRun.FRecord, FRun.FSummary, TAudience::Window);
    ShowAnswer(QString::fromStdString(Answer.empty() ? NoVerdictFromOneRun : Answer),
               RunWarningTexts(FRun.FRecord, FRun.FSummary));
  });
  UpdateCommands();
  // An interrupt that came while the run was ending, too late for the child runner.
  if (InterruptFd() >= 0 && PendingInterrupt() != 0) QCoreApplication::exit(InterruptExitStatus(PendingInterrupt()));
  emit RunFinished();
}

void TMainForm::StopRun() {
  if (!Running()) return;
  FStop->Request();
  FinishRun();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // The child in progress is ended within its grace and reaped before the window goes.
  StopRun();
  Event->accept();
}

void TMainForm::ShowAnswer(const QString& Answer, const std::vector<std::string>& Warnings) {
  FAnswer = Answer;
  FWarnings = Warnings;
  if (Warnings.empty()) FStatusText = Answer;
  else FStatusText = WarningCount(Warnings.size()) + (Answer.isEmpty() ? QString() : QStringLiteral(". ") + Answer);
  StatusLine->setText(QFontMetrics(StatusLine->font()).elidedText(FStatusText, Qt::ElideRight, StatusLine->width()));
  UpdateCommands();
}

QString TMainForm::DetailsText() const {
  QString Text = FAnswer;
  if (!FWarnings.empty()) {
    if (!Text.isEmpty()) Text += QStringLiteral("\n\n");
    Text += WarningCount(FWarnings.size()) + QLatin1Char(':');
    for (const std::string& Warning : FWarnings) Text += QLatin1Char('\n') + QString::fromStdString(Warning);
  }
  return Text;
}

void TMainForm::UpdateCommands() {
  const bool Idle = !Running();
  brun->setEnabled(Idle && !ComparisonBusy());
  Button1->setEnabled(Idle);
  bcompare->setEnabled(Idle && static_cast<bool>(FOpenCompare));
  bdetails->setEnabled(Idle && !FStatusText.isEmpty());
}

void TMainForm::Button1Click() {
  if (Running()) return;
  RunCommand([this] { PutTextOnClipboard(MemoOut->toPlainText(), FClipboardWriter); });
}

void TMainForm::bcompareClick() {
  if (Running() || !FOpenCompare) return;
  RunCommand([this] { FOpenCompare(); });
}

void TMainForm::bdetailsClick() {
  if (FStatusText.isEmpty()) return;
  RunCommand([this] { FShowDetails(DetailsText()); });
}

void TMainForm::FitFrame() {
  const QWindow* Handle = windowHandle();
  if (Handle == nullptr) return;
  const QMargins Margins = Handle->frameMargins();
  if (Margins.isNull()) return;
  FOpeningClient = OuterGeometry.marginsRemoved(Margins).size();
  setGeometry(OuterGeometry.marginsRemoved(Margins));
  PlaceControls();
}

void TMainForm::PlaceControls() {
  const int Wider = width() - FOpeningClient.width();
  const int Taller = height() - FOpeningClient.height();
  const int Bottom = 448 + Taller;
  MemoOut->setGeometry(8, 8, 505 + Wider, 433 + Taller);
  brun->setGeometry(8, Bottom, 75, 25);
  bcompare->setGeometry(89, Bottom, 70, 25);
  StatusLine->setGeometry(165, Bottom, 135 + Wider, 25);
  bdetails->setGeometry(306 + Wider, Bottom, 64, 25);
  Button1->setGeometry(376 + Wider, Bottom, 139, 25);
  StatusLine->setText(QFontMetrics(StatusLine->font()).elidedText(FStatusText, Qt::ElideRight, StatusLine->width()));
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceControls();
}

void TMainForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // FOpenCompare is set after construction, before the window is shown.
  UpdateCommands();
}

void TMainForm::RunCommand(const std::function<void()>& Command) {
  QString Failure;
  try {
    Command();
  } catch (const TInterrupted& Interrupt) {
    // The child is ended and reaped by now; the window goes as a program ended by
    // that signal would.
    QCoreApplication::exit(InterruptExitStatus(Interrupt.FSignal));
    return;
  } catch (const TRunError& Error) {
    Failure = QString::fromStdString(ErrorDisplayText(RunErrorText(Error.FFacts, TAudience::Window)));
  } catch (const std::exception& Error) {
    Failure = QString::fromStdString(ErrorDisplayText(Error.what()));
  } catch (...) {
    Failure = QStringLiteral("Unknown error.");
  }
  if (!Failure.isEmpty()) {
    // The commands the box leaves the user are those that may run now.
    UpdateCommands();
    try {
      FShowError(Failure);
    } catch (...) {
      // Nothing may cross the event loop; a display that fails has nothing left to tell.
    }
  }
}
