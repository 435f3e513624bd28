// The main window: its fixed layout, its creation handler and the two button commands.
#include "main_form.h"

#include <exception>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWindow>

#include "interrupt_watch.h"
#include "memo_lines.h"
#include "processor_name.h"
#include "report_text.h"
#include "run_error_text.h"
#include "warning_text.h"

namespace {

// Keeps the busy cursor up for one command, however the command ends.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TMainForm::TMainForm(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("test_qvx"));
  QFont WindowFont(QStringLiteral("MS Sans Serif"), 8);
  WindowFont.setStyleHint(QFont::SansSerif);
  setFont(WindowFont);
  // Until the window is shown its frame is unknown; FitFrame corrects this then.
  move(OuterGeometry.topLeft());
  resize(OuterGeometry.size());

  brun = new QPushButton(QStringLiteral("Run"), this);
  brun->setGeometry(8, 448, 75, 25);

  MemoOut = new QPlainTextEdit(this);
  MemoOut->setGeometry(8, 8, 505, 433);
  QFont MemoFont(QStringLiteral("Courier New"), 8);
  MemoFont.setStyleHint(QFont::TypeWriter);
  MemoFont.setFixedPitch(true);
  MemoOut->setFont(MemoFont);
  MemoOut->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoOut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoOut->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next control rather than typing a tab into the memo.
  MemoOut->setTabChangesFocus(true);

  Button1 = new QPushButton(QStringLiteral("PutIntoClipBoard"), this);
  Button1->setGeometry(376, 448, 139, 25);

  // In the free room between the buttons; it never takes the focus, so the tab order
  // stays Run, memo, copy.
  WarningLine = new QLabel(this);
  WarningLine->setGeometry(89, 448, 281, 25);
  WarningLine->setFocusPolicy(Qt::NoFocus);
  WarningLine->setTextFormat(Qt::PlainText);
  WarningLine->setStyleSheet(QStringLiteral("color: #8a4b00;"));

  setTabOrder(brun, MemoOut);
  setTabOrder(MemoOut, Button1);
  brun->setFocus();

  FShowError = [this](const QString& Text) {
    QMessageBox::critical(this, windowTitle(), Text);
  };

  connect(brun, &QPushButton::clicked, this, [this] { brunClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // When idle, an interrupt ends the event loop; during a run the child runner
  // notices it and the command ends the loop instead.
  if (InterruptFd() >= 0) {
    auto* Notifier = new QSocketNotifier(static_cast<qintptr>(InterruptFd()), QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [Notifier] {
      Notifier->setEnabled(false);
      QCoreApplication::exit(InterruptExitStatus(PendingInterrupt()));
    });
  }

  FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
  AppDir = ProgramDirectory();
  FRun.FProgramDir = AppDir;
  FRun.CreateRunState(GetProcessorName());
  FBitmap = std::make_unique<QVX>();
}

void TMainForm::brunClick() {
  RunCommand([this] {
    TWaitCursor Busy;
    TMemoLines Memo(*MemoOut);
    ShowRunWarnings({});
    try {
      FRun.Run(Memo);
    } catch (const TRunError&) {
      throw;
    } catch (...) {
      // A run that ended early still tells what it noticed up to then.
      ShowRunWarnings(RunWarningTexts(FRun.FRecord, FRun.FSummary));
      throw;
    }
    ShowRunWarnings(RunWarningTexts(FRun.FRecord, FRun.FSummary));
  });
}

void TMainForm::ShowRunWarnings(const std::vector<std::string>& Warnings) {
  if (Warnings.empty()) {
    WarningLine->clear();
    WarningLine->setToolTip(QString());
    return;
  }
  const QString Count = Warnings.size() == 1 ? QStringLiteral("1 warning") : QString::number(Warnings.size()) + QStringLiteral(" warnings");
  const QString Line = Count + QStringLiteral("; verdict: ") + QString::fromStdString(VerdictCommand());
  WarningLine->setText(QFontMetrics(WarningLine->font()).elidedText(Line, Qt::ElideRight, WarningLine->width()));
  QString Full;
  for (const std::string& Warning : Warnings) Full += QString::fromStdString(Warning) + QLatin1Char('\n');
  WarningLine->setToolTip(Full + QString::fromStdString(VerdictAdvice()));
}

void TMainForm::Button1Click() {
  RunCommand([this] { PutTextOnClipboard(MemoOut->toPlainText(), FClipboardWriter); });
}

void TMainForm::FitFrame() {
  const QWindow* Handle = windowHandle();
  if (Handle == nullptr) return;
  const QMargins Margins = Handle->frameMargins();
  if (Margins.isNull()) return;
  setGeometry(OuterGeometry.marginsRemoved(Margins));
}

void TMainForm::RunCommand(const std::function<void()>& Command) {
  if (FBusy) return;
  FBusy = true;
  QString Failure;
  try {
    Command();
  } catch (const TInterrupted& Interrupt) {
    // The child is ended and reaped by now; the window goes as a program ended by
    // that signal would.
    FBusy = false;
    QCoreApplication::exit(InterruptExitStatus(Interrupt.FSignal));
    return;
  } catch (const TRunError& Error) {
    Failure = QString::fromStdString(ErrorDisplayText(RunErrorText(Error.FFacts, TAudience::Window)));
  } catch (const std::exception& Error) {
    Failure = QString::fromStdString(ErrorDisplayText(Error.what()));
  } catch (...) {
    Failure = QStringLiteral("Unknown error.");
  }
  FBusy = false;
  if (!Failure.isEmpty()) {
    try {
      FShowError(Failure);
    } catch (...) {
      // Nothing may cross the event loop; a display that fails has nothing left to tell.
    }
  }
}
