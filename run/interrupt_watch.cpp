// The interrupt watch: handlers that only store the signal number and write one byte
// to a non-blocking self-pipe, which is all a signal handler may safely do.
#include "interrupt_watch.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t GSignal = 0;
int GPipe[2] = {-1, -1};

constexpr int WatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int Signal) {
  const int SavedErrno = errno;
  if (GSignal == 0) GSignal = Signal;
  const char Byte = static_cast<char>(Signal);
  // A full pipe is no loss: one byte already keeps it readable.
  [[maybe_unused]] const ssize_t Written = ::write(GPipe[1], &Byte, 1);
  errno = SavedErrno;
}

}  // namespace

TInterrupted::TInterrupted(int Signal)
    : std::runtime_error("interrupted by signal " + std::to_string(Signal)), FSignal(Signal) {}

bool WatchInterrupts() {
  if (GPipe[0] >= 0) return true;
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // A program started without descriptors 0-2 would get the pipe there, and its
  // output would then go into the pipe.
  for (int& End : Ends) {
    if (End > 2) continue;
    const int Moved = ::fcntl(End, F_DUPFD_CLOEXEC, 3);
    ::close(End);
    End = Moved;
  }
  if (Ends[0] < 0 || Ends[1] < 0) {
    if (Ends[0] >= 0) ::close(Ends[0]);
    if (Ends[1] >= 0) ::close(Ends[1]);
    return false;
  }
  GPipe[1] = Ends[1];
  GPipe[0] = Ends[0];
  struct sigaction Action {};
  Action.sa_handler = OnInterrupt;
  sigemptyset(&Action.sa_mask);
  // Restarted calls keep the toolkit's own reads undisturbed; the runner's poll sees
  // the pipe either way.
  Action.sa_flags = SA_RESTART;
  bool Ok = true;
  for (const int Signal : WatchedSignals) Ok = ::sigaction(Signal, &Action, nullptr) == 0 && Ok;
  return Ok;
}

int InterruptFd() { return GPipe[0]; }

int PendingInterrupt() { return GSignal; }

void ClearInterrupt() {
  if (GPipe[0] >= 0) {
    char Drain[64];
    while (::read(GPipe[0], Drain, sizeof Drain) > 0) {
    }
  }
  GSignal = 0;
}
