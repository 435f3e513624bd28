// Program entry: the application object, the main window, the message loop.
// The bitmap library has already started by now (its static initialisation).
#include <QApplication>

#include "bench_run.h"
#include "interrupt_watch.h"
#include "main_form.h"

int main() {
  // The program reads no arguments: the toolkit is shown none either.
  static char ProgramName[] = "test_qvx";
  static char* Arguments[] = {ProgramName, nullptr};
  static int ArgumentCount = 1;
  QApplication Application(ArgumentCount, Arguments);
  // Before the window: it listens for interrupts only when they are watched.
  WatchInterrupts();

  int Result = 0;
  {
    TMainForm MainForm;
    MainForm.show();
    MainForm.FitFrame();
    Result = QApplication::exec();
    AppDir.clear();
  }
  return Result;
}
