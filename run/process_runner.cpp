// The child runner's POSIX backend: posix_spawn with an empty environment, /dev/null
// as standard input, a new session and only descriptors 0-2, both outputs drained
// together with poll so neither pipe can stall the child. The child's session is its
// process group, so ending it reaches whatever it started there.
#include "process_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "interrupt_watch.h"

namespace {

// Owns one descriptor, so an exception while draining never leaks it.
class TFd {
public:
  TFd() = default;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }

  int Get() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  void Reset(int Fd) {
    Close();
    FFd = Fd;
  }
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

private:
  int FFd = -1;
};

// A launcher started without standard descriptors would get pipe ends numbered 0-2;
// moving them up keeps the child's redirections from depending on which ends landed
// on which of those numbers.
bool KeepAboveStdio(int& Fd) {
  if (Fd > 2) return true;
  const int Moved = ::fcntl(Fd, F_DUPFD_CLOEXEC, 3);
  ::close(Fd);
  Fd = Moved;
  return Moved >= 0;
}

bool OpenPipe(TFd& ReadEnd, TFd& WriteEnd) {
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0) return false;
  const bool ReadOk = KeepAboveStdio(Ends[0]);
  const bool WriteOk = KeepAboveStdio(Ends[1]);
  ReadEnd.Reset(Ends[0]);
  WriteEnd.Reset(Ends[1]);
  return ReadOk && WriteOk;
}

// Ends and reaps the child however the call is left, so neither it nor a zombie
// outlives it. Declared before the pipe ends: they close first, so a child still
// writing gets EPIPE.
class TChildReaper {
public:
  TChildReaper() = default;
  TChildReaper(const TChildReaper&) = delete;
  TChildReaper& operator=(const TChildReaper&) = delete;
  ~TChildReaper() { Reap(); }

  // Sends Signal to the child's whole session. Only while the child is unreaped:
  // until then its pid, and so its process group id, cannot be reused.
  void SignalSession(int Signal) const {
    if (FPid > 0) ::kill(-FPid, Signal);
  }

  // Ends whatever is left of the child's session and waits for the child's end once;
  // the status and resource use land in Outcome.
  void Reap(TChildOutcome* Outcome = nullptr) {
    if (FPid <= 0) return;
    // Nothing of a run may outlive it and skew the next one: stragglers that let go
    // of the outputs are ended too. A no-op when the session is already gone.
    SignalSession(SIGKILL);
    int Status = 0;
    rusage Usage{};
    pid_t Result;
    while ((Result = ::wait4(FPid, &Status, 0, &Usage)) < 0 && errno == EINTR) {
    }
    FPid = -1;
    if (Result <= 0 || Outcome == nullptr) return;
    if (WIFEXITED(Status)) {
      Outcome->FExited = true;
      Outcome->FExitStatus = WEXITSTATUS(Status);
    } else if (WIFSIGNALED(Status)) {
      Outcome->FSignal = WTERMSIG(Status);
    }
    const auto Seconds = [](const timeval& Value) {
      return static_cast<double>(Value.tv_sec) + static_cast<double>(Value.tv_usec) * 1e-6;
    };
    Outcome->FUserSeconds = Seconds(Usage.ru_utime);
    Outcome->FSystemSeconds = Seconds(Usage.ru_stime);
    Outcome->FInvoluntarySwitches = Usage.ru_nivcsw;
  }

  pid_t* PidSlot() { return &FPid; }
  pid_t Pid() const { return FPid; }

private:
  pid_t FPid = -1;
};

// Why a start failed, from posix_spawn's error number and, where that number stands
// for several causes, a look at the path itself.
std::string StartErrorText(const std::string& Program, int Error) {
  struct stat Info {};
  const bool Exists = ::stat(Program.c_str(), &Info) == 0;
  switch (Error) {
    case ENOENT: return Exists ? "its interpreter was not found" : "not found";
    case EACCES: return Exists && S_ISDIR(Info.st_mode) ? "a directory" : "not executable";
    case ENOEXEC: return Exists && Info.st_size == 0 ? "an empty file" : "not a program (no interpreter line)";
    case ELOOP: return "a loop of symbolic links";
    case EISDIR: return "a directory";
    case ENOTDIR: return "not found (a part of the path is no directory)";
    default: return std::strerror(Error);
  }
}

// The spawn attribute and file action records, released on every way out.
class TSpawnSetup {
public:
  TSpawnSetup() {
    FActionsOk = ::posix_spawn_file_actions_init(&FActions) == 0;
    FAttrOk = ::posix_spawnattr_init(&FAttr) == 0;
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
  ~TSpawnSetup() {
    if (FActionsOk) ::posix_spawn_file_actions_destroy(&FActions);
    if (FAttrOk) ::posix_spawnattr_destroy(&FAttr);
  }

  bool Prepare(int OutWrite, int ErrWrite) {
    if (!FActionsOk || !FAttrOk) return false;
    sigset_t NoSignals;
    sigset_t AllSignals;
    sigemptyset(&NoSignals);
    sigfillset(&AllSignals);
    // A fresh signal state: a launcher that ignores SIGPIPE or blocks signals must
    // not hand that on to the child.
    const short Flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    return ::posix_spawnattr_setflags(&FAttr, Flags) == 0 &&
           ::posix_spawnattr_setsigmask(&FAttr, &NoSignals) == 0 &&
           ::posix_spawnattr_setsigdefault(&FAttr, &AllSignals) == 0 &&
           ::posix_spawn_file_actions_adddup2(&FActions, OutWrite, STDOUT_FILENO) == 0 &&
           ::posix_spawn_file_actions_adddup2(&FActions, ErrWrite, STDERR_FILENO) == 0 &&
           // An open descriptor 0 of its own: a closed one would be taken by the
           // child's first open file.
           ::posix_spawn_file_actions_addopen(&FActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           // Descriptors the launcher opened without close-on-exec stay behind too.
           ::posix_spawn_file_actions_addclosefrom_np(&FActions, 3) == 0;
  }

  const posix_spawn_file_actions_t* Actions() const { return &FActions; }
  const posix_spawnattr_t* Attr() const { return &FAttr; }

private:
  posix_spawn_file_actions_t FActions{};
  posix_spawnattr_t FAttr{};
  bool FActionsOk = false;
  bool FAttrOk = false;
};

using TClock = std::chrono::steady_clock;

TClock::duration SecondsDuration(double Seconds) {
  // Far beyond any run, yet no overflow when added to now().
  const double Capped = Seconds < 0 ? 0 : (Seconds > 1e9 ? 1e9 : Seconds);
  return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Capped));
}

// One captured output: at most Limit bytes are kept; what comes beyond is read and
// dropped so that the child is never stalled on a full pipe while it is being ended.
struct TStream {
  TFd FRead;
  std::string FBytes;
  bool FOverflowed = false;

  // Reads what is there; closes the pipe at the end of data or on a read error,
  // which are not told apart.
  void ReadAvailable(std::size_t Limit) {
    char Chunk[65536];
    for (;;) {
      const ssize_t Count = ::read(FRead.Get(), Chunk, sizeof Chunk);
      if (Count > 0) {
        const std::size_t Got = static_cast<std::size_t>(Count);
        const std::size_t Room = Limit > FBytes.size() ? Limit - FBytes.size() : 0;
        FBytes.append(Chunk, Got < Room ? Got : Room);
        if (Got > Room) FOverflowed = true;
        return;
      }
      if (Count < 0 && errno == EINTR) continue;
      FRead.Close();
      return;
    }
  }
};

// A descriptor that becomes readable when the child ends, or -1 where the kernel has
// none; the runner then looks with waitid at short intervals.
int OpenPidFd(pid_t Pid) {
#ifdef SYS_pidfd_open
  const long Fd = ::syscall(SYS_pidfd_open, Pid, 0);
  if (Fd >= 0) {
    const int Result = static_cast<int>(Fd);
    ::fcntl(Result, F_SETFD, FD_CLOEXEC);
    return Result;
  }
#else
  (void)Pid;
#endif
  return -1;
}

bool ChildHasEnded(pid_t Pid) {
  siginfo_t Info{};
  // WNOWAIT: the child stays a zombie, so its process group id stays ours to signal.
  return ::waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         Info.si_pid == Pid;
}

// The watch over one started child: drains both outputs and enforces the deadline,
// the output bound and the grace given to stragglers, until the child has ended and
// its outputs are closed (or given up).
class TChildWatch {
public:
  TChildWatch(TChildReaper& Reaper, TStream& Out, TStream& Err, const TChildLimits& Limits,
              TChildOutcome& Outcome)
      : FReaper(Reaper), FOut(Out), FErr(Err), FLimits(Limits), FOutcome(Outcome),
        FGrace(SecondsDuration(Limits.FGraceSeconds)) {
    FPidFd.Reset(OpenPidFd(Reaper.Pid()));
    FDeadline = TClock::now() + SecondsDuration(Limits.FTimeoutSeconds);
  }

  void Run() {
    while (!FChildEnded || FOut.FRead.IsOpen() || FErr.FRead.IsOpen()) {
      const TClock::time_point Now = TClock::now();
      Advance(Now);
      if (FGivenUp) break;
      pollfd Fds[4] = {{FOut.FRead.Get(), POLLIN, 0},
                       {FErr.FRead.Get(), POLLIN, 0},
                       {FChildEnded ? -1 : FPidFd.Get(), POLLIN, 0},
                       {InterruptFd(), POLLIN, 0}};
      const int Ready = ::poll(Fds, 4, WaitMilliseconds(Now));
      if (Ready < 0 && errno != EINTR) break;
      if (Fds[3].revents != 0 && PendingInterrupt() != 0) Interrupt();
      if (!FChildEnded && (Fds[2].revents != 0 || (!FPidFd.IsOpen() && ChildHasEnded(FReaper.Pid())))) {
        FChildEnded = true;
        FChildEndedAt = TClock::now();
      }
      if (Ready > 0) {
        if (Fds[0].revents != 0) FOut.ReadAvailable(FLimits.FMaxStreamBytes);
        if (Fds[1].revents != 0) FErr.ReadAvailable(FLimits.FMaxStreamBytes);
      }
      if ((FOut.FOverflowed || FErr.FOverflowed) && !FEnding) {
        FOutcome.FOutputCut = true;
        EndSession(TClock::now());
      }
    }
    // Something outside the session still holds an output: stop reading it.
    FOut.FRead.Close();
    FErr.FRead.Close();
  }

private:
  // Takes the steps whose time has come.
  void Advance(TClock::time_point Now) {
    if (!FEnding && !FChildEnded && Now >= FDeadline) {
      FOutcome.FTimedOut = true;
      EndSession(Now);
    }
    if (!FEnding && FChildEnded && Now >= FChildEndedAt + FGrace) {
      FOutcome.FDescendantsEnded = true;
      EndSession(Now);
    }
    if (FEnding && !FKilled && Now >= FKillAt) {
      FReaper.SignalSession(SIGKILL);
      FKilled = true;
      FGiveUpAt = Now + FGrace;
    }
    if (FKilled && FChildEnded && Now >= FGiveUpAt) FGivenUp = true;
  }

  void EndSession(TClock::time_point Now) {
    FReaper.SignalSession(SIGTERM);
    FEnding = true;
    FKillAt = Now + FGrace;
  }

  // How long poll may wait: until the next step is due.
  int WaitMilliseconds(TClock::time_point Now) const {
    TClock::time_point Next = TClock::time_point::max();
    const auto Consider = [&Next](TClock::time_point When) {
      if (When < Next) Next = When;
    };
    if (!FEnding && !FChildEnded) Consider(FDeadline);
    if (!FEnding && FChildEnded) Consider(FChildEndedAt + FGrace);
    if (FEnding && !FKilled) Consider(FKillAt);
    if (FKilled && FChildEnded) Consider(FGiveUpAt);
    long Milliseconds = -1;
    if (Next != TClock::time_point::max()) {
      const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Next - Now).count();
      Milliseconds = Left < 0 ? 0 : static_cast<long>(Left);
    }
    // Without a pidfd the child's end is looked for at short intervals.
    if (!FPidFd.IsOpen() && !FChildEnded && (Milliseconds < 0 || Milliseconds > 20)) Milliseconds = 20;
    return Milliseconds > 1000000 ? 1000000 : static_cast<int>(Milliseconds);
  }

  // Ends the session as at the deadline, but without waiting for the next turn of the
  // loop and keeping nothing more of the outputs: the launcher is about to go.
  [[noreturn]] void Interrupt() {
    const int Signal = PendingInterrupt();
    FReaper.SignalSession(SIGTERM);
    if (!FChildEnded) {
      pollfd End = {FPidFd.Get(), POLLIN, 0};
      const TClock::time_point KillAt = TClock::now() + FGrace;
      for (TClock::time_point Now = TClock::now(); Now < KillAt && !ChildHasEnded(FReaper.Pid());
           Now = TClock::now()) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(KillAt - Now).count();
        ::poll(&End, FPidFd.IsOpen() ? 1 : 0, static_cast<int>(FPidFd.IsOpen() ? Left : (Left < 20 ? Left : 20)));
      }
    }
    FReaper.SignalSession(SIGKILL);
    // Whatever held the outputs is gone once they close: wait for that, briefly, so
    // that nothing of the session outlives the launcher's exit.
    const TClock::time_point GiveUpAt = TClock::now() + FGrace;
    for (TClock::time_point Now = TClock::now(); (FOut.FRead.IsOpen() || FErr.FRead.IsOpen()) && Now < GiveUpAt;
         Now = TClock::now()) {
      pollfd Fds[2] = {{FOut.FRead.Get(), POLLIN, 0}, {FErr.FRead.Get(), POLLIN, 0}};
      const auto Left = std::chrono::ceil<std::chrono::milliseconds>(GiveUpAt - Now).count();
      if (::poll(Fds, 2, static_cast<int>(Left)) <= 0) continue;
      if (Fds[0].revents != 0) FOut.ReadAvailable(0);
      if (Fds[1].revents != 0) FErr.ReadAvailable(0);
    }
    FReaper.Reap();
    throw TInterrupted(Signal);
  }

  TChildReaper& FReaper;
  TStream& FOut;
  TStream& FErr;
  const TChildLimits& FLimits;
  TChildOutcome& FOutcome;
  const TClock::duration FGrace;
  TFd FPidFd;
  TClock::time_point FDeadline;
  bool FChildEnded = false;
  TClock::time_point FChildEndedAt;
  bool FEnding = false;
  TClock::time_point FKillAt;
  bool FKilled = false;
  TClock::time_point FGiveUpAt;
  bool FGivenUp = false;
};

}  // namespace

std::string TChildCommand::CommandLine() const {
  std::string Result = "\"" + FProgram + "\"";
  for (const std::string& Argument : FArguments) {
    Result += ' ';
    Result += Argument;
  }
  return Result;
}

TChildOutcome RunChild(const TChildCommand& Command, TStringList& Output, TStringList& Errors,
                       const TChildLimits& Limits) {
  if (const int Signal = PendingInterrupt(); Signal != 0) throw TInterrupted(Signal);
  TChildOutcome Outcome;
  std::vector<char*> Argv;
  Argv.reserve(Command.FArguments.size() + 2);
  Argv.push_back(const_cast<char*>(Command.FProgram.c_str()));
  for (const std::string& Argument : Command.FArguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  char* EmptyEnvironment[] = {nullptr};

  TChildReaper Reaper;
  TStream Out, Err;
  TFd OutWrite, ErrWrite;
  {
    if (!OpenPipe(Out.FRead, OutWrite) || !OpenPipe(Err.FRead, ErrWrite)) {
      Outcome.FStartError = std::strerror(errno);
      return Outcome;
    }
    TSpawnSetup Setup;
    if (!Setup.Prepare(OutWrite.Get(), ErrWrite.Get())) {
      Outcome.FStartError = "cannot prepare the start";
      return Outcome;
    }
    // posix_spawn, not posix_spawnp: the path is taken as given, never searched.
    const int Error = ::posix_spawn(Reaper.PidSlot(), Command.FProgram.c_str(), Setup.Actions(),
                                    Setup.Attr(), Argv.data(), EmptyEnvironment);
    if (Error != 0) {
      *Reaper.PidSlot() = -1;
      Outcome.FStartError = StartErrorText(Command.FProgram, Error);
      return Outcome;
    }
  }
  Outcome.FStarted = true;
  const auto Started = TClock::now();
  // Without the launcher's copies of the write ends, the end of data means the child
  // (and whatever inherited them from it) has closed its outputs.
  OutWrite.Close();
  ErrWrite.Close();

  TChildWatch(Reaper, Out, Err, Limits, Outcome).Run();
  Reaper.Reap(&Outcome);
  Outcome.FWallSeconds = std::chrono::duration<double>(TClock::now() - Started).count();
  Output.LoadFromBytes(Out.FBytes);
  Errors.LoadFromBytes(Err.FBytes);
  return Outcome;
}

void RunAndCapture(const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
  RunChild(Command, Output, Errors);
}
