// The result files: where a path leads, whether it can be written, and the write itself
// (a replacement that takes the name only once complete, or a write in place).
#include "output_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interrupt_watch.h"

namespace {

[[noreturn]] void Fail(const std::string& Path, const std::string& Why) {
  throw TOutputFileError("cannot write '" + Path + "': " + Why);
}

[[noreturn]] void FailErrno(const std::string& Path, int Error) { Fail(Path, std::strerror(Error)); }

// Owns one descriptor.
class TFile {
public:
  explicit TFile(int Fd = -1) : FFd(Fd) {}
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  ~TFile() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  // Closes and tells the error a delayed write reports only here.
  int Close() {
    const int Result = ::close(FFd) == 0 ? 0 : errno;
    FFd = -1;
    return Result;
  }

private:
  int FFd;
};

std::string DirectoryOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

bool StartsWithProc(const std::string& Path) { return Path == "/proc" || Path.rfind("/proc/", 0) == 0; }

// Where a path leads and how it is to be written.
struct TTarget {
  // The file itself, symbolic links followed; the path as given when it leads
  // through /proc, whose links name open files rather than places in a directory.
  std::string FPath;
  // Its directory, resolved; empty through /proc.
  std::string FDirectory;
  bool FThroughProc = false;
  bool FExists = false;
  struct stat FInfo {};
  bool FInPlace = false;
};

bool InOurGroups(gid_t Group) {
  if (Group == ::getegid()) return true;
  const int Count = ::getgroups(0, nullptr);
  if (Count <= 0) return false;
  std::vector<gid_t> Groups(static_cast<std::size_t>(Count));
  const int Got = ::getgroups(Count, Groups.data());
  for (int I = 0; I < Got; ++I)
    if (Groups[static_cast<std::size_t>(I)] == Group) return true;
  return false;
}

// The resolved directory of Path; throws naming Original when there is none.
std::string RealDirectory(const std::string& Path, const std::string& Original) {
  char* Directory = ::realpath(DirectoryOf(Path).c_str(), nullptr);
  if (Directory == nullptr) {
    const int Error = errno;
    Fail(Original, Error == ENOENT ? "no directory '" + DirectoryOf(Path) + "'" : std::string(std::strerror(Error)));
  }
  std::string Result = Directory;
  std::free(Directory);
  return Result;
}

TTarget Resolve(const std::string& Path) {
  if (Path.empty()) Fail(Path, "no file name");
  if (Path.back() == '/') Fail(Path, "it names a directory");
  TTarget Target;
  std::string Current = Path;
  // The links are followed one by one: a dangling one names the file to create, and
  // one in or into /proc (as /dev/stdout and /dev/fd/1 are) an open file, which is
  // written where it is.
  for (int Hop = 0;; ++Hop) {
    if (Hop > 40) FailErrno(Path, ELOOP);
    struct stat Link {};
    if (::lstat(Current.c_str(), &Link) != 0) {
      if (errno != ENOENT) FailErrno(Path, errno);
      break;
    }
    if (!S_ISLNK(Link.st_mode)) break;
    if (StartsWithProc(RealDirectory(Current, Path))) {
      Target.FThroughProc = true;
      break;
    }
    std::vector<char> Text(PATH_MAX + 1);
    const ssize_t Length = ::readlink(Current.c_str(), Text.data(), Text.size());
    if (Length < 0) FailErrno(Path, errno);
    if (static_cast<std::size_t>(Length) >= Text.size()) FailErrno(Path, ENAMETOOLONG);
    const std::string Next(Text.data(), static_cast<std::size_t>(Length));
    if (StartsWithProc(Next)) {
      Target.FThroughProc = true;
      break;
    }
    Current = Next[0] == '/' ? Next : DirectoryOf(Current) + "/" + Next;
  }
  if (!Target.FThroughProc) {
    Target.FDirectory = RealDirectory(Current, Path);
    Target.FThroughProc = StartsWithProc(Target.FDirectory);
  }
  Target.FPath = Target.FThroughProc ? Path : Current;
  if (::stat(Target.FPath.c_str(), &Target.FInfo) == 0) {
    Target.FExists = true;
  } else if (errno != ENOENT) {
    FailErrno(Path, errno);
  } else if (Target.FThroughProc) {
    Fail(Path, "it names no open file");
  }
  if (!Target.FExists) return Target;
  if (S_ISDIR(Target.FInfo.st_mode)) Fail(Path, "it names a directory");
  // A replacement would lose the other names of a linked file, and an owner or group
  // this program cannot give away.
  const bool KeepsOwner = ::geteuid() == 0 ||
                          (Target.FInfo.st_uid == ::geteuid() && InOurGroups(Target.FInfo.st_gid));
  Target.FInPlace =
      Target.FThroughProc || !S_ISREG(Target.FInfo.st_mode) || Target.FInfo.st_nlink > 1 || !KeepsOwner;
  return Target;
}

void WriteAll(const std::string& Path, int Fd, const std::string& Content) {
  std::size_t Written = 0;
  while (Written < Content.size()) {
    const ssize_t Count = ::write(Fd, Content.data() + Written, Content.size() - Written);
    if (Count < 0) {
      if (errno == EINTR) continue;
      FailErrno(Path, errno);
    }
    Written += static_cast<std::size_t>(Count);
  }
}

bool SameInode(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

}  // namespace

// What was checked: the target, the directory it is in, held open, and its name there.
struct TCheckedOutput::TState {
  std::string FPath;
  TTarget FTarget;
  int FDirectory = -1;
  std::string FName;

  ~TState() {
    if (FDirectory >= 0) ::close(FDirectory);
  }

  [[noreturn]] void Replaced() const { Fail(FPath, "it was replaced while the run went on; nothing was written to it"); }
  [[noreturn]] void Appeared() const { Fail(FPath, "it appeared while the run went on; nothing was written to it"); }

  // The folder held since the check is still the one its path names: a file written
  // into a removed folder would be lost, and one in its stand-in was never checked.
  void VerifyDirectory() const {
    struct stat Held {};
    struct stat Now {};
    if (::fstat(FDirectory, &Held) != 0) FailErrno(FPath, errno);
    const std::string& Folder = FTarget.FDirectory;
    const bool Named = ::stat(Folder.c_str(), &Now) == 0;
    if (Named && SameInode(Held, Now) && Held.st_nlink > 0) return;
    Fail(FPath, "its folder '" + Folder + "' was " + (Named ? "replaced" : "removed") +
                    " while the run went on; nothing was written to it");
  }

  // The name still leads to what was checked, without following a link.
  void Verify() const {
    if (FDirectory < 0) return;
    VerifyDirectory();
    struct stat Now {};
    if (::fstatat(FDirectory, FName.c_str(), &Now, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) FailErrno(FPath, errno);
      if (FTarget.FExists) Replaced();
      return;
    }
    if (!FTarget.FExists) Appeared();
    if (S_ISLNK(Now.st_mode) || !SameInode(Now, FTarget.FInfo)) Replaced();
  }

  // Opens the existing file for writing where it is, checked to be the file that was
  // checked. A FIFO without a reader is waited for, as any writer waits, but an
  // interrupt ends the wait.
  int OpenInPlace(int Flags) const {
    for (;;) {
      const int Mode = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | Flags;
      const int Fd = FDirectory >= 0 ? ::openat(FDirectory, FName.c_str(), Mode | O_NOFOLLOW)
                                     : ::open(FTarget.FPath.c_str(), Mode);
      if (Fd >= 0) {
        struct stat Opened {};
        if (::fstat(Fd, &Opened) != 0 || (FTarget.FExists && !SameInode(Opened, FTarget.FInfo))) {
          ::close(Fd);
          Replaced();
        }
        // Writes wait for room as usual.
        const int Status = ::fcntl(Fd, F_GETFL);
        if (Status >= 0) ::fcntl(Fd, F_SETFL, Status & ~O_NONBLOCK);
        return Fd;
      }
      if (errno == EINTR) continue;
      if (errno == ELOOP && FDirectory >= 0) Replaced();
      if (errno != ENXIO || !S_ISFIFO(FTarget.FInfo.st_mode)) FailErrno(FPath, errno);
      if (PendingInterrupt() != 0) Fail(FPath, "interrupted while waiting for a reader of the FIFO");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void WriteInPlace(const std::string& Content) const {
    const bool Regular = S_ISREG(FTarget.FInfo.st_mode);
    // A file reached as an open descriptor (standard output redirected to a file) is
    // added to, as the shell's ">>" would have it; the shell's ">" emptied it already.
    const bool Append = Regular && FTarget.FThroughProc;
    TFile File(OpenInPlace(Append ? O_APPEND : 0));
    WriteAll(FPath, File.Get(), Content);
    if (Regular && !Append) {
      // The old content beyond the new end goes; the file keeps its inode, names and owner.
      if (::ftruncate(File.Get(), static_cast<off_t>(Content.size())) != 0) FailErrno(FPath, errno);
      if (::fsync(File.Get()) != 0) FailErrno(FPath, errno);
    }
    if (const int Error = File.Close(); Error != 0) FailErrno(FPath, Error);
  }

  // A short name that no one else uses in the directory, for the moment between the
  // link and the rename; the target's own name may be too long to lengthen.
  static std::string FreshName() {
    static std::mt19937_64 Random(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
    constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string Name = ".qvx-";
    for (int I = 0; I < 12; ++I) Name += Digits[Random() % 36];
    return Name;
  }

  // A new file in the directory, unnamed when possible; Named is set to the name a
  // fallback file got.
  int CreateTemporary(TTemporaryFile Kind, std::string& Named) const {
    if (Kind == TTemporaryFile::Unnamed) {
      const int Fd = ::openat(FDirectory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (Fd >= 0) return Fd;
      // Only a file system without unnamed files falls back; any other error is real.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailErrno(FPath, errno);
    }
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      const std::string Name = FreshName();
      const int Fd = ::openat(FDirectory, Name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (Fd >= 0) {
        Named = Name;
        return Fd;
      }
      if (errno != EEXIST) FailErrno(FPath, errno);
    }
    FailErrno(FPath, EEXIST);
  }

  // Gives the unnamed file Name in the directory; false when Name exists already.
  bool LinkUnnamed(int Fd, const std::string& Name) const {
    const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
    if (::linkat(AT_FDCWD, Self.c_str(), FDirectory, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    // Without /proc the descriptor itself is linked, which needs privilege.
    if (errno == ENOENT && ::linkat(Fd, "", FDirectory, Name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    FailErrno(FPath, errno);
  }

  void Replace(const std::string& Content, TTemporaryFile Kind) const {
    std::string Named;
    TFile File(CreateTemporary(Kind, Named));
    // A named temporary file must not outlive a failure.
    struct TCleanUp {
      const std::string& FName;
      int FDirectory;
      bool FArmed = true;
      ~TCleanUp() {
        if (FArmed && !FName.empty()) ::unlinkat(FDirectory, FName.c_str(), 0);
      }
    } CleanUp{Named, FDirectory};
    // A new file gets the permissions any new file would (open applied the umask); a
    // replacement those of the file it replaces.
    if (FTarget.FExists) {
      if (::fchmod(File.Get(), FTarget.FInfo.st_mode & 07777) != 0) FailErrno(FPath, errno);
      if (::fchown(File.Get(), FTarget.FInfo.st_uid, FTarget.FInfo.st_gid) != 0) FailErrno(FPath, errno);
    }
    WriteAll(FPath, File.Get(), Content);
    if (::fsync(File.Get()) != 0) FailErrno(FPath, errno);
    // Checked again at the last moment: the name leads where it led at the check.
    Verify();
    if (!FTarget.FExists) {
      // A new file takes its name directly, never over one that appeared meanwhile.
      if (Named.empty()) {
        if (!LinkUnnamed(File.Get(), FName)) Appeared();
      } else {
        if (::linkat(FDirectory, Named.c_str(), FDirectory, FName.c_str(), 0) != 0) {
          if (errno == EEXIST) Appeared();
          FailErrno(FPath, errno);
        }
        ::unlinkat(FDirectory, Named.c_str(), 0);
      }
      CleanUp.FArmed = false;
    } else {
      if (Named.empty()) {
        std::string Name;
        for (int Attempt = 0; Attempt < 100 && Name.empty(); ++Attempt) {
          const std::string Candidate = FreshName();
          if (LinkUnnamed(File.Get(), Candidate)) Name = Candidate;
        }
        if (Name.empty()) FailErrno(FPath, EEXIST);
        Named = Name;
      }
      // The rename replaces the name itself: were it made a link meanwhile, the link
      // goes, never the file it leads to.
      if (::renameat(FDirectory, Named.c_str(), FDirectory, FName.c_str()) != 0) FailErrno(FPath, errno);
      CleanUp.FArmed = false;
    }
    if (const int Error = File.Close(); Error != 0) FailErrno(FPath, Error);
    // The new name is on the disk too, not only the content.
    ::fsync(FDirectory);
  }
};

TCheckedOutput::TCheckedOutput(const std::string& Path) : FState(std::make_unique<TState>()) {
  TState& State = *FState;
  State.FPath = Path;
  State.FTarget = Resolve(Path);
  const TTarget& Target = State.FTarget;
  if (Target.FInPlace) {
    if (::faccessat(AT_FDCWD, Target.FPath.c_str(), W_OK, AT_EACCESS) != 0) FailErrno(Path, errno);
  } else if (::faccessat(AT_FDCWD, Target.FDirectory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    FailErrno(Path, errno);
  }
  if (Target.FThroughProc) return;
  State.FDirectory = ::open(Target.FDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be written but not listed is still held, by its place alone.
  if (State.FDirectory < 0 && errno == EACCES)
    State.FDirectory = ::open(Target.FDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (State.FDirectory < 0) FailErrno(Path, errno);
  State.FName = Target.FPath.substr(Target.FPath.rfind('/') + 1);
}

TCheckedOutput::~TCheckedOutput() = default;

void TCheckedOutput::Write(const std::string& Content, TTemporaryFile Temporary) const {
  FState->Verify();
  if (FState->FTarget.FInPlace) FState->WriteInPlace(Content);
  else FState->Replace(Content, Temporary);
}

void CheckOutputFile(const std::string& Path) { TCheckedOutput Checked(Path); }

void WriteOutputFile(const std::string& Path, const std::string& Content, TTemporaryFile Temporary) {
  TCheckedOutput(Path).Write(Content, Temporary);
}

std::string ResolvedFile(const std::string& Path) {
  namespace fs = std::filesystem;
  if (Path.empty()) return {};
  std::error_code Error;
  fs::path Current = fs::absolute(Path, Error);
  if (Error) return {};
  for (int Hop = 0; Hop <= 40; ++Hop) {
    // The directories resolved, the last name kept as it is: the link itself is looked at.
    const fs::path Name = Current.filename();
    if (Name.empty() || Name == "." || Name == "..") {
      const fs::path Whole = fs::weakly_canonical(Current, Error);
      return Error ? Current.lexically_normal().string() : Whole.string();
    }
    fs::path Directory = fs::weakly_canonical(Current.parent_path(), Error);
    if (Error) Directory = Current.parent_path().lexically_normal();
    Current = Directory / Name;
    struct stat Link {};
    if (::lstat(Current.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode)) return Current.string();
    const fs::path Next = fs::read_symlink(Current, Error);
    if (Error) return Current.string();
    Current = Next.is_absolute() ? Next : Directory / Next;
  }
  return {};
}

namespace {

// Both names lead to one file: the same inode, or, for files not yet made, the same
// path once every link on the way is followed.
bool SameFile(const std::string& A, const std::string& B) {
  struct stat First {}, Second {};
  if (::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0)
    return First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
  const std::string ResolvedA = ResolvedFile(A);
  return !ResolvedA.empty() && ResolvedA == ResolvedFile(B);
}

// Whether Path leads into the saved baselines: a file there or one linked to such a
// file (a hard link anywhere writes into the baseline).
class TBaselineFiles {
public:
  explicit TBaselineFiles(const std::string& Dir) {
    if (Dir.empty()) return;
    std::error_code Error;
    const std::filesystem::path Resolved = std::filesystem::weakly_canonical(Dir, Error);
    FDir = (Error ? std::filesystem::path(Dir).lexically_normal() : Resolved).string();
    for (auto Entry = std::filesystem::recursive_directory_iterator(
             FDir, std::filesystem::directory_options::skip_permission_denied, Error);
         !Error && Entry != std::filesystem::recursive_directory_iterator(); Entry.increment(Error)) {
      struct stat Status {};
      if (::lstat(Entry->path().c_str(), &Status) == 0 && S_ISREG(Status.st_mode))
        FFiles.emplace_back(Status.st_dev, Status.st_ino);
    }
  }

  bool Holds(const std::string& Path) const {
    if (FDir.empty()) return false;
    if (ResolvedFile(Path).rfind(FDir + "/", 0) == 0) return true;
    struct stat Status {};
    if (::stat(Path.c_str(), &Status) != 0) return false;
    for (const auto& [Device, Inode] : FFiles)
      if (Device == Status.st_dev && Inode == Status.st_ino) return true;
    return false;
  }

private:
  std::string FDir;
  std::vector<std::pair<dev_t, ino_t>> FFiles;
};

}  // namespace

std::vector<std::string> OutputTargetProblems(const std::vector<std::string>& Paths, const std::vector<TReadFile>& Read,
                                              const std::string& BaselinesDir) {
  const TBaselineFiles Baselines(BaselinesDir);
  std::vector<std::string> Problems;
  for (std::size_t I = 0; I < Paths.size(); ++I) {
    const std::string& Path = Paths[I];
    try {
      CheckOutputFile(Path);
    } catch (const TOutputFileError& Error) {
      Problems.push_back(Error.what());
      continue;
    }
    const std::string Name = "cannot write '" + Path + "': ";
    std::string Problem;
    for (const TReadFile& File : Read)
      if (Problem.empty() && SameFile(Path, File.FPath)) Problem = File.FWhat;
    if (Problem.empty() && Baselines.Holds(Path)) Problem = "it is a file of a saved baseline";
    for (std::size_t J = 0; J < I && Problem.empty(); ++J)
      if (SameFile(Path, Paths[J])) Problem = "it is named for two outputs";
    if (!Problem.empty()) Problems.push_back(Name + Problem);
  }
  return Problems;
}
