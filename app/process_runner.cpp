// The child runner's POSIX backend: posix_spawn with an empty environment, /dev/null
// as standard input, a new session and only descriptors 0-2, both outputs drained
// together with poll so neither pipe can stall the child.
#include "process_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Reaps the child however the call is left, so no zombie outlives it. Declared before
// the pipe ends: they close first, so a child still writing gets EPIPE instead of
// blocking the wait for ever.
class TChildReaper {
public:
  TChildReaper() = default;
  TChildReaper(const TChildReaper&) = delete;
  TChildReaper& operator=(const TChildReaper&) = delete;
  ~TChildReaper() { Reap(); }

  // Waits for the child's end once; the status and resource use land in Outcome.
  void Reap(TChildOutcome* Outcome = nullptr) {
    if (FPid <= 0) return;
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

private:
  pid_t FPid = -1;
};

// Why a start failed, from posix_spawn's error number.
std::string StartErrorText(int Error) {
  switch (Error) {
    case ENOENT: return "not found";
    case EACCES: return "not executable";
    case ENOEXEC: return "not a program";
    case ELOOP: return "too many symbolic links";
    case EISDIR: return "a directory";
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

// Reads what is there into Buffer; closes Fd at the end of data or on a read error,
// which are not told apart.
void ReadAvailable(TFd& Fd, std::string& Buffer) {
  char Chunk[65536];
  for (;;) {
    const ssize_t Count = ::read(Fd.Get(), Chunk, sizeof Chunk);
    if (Count > 0) {
      Buffer.append(Chunk, static_cast<std::size_t>(Count));
      return;
    }
    if (Count < 0 && errno == EINTR) continue;
    Fd.Close();
    return;
  }
}

// Collects both outputs until the child and everything that inherited the write ends
// have closed them.
void DrainBoth(TFd& OutRead, TFd& ErrRead, std::string& OutBytes, std::string& ErrBytes) {
  while (OutRead.IsOpen() || ErrRead.IsOpen()) {
    pollfd Fds[2] = {{OutRead.Get(), POLLIN, 0}, {ErrRead.Get(), POLLIN, 0}};
    // A negative descriptor is skipped by poll, so a closed pipe simply drops out.
    if (::poll(Fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (Fds[0].revents != 0) ReadAvailable(OutRead, OutBytes);
    if (Fds[1].revents != 0) ReadAvailable(ErrRead, ErrBytes);
  }
}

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
  (void)Limits;
  TChildOutcome Outcome;
  std::vector<char*> Argv;
  Argv.reserve(Command.FArguments.size() + 2);
  Argv.push_back(const_cast<char*>(Command.FProgram.c_str()));
  for (const std::string& Argument : Command.FArguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  char* EmptyEnvironment[] = {nullptr};

  TChildReaper Reaper;
  TFd OutRead, OutWrite, ErrRead, ErrWrite;
  {
    if (!OpenPipe(OutRead, OutWrite) || !OpenPipe(ErrRead, ErrWrite)) {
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
      Outcome.FStartError = StartErrorText(Error);
      return Outcome;
    }
  }
  Outcome.FStarted = true;
  const auto Started = std::chrono::steady_clock::now();
  // Without the launcher's copies of the write ends, the end of data means the child
  // (and whatever inherited them from it) has closed its outputs.
  OutWrite.Close();
  ErrWrite.Close();

  std::string OutBytes, ErrBytes;
  DrainBoth(OutRead, ErrRead, OutBytes, ErrBytes);
  Reaper.Reap(&Outcome);
  Outcome.FWallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  Output.LoadFromBytes(OutBytes);
  Errors.LoadFromBytes(ErrBytes);
  return Outcome;
}

void RunAndCapture(const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
  RunChild(Command, Output, Errors);
}
