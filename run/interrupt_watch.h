// Interrupts (SIGINT, SIGTERM, SIGHUP) turned into something the launcher can wait
// on: a self-pipe that becomes readable at the first one and stays readable, so the
// child runner, the console runner and the window's event loop all see it.
#pragma once

#include <stdexcept>

// Raised by the child runner when an interrupt arrives while a child runs (or is
// about to start); the child's session has been ended and reaped by then.
class TInterrupted : public std::runtime_error {
public:
  explicit TInterrupted(int Signal);
  int FSignal;
};

// Installs the handlers once; later calls do nothing. False when the pipe or a
// handler could not be set up.
bool WatchInterrupts();

// The pipe's read end, readable once an interrupt arrived; -1 before WatchInterrupts.
int InterruptFd();

// The first interrupt's signal number, or 0 when none arrived.
int PendingInterrupt();

// Forgets an interrupt that arrived, for a caller that handled it and goes on.
void ClearInterrupt();

// The exit status of a program ended by Signal: 128 + its number.
inline int InterruptExitStatus(int Signal) { return 128 + Signal; }
