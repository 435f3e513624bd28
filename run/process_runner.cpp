// The child runner's POSIX backend: clone and exec with an empty environment, /dev/null
// as standard input, a new session, only descriptors 0-2 and the parent-death signal
// set, both outputs drained together with poll so neither pipe can stall the child.
// The launcher is the reaper of everything the child starts: a process that leaves
// the child's session or process group is still handed to the launcher when its
// parent ends, and nothing of a start outlives it.
#include "process_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bounded_text.h"
#include "interrupt_watch.h"
#include "stop_request.h"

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

// The whole of a small /proc file, or false. Plain reads: this may run with the
// descriptor table nearly full, where a stream's machinery (and a sanitizer's check of
// it) would need more.
bool ReadSmallFile(const std::string& Path, std::string& Content) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  Content.clear();
  char Chunk[4096];
  for (;;) {
    const ssize_t Count = ::read(Fd, Chunk, sizeof Chunk);
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) break;
    Content.append(Chunk, static_cast<std::size_t>(Count));
  }
  ::close(Fd);
  return true;
}

// The processes the launcher is the parent of now, zombies included: what it started
// itself and what was handed to it as the reaper of orphans.
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> Children;
  std::string Content;
  bool Listed = false;
  if (DIR* Tasks = ::opendir("/proc/self/task")) {
    while (const dirent* Task = ::readdir(Tasks)) {
      if (Task->d_name[0] == '.') continue;
      if (!ReadSmallFile(std::string("/proc/self/task/") + Task->d_name + "/children", Content)) break;
      Listed = true;
      const char* Text = Content.c_str();
      char* End = nullptr;
      for (long Pid = std::strtol(Text, &End, 10); End != Text; Pid = std::strtol(Text, &End, 10)) {
        Children.push_back(static_cast<pid_t>(Pid));
        Text = End;
      }
    }
    ::closedir(Tasks);
  }
  if (Listed) return Children;
  // A kernel without the children lists: every process's parent, from its stat line.
  const pid_t Self = ::getpid();
  if (DIR* Processes = ::opendir("/proc")) {
    while (const dirent* Entry = ::readdir(Processes)) {
      if (Entry->d_name[0] < '1' || Entry->d_name[0] > '9') continue;
      if (!ReadSmallFile(std::string("/proc/") + Entry->d_name + "/stat", Content)) continue;
      // "pid (name) state ppid ...": the name may hold anything, so the last ')' ends it.
      const std::size_t Close = Content.rfind(')');
      if (Close == std::string::npos) continue;
      char State = 0;
      long Parent = 0;
      if (std::sscanf(Content.c_str() + Close + 1, " %c %ld", &State, &Parent) == 2 && Parent == Self)
        Children.push_back(static_cast<pid_t>(std::atol(Entry->d_name)));
    }
    ::closedir(Processes);
  }
  return Children;
}

bool HasEnded(pid_t Pid) {
  siginfo_t Info{};
  // WNOWAIT: the process stays a zombie, so its pid (and process group id) stays ours.
  return ::waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid;
}

void WaitFor(pid_t Pid) {
  while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Ends and reaps the child and everything it started however the call is left, so
// that neither they nor a zombie outlive it. Declared before the pipe ends: they close
// first, so a child still writing gets EPIPE.
class TChildReaper {
public:
  // Processes that were the launcher's children before this start are none of its
  // business (another part of the program may have started them).
  TChildReaper() : FBefore(OwnChildren()) {}
  TChildReaper(const TChildReaper&) = delete;
  TChildReaper& operator=(const TChildReaper&) = delete;
  ~TChildReaper() { Reap(); }

  // Sends Signal to the child's process group (the one it leads with its session) and,
  // with Handed, to every process of this start that was handed to the launcher (it
  // left the group and its parent ended). Only while the child is unreaped: until then
  // its pid, and so its process group id, cannot be reused.
  void SignalAll(int Signal, bool Handed) {
    if (FPid <= 0) return;
    ::kill(-FPid, Signal);
    FGroupSignalled = true;
    if (!Handed) return;
    for (const pid_t Pid : Leftovers()) {
      ::kill(Pid, Signal);
      FSignalled.push_back(Pid);
    }
  }

  // Waits for the child's end once, after ending whatever it left: the status, the
  // resource use and the processes it left running land in Outcome.
  void Reap(TChildOutcome* Outcome = nullptr) {
    if (FPid <= 0) return;
    // A child still running here (the call is being left by an exception) goes with its
    // process group.
    if (!HasEnded(FPid)) SignalAll(SIGKILL, true);
    const int Ended = EndLeftovers();
    // Nothing of the child's group may outlive the start and skew the next one; a no-op
    // when the launcher is the reaper of all of it.
    ::kill(-FPid, SIGKILL);
    int Status = 0;
    rusage Usage{};
    pid_t Result;
    while ((Result = ::wait4(FPid, &Status, 0, &Usage)) < 0 && errno == EINTR) {
    }
    FPid = -1;
    EndLeftovers();
    if (Result <= 0 || Outcome == nullptr) return;
    Outcome->FLeftRunningEnded = Ended;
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

  void SetPid(pid_t Pid) { FPid = Pid; }
  pid_t Pid() const { return FPid; }

private:
  // The processes of this start that were handed to the launcher.
  std::vector<pid_t> Leftovers() const {
    std::vector<pid_t> Result;
    for (const pid_t Pid : OwnChildren())
      if (Pid != FPid && std::find(FBefore.begin(), FBefore.end(), Pid) == FBefore.end()) Result.push_back(Pid);
    return Result;
  }

  // Ends and reaps every process of this start but the child, round by round: each
  // one ended hands its own children to the launcher. Returns how many were still
  // running without having had a signal of the launcher's already (those are told
  // by the deadline, the output bound or the grace that sent it).
  int EndLeftovers() {
    int Ended = 0;
    for (int Round = 0; Round < 1000; ++Round) {
      const std::vector<pid_t> Found = Leftovers();
      if (Found.empty()) break;
      for (const pid_t Pid : Found) {
        if (!HasEnded(Pid)) {
          const bool Doomed = std::find(FSignalled.begin(), FSignalled.end(), Pid) != FSignalled.end() ||
                              (FGroupSignalled && FPid > 0 && ::getpgid(Pid) == FPid);
          if (::kill(Pid, SIGKILL) == 0 && !Doomed) ++Ended;
        }
        WaitFor(Pid);
      }
    }
    return Ended;
  }

  pid_t FPid = -1;
  const std::vector<pid_t> FBefore;
  // What a signal of the launcher's already reached: the child's process group, and
  // the processes handed to it that were signalled one by one.
  std::vector<pid_t> FSignalled;
  bool FGroupSignalled = false;
};

// Why a start failed, from exec's error number and, where that number stands for
// several causes, a look at the path itself.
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

// Makes every descendant that loses its parent the launcher's child rather than
// init's, so that one that left the child's session can still be found and ended.
void BecomeReaperOfDescendants() {
  static const bool Done = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)Done;
}

// What the new process needs, in the launcher's memory: the two share it until the
// program runs (the launcher waits meanwhile), which spares copying the launcher's
// page tables, costly on these machines.
struct TChildStart {
  const char* FProgram;
  // The program's file when it runs from a descriptor, else -1; FScript: it begins
  // with "#!", and its interpreter reads it through /dev/fd, so the descriptor must
  // survive the exec.
  int FProgramFd;
  bool FScript;
  // FProgram is started by its path (a script's shell) and FProgramFd kept for it to read.
  bool FByPath;
  char* const* FArgv;
  char* const* FEnvironment;
  int FOutWrite;
  int FErrWrite;
  pid_t FLauncher;
  // Set by the new process when it could not become the program.
  volatile int FError = 0;
};

// Everything below runs in the new process before exec, on a stack of its own in
// shared memory: system calls only, no allocation, and no sanitizer bookkeeping that
// the launcher would inherit.
#define QVX_BEFORE_EXEC __attribute__((no_sanitize("address"), noinline))

[[noreturn]] QVX_BEFORE_EXEC void GiveUp(TChildStart& Start) {
  Start.FError = errno;
  ::_exit(127);
}

// Marks every descriptor from 3 on close-on-exec, so only 0-2 reach the program.
QVX_BEFORE_EXEC void CloseOnExecFrom3() {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
  rlimit Limit{};
  const rlim_t Top = ::getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < 65536 ? Limit.rlim_cur : 65536;
  for (int Fd = 3; Fd < static_cast<int>(Top); ++Fd) ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
}

QVX_BEFORE_EXEC int BecomeChild(void* Argument) {
  TChildStart& Start = *static_cast<TChildStart*>(Argument);
  // A fresh signal state: a launcher that ignores SIGPIPE or handles SIGINT must not
  // hand that on. Signals stay blocked until just before exec: a handler of the
  // launcher's would run here in its memory.
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  for (int Signal = 1; Signal < NSIG; ++Signal) ::sigaction(Signal, &Default, nullptr);
  if (::setsid() < 0) GiveUp(Start);
  // The child ends with the launcher, whatever the program is (a shell script cannot
  // ask for this itself). A launcher gone already would send nothing.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) GiveUp(Start);
  if (::getppid() != Start.FLauncher) ::_exit(127);
  // An open descriptor 0 of its own: a closed one would be taken by the child's first
  // open file.
  const int Null = ::open("/dev/null", O_RDONLY);
  if (Null < 0) GiveUp(Start);
  if (Null != STDIN_FILENO && (::dup2(Null, STDIN_FILENO) < 0 || ::close(Null) != 0)) GiveUp(Start);
  if (::dup2(Start.FOutWrite, STDOUT_FILENO) < 0 || ::dup2(Start.FErrWrite, STDERR_FILENO) < 0) GiveUp(Start);
  // Descriptors the launcher opened without close-on-exec stay behind too.
  CloseOnExecFrom3();
  sigset_t None;
  sigemptyset(&None);
  ::sigprocmask(SIG_SETMASK, &None, nullptr);
  if (Start.FProgramFd >= 0 && Start.FScript) ::fcntl(Start.FProgramFd, F_SETFD, 0);
  if (Start.FProgramFd >= 0 && !Start.FByPath) {
    ::syscall(SYS_execveat, Start.FProgramFd, "", Start.FArgv, Start.FEnvironment, AT_EMPTY_PATH);
  } else {
    ::execve(Start.FProgram, Start.FArgv, Start.FEnvironment);
  }
  GiveUp(Start);
}

// Starts the program; 0 with Pid set, or the error number of a failed start.
int StartProgram(const char* Program, int ProgramFd, bool Script, char* const* Argv, char* const* Environment,
                 int OutWrite, int ErrWrite, pid_t& Pid, bool ByPath = false) {
  TChildStart Start{Program, ProgramFd, Script, ByPath, Argv, Environment, OutWrite, ErrWrite, ::getpid()};
  constexpr std::size_t StackBytes = 256 * 1024;
  void* Stack = ::mmap(nullptr, StackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (Stack == MAP_FAILED) return errno;
  sigset_t All, Saved;
  sigfillset(&All);
  ::pthread_sigmask(SIG_SETMASK, &All, &Saved);
  // CLONE_VFORK: this thread goes on once the program runs or the start failed.
  const pid_t Child =
      ::clone(BecomeChild, static_cast<char*>(Stack) + StackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &Start);
  const int CloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &Saved, nullptr);
  ::munmap(Stack, StackBytes);
  if (Child < 0) return CloneError;
  if (Start.FError != 0) {
    WaitFor(Child);
    return Start.FError;
  }
  Pid = Child;
  return 0;
}

// The programs that run from a descriptor, by path.
struct TProgramFile {
  int FFd = -1;
  bool FScript = false;
  // A shell script's shell, the option on its "#!" line and the command that reads the
  // script from its descriptor; empty for any other program.
  std::string FShell;
  std::string FShellOption;
  std::string FSource;
};
std::mutex ProgramFilesLock;
std::map<std::string, TProgramFile>& ProgramFiles() {
  static std::map<std::string, TProgramFile> Files;
  return Files;
}

TProgramFile ProgramFileOf(const std::string& Path) {
  const std::lock_guard<std::mutex> Lock(ProgramFilesLock);
  const auto Found = ProgramFiles().find(Path);
  return Found == ProgramFiles().end() ? TProgramFile() : Found->second;
}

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
      pollfd Fds[5] = {{FOut.FRead.Get(), POLLIN, 0},
                       {FErr.FRead.Get(), POLLIN, 0},
                       {FChildEnded ? -1 : FPidFd.Get(), POLLIN, 0},
                       {InterruptFd(), POLLIN, 0},
                       {FLimits.FStopFd, POLLIN, 0}};
      const int Ready = ::poll(Fds, 5, WaitMilliseconds(Now));
      if (Ready < 0 && errno != EINTR) break;
      if (Fds[3].revents != 0 && PendingInterrupt() != 0) Interrupt();
      if (Fds[4].revents != 0) Stop();
      if (!FChildEnded && (Fds[2].revents != 0 || (!FPidFd.IsOpen() && HasEnded(FReaper.Pid())))) {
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
    // Something the launcher could not end still holds an output: stop reading it.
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
    // Outputs whose writers are all gone are only not read to their end yet (the
    // launcher may have been slow to get there): nobody holds them.
    if (!FEnding && FChildEnded && Now >= FChildEndedAt + FGrace && OutputsHeld()) {
      FOutcome.FDescendantsEnded = true;
      EndSession(Now);
    }
    if (FEnding && !FKilled && Now >= FKillAt) {
      FReaper.SignalAll(SIGKILL, HandedHoldOutputs());
      FKilled = true;
      FGiveUpAt = Now + FGrace;
    }
    if (FKilled && FChildEnded && Now >= FGiveUpAt) FGivenUp = true;
  }

  // True while some writer of an output is still there.
  bool OutputsHeld() const {
    pollfd Fds[2] = {{FOut.FRead.Get(), POLLIN, 0}, {FErr.FRead.Get(), POLLIN, 0}};
    if (::poll(Fds, 2, 0) < 0) return true;
    for (const pollfd& Fd : Fds)
      if (Fd.fd >= 0 && (Fd.revents & POLLHUP) == 0) return true;
    return false;
  }

  // Processes handed to the launcher are ended by the watch only as holders of the
  // outputs: once the child has ended and they are still held. Others are ended, and
  // told, when the start is over.
  bool HandedHoldOutputs() const { return FChildEnded && OutputsHeld(); }

  void EndSession(TClock::time_point Now) {
    FReaper.SignalAll(SIGTERM, HandedHoldOutputs());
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

  [[noreturn]] void Interrupt() {
    const int Signal = PendingInterrupt();
    EndAtOnce();
    throw TInterrupted(Signal);
  }

  [[noreturn]] void Stop() {
    EndAtOnce();
    throw TStopped();
  }

  // Ends the session as at the deadline, but without waiting for the next turn of the
  // loop and keeping nothing more of the outputs: the launcher is about to go, or the
  // run to end.
  void EndAtOnce() {
    FReaper.SignalAll(SIGTERM, true);
    if (!FChildEnded) {
      pollfd End = {FPidFd.Get(), POLLIN, 0};
      const TClock::time_point KillAt = TClock::now() + FGrace;
      for (TClock::time_point Now = TClock::now(); Now < KillAt && !HasEnded(FReaper.Pid());
           Now = TClock::now()) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(KillAt - Now).count();
        ::poll(&End, FPidFd.IsOpen() ? 1 : 0, static_cast<int>(FPidFd.IsOpen() ? Left : (Left < 20 ? Left : 20)));
      }
    }
    FReaper.SignalAll(SIGKILL, true);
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

// Cuts every line of List to LongestLine, saying so in the line.
void BoundLines(TStringList& List) {
  const std::vector<std::string>& Lines = List.Lines();
  if (std::none_of(Lines.begin(), Lines.end(), [](const std::string& Line) { return Line.size() > LongestLine; }))
    return;
  std::vector<std::string> Kept = Lines;
  List.Clear();
  for (std::string& Line : Kept) List.Add(BoundedText(std::move(Line), LongestLine));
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
  if (const int Signal = PendingInterrupt(); Signal != 0) throw TInterrupted(Signal);
  if (StopRequestedOn(Limits.FStopFd)) throw TStopped();
  TChildOutcome Outcome;
  std::vector<char*> Argv;
  Argv.reserve(Command.FArguments.size() + 2);
  Argv.push_back(const_cast<char*>(Command.FProgram.c_str()));
  for (const std::string& Argument : Command.FArguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  char* EmptyEnvironment[] = {nullptr};

  BecomeReaperOfDescendants();
  TChildReaper Reaper;
  TStream Out, Err;
  TFd OutWrite, ErrWrite;
  {
    if (!OpenPipe(Out.FRead, OutWrite) || !OpenPipe(Err.FRead, ErrWrite)) {
      Outcome.FStartError = std::strerror(errno);
      return Outcome;
    }
    // execve, not execvp: the path is taken as given, never searched.
    pid_t Pid = -1;
    const TProgramFile File = ProgramFileOf(Command.FProgram);
    // A shell script from a descriptor: its shell started by its path, told to read the
    // script from the descriptor and to call it by the program's path.
    std::vector<char*> ShellArgv;
    if (!File.FShell.empty()) {
      ShellArgv.push_back(const_cast<char*>(File.FShell.c_str()));
      if (!File.FShellOption.empty()) ShellArgv.push_back(const_cast<char*>(File.FShellOption.c_str()));
      ShellArgv.push_back(const_cast<char*>("-c"));
      ShellArgv.push_back(const_cast<char*>(File.FSource.c_str()));
      ShellArgv.insert(ShellArgv.end(), Argv.begin(), Argv.end());
    }
    const bool ByShell = !ShellArgv.empty();
    const int Error = StartProgram(ByShell ? File.FShell.c_str() : Command.FProgram.c_str(), File.FFd,
                                   File.FScript, ByShell ? ShellArgv.data() : Argv.data(), EmptyEnvironment,
                                   OutWrite.Get(), ErrWrite.Get(), Pid, ByShell);
    if (Error != 0) {
      Outcome.FStartError = StartErrorText(Command.FProgram, Error);
      return Outcome;
    }
    Reaper.SetPid(Pid);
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
  Outcome.FOutputLinesLeftOut = Output.LoadFromBytes(Out.FBytes, Limits.FMaxListBytes);
  std::string().swap(Out.FBytes);
  Outcome.FErrorLinesLeftOut = Errors.LoadFromBytes(Err.FBytes, Limits.FMaxListBytes);
  BoundLines(Output);
  BoundLines(Errors);
  return Outcome;
}

void RunAndCapture(const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
  RunChild(Command, Output, Errors);
}

void RunProgramFrom(const std::string& Path, int Fd) {
  char Start[256] = {};
  const ssize_t Read = ::pread(Fd, Start, sizeof Start, 0);
  const std::string_view Head(Start, Read > 0 ? static_cast<std::size_t>(Read) : 0);
  TProgramFile File{Fd, Head.starts_with("#!"), {}, {}, {}};
  // A shell script would see its own name ($0) as the descriptor the system hands its
  // shell (/dev/fd/N) and could answer differently than from its file: its shell reads
  // the sealed bytes by that name while $0 is the path it was started as.
  if (File.FScript && Head.find('\n') != std::string_view::npos) {
    std::istringstream Line(std::string(Head.substr(2, Head.find('\n') - 2)));
    std::string Shell, Option, Rest;
    Line >> Shell >> Option >> Rest;
    const std::string Base = Shell.substr(Shell.rfind('/') + 1);
    const bool Posix = Base == "sh" || Base == "bash" || Base == "dash" || Base == "ksh" || Base == "mksh";
    if (Posix && Shell.starts_with("/") && Rest.empty() && (Option.empty() || Option.starts_with("-"))) {
      File.FShell = Shell;
      File.FShellOption = Option;
      File.FSource = ". /dev/fd/" + std::to_string(Fd);
    }
  }
  const std::lock_guard<std::mutex> Lock(ProgramFilesLock);
  ProgramFiles()[Path] = File;
}

void ForgetProgramFile(const std::string& Path) {
  const std::lock_guard<std::mutex> Lock(ProgramFilesLock);
  ProgramFiles().erase(Path);
}
