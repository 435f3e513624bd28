// Program entry: the application object, the main window, the message loop.
// The bitmap library has already started by now (its static initialisation).
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench_run.h"
#include "interrupt_watch.h"
#include "compare_form.h"
#include "main_form.h"
#include "stall_probe.h"

namespace {

bool IsSet(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != '\0';
}

// --help and --version, and a start without a display, are answered before the
// toolkit starts: without a display it would abort the program. Returns the exit
// status, or -1 when the window is to open.
int AnswerWithoutWindow(int Argc, char** Argv) {
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--help") == 0 || std::strcmp(Argv[I], "-h") == 0) {
      std::fputs(
          "Usage: test_qvx [--help | --version]\n"
          "Opens the benchmark window: Run starts bench_std.exe and bench_fmm.exe from this\n"
          "program's directory and shows their result table, PutIntoClipBoard copies it.\n"
          "Compare opens the comparison window: FastMM against Default, this build against\n"
          "another or a saved baseline, and saved runs, with verdicts as the console runner's.\n"
          "test_qvx_cli runs the same benchmark in a terminal.\n"
          "  --help     show this help\n"
          "  --version  show the version\n",
          stdout);
      return 0;
    }
    if (std::strcmp(Argv[I], "--version") == 0) {
      std::printf("test_qvx %s\n", QVX_VERSION);
      return 0;
    }
  }
  // The platform variable may name a display-less platform such as offscreen.
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
    std::fputs("test_qvx: no display found; test_qvx_cli runs the same benchmark in a terminal.\n",
               stderr);
    return 1;
  }
  return -1;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (const int Status = AnswerWithoutWindow(Argc, Argv); Status >= 0) return Status;

  // The window reads no other argument: the toolkit is shown none either.
  static char ProgramName[] = "test_qvx";
  static char* Arguments[] = {ProgramName, nullptr};
  static int ArgumentCount = 1;
  QApplication Application(ArgumentCount, Arguments);
  // Where the comparison window keeps its size and last settings.
  QCoreApplication::setOrganizationName(QStringLiteral("test_qvx"));
  QCoreApplication::setApplicationName(QStringLiteral("test_qvx"));
  // Before the window: it listens for interrupts only when they are watched.
  WatchInterrupts();

  int Result = 0;
  {
    // Only for scripts/gui_measure.sh's stall mode.
    std::unique_ptr<TStallProbe> StallProbe;
    if (IsSet("QVX_MEASURE_STALL")) StallProbe = std::make_unique<TStallProbe>();
    TMainForm MainForm;
    // The comparison window belongs to the main window: it is made at its first use
    // and goes with it, a comparison in progress stopped.
    TCompareForm* Compare = nullptr;
    MainForm.FOpenCompare = [&MainForm, &Compare] {
      if (Compare == nullptr) {
        Compare = new TCompareForm(&MainForm);
        Compare->FOnAnswer = [&MainForm](const QString& Answer, const std::vector<std::string>& Warnings) {
          MainForm.ShowAnswer(Answer, Warnings);
        };
        Compare->FOtherRunBusy = [&MainForm] { return MainForm.Running(); };
        QObject::connect(Compare, &TCompareForm::ComparisonStarted, &MainForm, [&MainForm] { MainForm.UpdateCommands(); });
        QObject::connect(Compare, &TCompareForm::ComparisonFinished, &MainForm, [&MainForm] { MainForm.UpdateCommands(); });
      }
      Compare->show();
      Compare->raise();
      Compare->activateWindow();
    };
    MainForm.FComparisonBusy = [&Compare] { return Compare != nullptr && Compare->Busy(); };
    MainForm.UpdateCommands();
    MainForm.show();
    MainForm.FitFrame();
    Result = QApplication::exec();
    AppDir.clear();
  }
  return Result;
}
