// Saved baselines: names, the data directory, the manifest, listing, opening with the
// fingerprints checked, and the all-or-nothing save.
#include "saved_baselines.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bounded_text.h"
#include "run_engine.h"
#include "run_record.h"
#include "sealed_file.h"
#include "sha256.h"
#include "text_escape.h"

namespace {

using nlohmann::json;

// The manifest's layout version; a reader refuses others.
constexpr int ManifestVersion = 1;
// No child program of this project comes near this; a larger file is not one.
constexpr off_t LargestProgram = off_t{256} * 1024 * 1024;
constexpr off_t LargestManifest = off_t{1024} * 1024;
// The run's JSON is read as a result file, whose own limit is 64 MiB.
constexpr off_t LargestRunFile = off_t{64} * 1024 * 1024;
// What a temporary directory of a save begins with: ".saving.<pid>.<name>.XXXXXX".
constexpr std::string_view SavingPrefix = ".saving.";

const char* const Programs[] = {"bench_std.exe", "bench_fmm.exe"};

std::string ErrorText(int Error) { return std::strerror(Error); }

// Closes a descriptor whatever happens.
class TFd {
public:
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(TFd&& Other) noexcept : FFd(Other.FFd) { Other.FFd = -1; }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  // Closes now, so that a failing close is seen; errno is kept.
  bool Close() {
    const int Fd = FFd;
    FFd = -1;
    return ::close(Fd) == 0;
  }

private:
  int FFd;
};

// Opens File for reading as a regular file of at most Largest bytes, without following
// a link and without blocking on a FIFO or a device. Throws with the reason.
TFd OpenRegular(const std::string& File, const std::string& Shown, off_t Largest, off_t& Size) {
  TFd Fd(::open(File.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (Fd.Get() < 0) throw TSavedBaselineError(Shown + ": " + (errno == ELOOP ? "not a regular file" : ErrorText(errno)));
  struct stat Status {};
  if (::fstat(Fd.Get(), &Status) != 0) throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
  if (!S_ISREG(Status.st_mode)) throw TSavedBaselineError(Shown + ": not a regular file");
  if (Status.st_size > Largest) throw TSavedBaselineError(Shown + ": larger than such a file can be");
  Size = Status.st_size;
  return Fd;
}

// Reads Fd to its end, handing each piece to Take. Throws with the reason.
template <typename TTake>
void ReadAll(int Fd, const std::string& Shown, off_t Largest, TTake&& Take) {
  char Buffer[64 * 1024];
  off_t Total = 0;
  for (;;) {
    const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
    }
    if (Got == 0) return;
    Total += Got;
    // A file that grows while it is read is no longer the file that was checked.
    if (Total > Largest) throw TSavedBaselineError(Shown + ": larger than such a file can be");
    Take(Buffer, static_cast<std::size_t>(Got));
  }
}

std::string FileSha256(const std::string& File, const std::string& Shown, off_t Largest) {
  off_t Size = 0;
  TFd Fd = OpenRegular(File, Shown, Largest, Size);
  TSha256 Hash;
  ReadAll(Fd.Get(), Shown, Largest, [&](const char* Data, std::size_t Count) { Hash.Update(Data, Count); });
  return HexDigest(Hash.Final());
}

std::string ReadText(const std::string& File, const std::string& Shown, off_t Largest) {
  off_t Size = 0;
  TFd Fd = OpenRegular(File, Shown, Largest, Size);
  std::string Text;
  ReadAll(Fd.Get(), Shown, Largest, [&](const char* Data, std::size_t Count) { Text.append(Data, Count); });
  return Text;
}

void WriteAll(int Fd, const char* Data, std::size_t Size, const std::string& Shown) {
  while (Size > 0) {
    const ssize_t Count = ::write(Fd, Data, Size);
    if (Count < 0) {
      if (errno == EINTR) continue;
      throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
    }
    Data += Count;
    Size -= static_cast<std::size_t>(Count);
  }
}

// Finishes a new file: its data on the disk, then closed, each failure reported.
void SyncAndClose(TFd& Fd, const std::string& Shown) {
  if (::fsync(Fd.Get()) != 0) throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
  if (!Fd.Close()) throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
}

void WriteNewFile(const std::string& File, const std::string& Content, const std::string& Shown) {
  TFd Fd(::open(File.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (Fd.Get() < 0) throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
  WriteAll(Fd.Get(), Content.data(), Content.size(), Shown);
  SyncAndClose(Fd, Shown);
}

// Writes a program's sealed copy as a new runnable file.
void WriteSealed(const TSealedFile& Copy, const std::string& File, const std::string& Shown) {
  TFd Fd(::open(File.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
  if (Fd.Get() < 0) throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
  try {
    Copy.WriteTo(Fd.Get());
  } catch (const std::runtime_error& Error) {
    throw TSavedBaselineError(Shown + ": " + Error.what());
  }
  if (::fchmod(Fd.Get(), 0755) != 0) throw TSavedBaselineError(Shown + ": " + ErrorText(errno));
  SyncAndClose(Fd, Shown);
}

// A sealed copy of From, a program (which must be executable) or a data file.
std::unique_ptr<TSealedFile> SealedCopy(const std::string& From, const std::string& Shown, off_t Largest, bool Program) {
  off_t Size = 0;
  TFd Source = OpenRegular(From, Shown, Largest, Size);
  if (Program && ::access(From.c_str(), X_OK) != 0) throw TSavedBaselineError(Shown + ": not executable");
  try {
    return std::make_unique<TSealedFile>(Source.Get(), Shown, Largest);
  } catch (const std::runtime_error& Error) {
    throw TSavedBaselineError(Shown + ": " + Error.what());
  }
}

// A directory's entries made durable: a rename or a new file in it survives a crash.
void SyncDirectory(const std::string& Dir) {
  TFd Fd(::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Fd.Get() < 0 || ::fsync(Fd.Get()) != 0) throw TSavedBaselineError(Dir + ": " + ErrorText(errno));
}

// Makes Dir and every missing directory above it, private to the user as data
// directories are.
void MakeDirectories(const std::string& Dir) {
  for (std::size_t Slash = Dir.find('/', 1);; Slash = Dir.find('/', Slash + 1)) {
    const std::string Part = Dir.substr(0, Slash);
    if (!Part.empty() && ::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
      throw TSavedBaselineError("cannot make " + Part + ": " + ErrorText(errno));
    if (Slash == std::string::npos) break;
  }
  struct stat Status {};
  if (::stat(Dir.c_str(), &Status) != 0) throw TSavedBaselineError(Dir + ": " + ErrorText(errno));
  if (!S_ISDIR(Status.st_mode)) throw TSavedBaselineError(Dir + ": not a directory");
}

void RemoveTree(const std::string& Path) {
  std::error_code Ignored;
  std::filesystem::remove_all(Path, Ignored);
}

// Removes what saves that ended without cleaning up (killed outright) left behind:
// temporary directories whose process no longer exists.
void SweepAbandoned(const std::string& Dir) {
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir, Error)) {
    const std::string Name = Entry.path().filename().string();
    if (!Name.starts_with(SavingPrefix)) continue;
    const std::string Rest = Name.substr(SavingPrefix.size());
    const std::size_t Dot = Rest.find('.');
    if (Dot == 0 || Dot == std::string::npos || Dot > 9 ||
        Rest.find_first_not_of("0123456789") < Dot)
      continue;
    const pid_t Owner = static_cast<pid_t>(std::stol(Rest.substr(0, Dot)));
    if (Owner > 0 && ::kill(Owner, 0) != 0 && errno == ESRCH) RemoveTree(Entry.path().string());
  }
}

bool IsSha256Hex(const std::string& Text) {
  return Text.size() == 64 && Text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The manifest of the baseline in Dir. Throws with the reason.
TBaselineManifest ReadManifest(const std::string& Dir) {
  const std::string Text = ReadText(Dir + "/" + BaselineManifestFile, BaselineManifestFile, LargestManifest);
  const auto Bad = [](const std::string& Why) {
    return TSavedBaselineError(std::string(BaselineManifestFile) + ": " + Why);
  };
  const json Document = json::parse(Text, nullptr, false);
  if (Document.is_discarded() || !Document.is_object()) throw Bad("not a baseline manifest");
  const auto Field = [&](const json& Object, const char* Key) -> std::string {
    const auto Found = Object.find(Key);
    if (Found == Object.end() || !Found->is_string()) throw Bad(std::string("lacks ") + Key);
    return BoundedText(Found->get<std::string>(), LongestText);
  };
  const auto Version = Document.find("baseline_format");
  if (Version == Document.end() || !Version->is_number_integer() || Version->get<int>() != ManifestVersion)
    throw Bad("of an unknown layout; this version reads " + std::to_string(ManifestVersion));
  TBaselineManifest Manifest;
  Manifest.FName = Field(Document, "name");
  Manifest.FSaved = Field(Document, "saved");
  Manifest.FProcessor = Field(Document, "processor");
  Manifest.FPlan = Field(Document, "plan");
  Manifest.FToolVersion = Field(Document, "tool_version");
  const auto Repeat = Document.find("repeat");
  if (Repeat == Document.end() || !Repeat->is_number_unsigned() || Repeat->get<unsigned long long>() > 1000000)
    throw Bad("lacks repeat");
  Manifest.FRepeat = Repeat->get<int>();
  const auto Files = Document.find("files");
  if (Files == Document.end() || !Files->is_array()) throw Bad("lacks files");
  for (const json& File : *Files) {
    if (!File.is_object()) throw Bad("lacks files");
    TBaselineManifest::TFile Entry{Field(File, "file"), Field(File, "sha256"), {}};
    if (File.contains("version")) Entry.FVersion = Field(File, "version");
    if (!IsSha256Hex(Entry.FSha256)) throw Bad("the SHA-256 of " + Entry.FName + " is no SHA-256");
    Manifest.FFiles.push_back(std::move(Entry));
  }
  // Exactly the files a baseline is made of, each once: no more is checked or trusted.
  std::vector<std::string> Names;
  for (const TBaselineManifest::TFile& File : Manifest.FFiles) Names.push_back(File.FName);
  std::sort(Names.begin(), Names.end());
  if (Names != std::vector<std::string>{"bench_fmm.exe", "bench_std.exe", BaselineRunFile})
    throw Bad("does not list bench_std.exe, bench_fmm.exe and run.json once each");
  return Manifest;
}

// Throws with the reason unless each file of the baseline in Dir is a regular file
// whose SHA-256 is the manifest's.
void CheckFiles(const std::string& Dir, const TBaselineManifest& Manifest) {
  for (const TBaselineManifest::TFile& File : Manifest.FFiles) {
    const off_t Largest = File.FName == BaselineRunFile ? LargestRunFile : LargestProgram;
    if (FileSha256(Dir + "/" + File.FName, File.FName, Largest) != File.FSha256)
      throw TSavedBaselineError(File.FName + ": its SHA-256 is no longer the one saved; the file has changed");
  }
}

std::string Padded(const std::string& Text, std::size_t Width) {
  return Text + std::string(Width > Text.size() ? Width - Text.size() : 0, ' ');
}

}  // namespace

std::string BaselineNameProblem(const std::string& Name) {
  if (Name.empty()) return "no name given";
  if (Name.size() > LongestBaselineName)
    return "a baseline name has at most " + std::to_string(LongestBaselineName) + " bytes";
  if (Name.front() == '.') return "a baseline name does not begin with a dot";
  for (const char Byte : Name) {
    const bool Plain = (Byte >= 'a' && Byte <= 'z') || (Byte >= 'A' && Byte <= 'Z') || (Byte >= '0' && Byte <= '9') ||
                       Byte == '-' || Byte == '_' || Byte == '.';
    if (!Plain) return "a baseline name holds letters, digits, '-', '_' and '.' only";
  }
  if (Name.ends_with(".json")) return "a name ending in .json is read by --compare as a file";
  return {};
}

bool NamesSavedBaseline(const std::string& Value) {
  return Value.find('/') == std::string::npos && !Value.ends_with(".json");
}

std::string BaselinesDirectory(const TEnvironmentLookup& Lookup) {
  // A relative data directory would depend on where the program was started: the
  // rule is to ignore it.
  const char* Data = Lookup("XDG_DATA_HOME");
  std::string Root;
  if (Data != nullptr && Data[0] == '/') {
    Root = Data;
  } else {
    const char* Home = Lookup("HOME");
    if (Home == nullptr || Home[0] != '/')
      throw TSavedBaselineError("no data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
    Root = std::string(Home) + "/.local/share";
  }
  while (Root.size() > 1 && Root.back() == '/') Root.pop_back();
  if (Root.size() > 3000) throw TSavedBaselineError("the data directory's name is too long");
  return (Root == "/" ? "" : Root) + "/test_qvx/baselines";
}

// The files of a baseline beside its manifest.
constexpr const char* BaselineFiles[] = {"bench_std.exe", "bench_fmm.exe", BaselineRunFile};

std::vector<TBaselineManifest> ListBaselines(const std::string& Dir) {
  struct stat Status {};
  if (::stat(Dir.c_str(), &Status) != 0) {
    if (errno == ENOENT) return {};
    throw TSavedBaselineError(Dir + ": " + ErrorText(errno));
  }
  if (!S_ISDIR(Status.st_mode)) throw TSavedBaselineError(Dir + ": not a directory");
  std::vector<TBaselineManifest> Baselines;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir, Error)) {
    const std::string Name = Entry.path().filename().string();
    // Temporary directories begin with a dot and are no baseline name.
    if (!BaselineNameProblem(Name).empty()) continue;
    struct stat EntryStatus {};
    if (::lstat(Entry.path().c_str(), &EntryStatus) != 0 || !S_ISDIR(EntryStatus.st_mode)) continue;
    try {
      TBaselineManifest Manifest = ReadManifest(Entry.path().string());
      // The directory's name is the baseline's: renaming it renames the baseline.
      Manifest.FName = Name;
      try {
        CheckFiles(Entry.path().string(), Manifest);
        // What --compare asks of the programs before it runs them.
        Manifest.FProblem = CheckOtherBuild(Entry.path().string() + "/");
      } catch (const TSavedBaselineError& Problem) {
        Manifest.FProblem = Problem.what();
      }
      Baselines.push_back(std::move(Manifest));
    } catch (const TSavedBaselineError& Problem) {
      // A baseline whose manifest is missing or cannot be read, its files still there,
      // is listed by its name with why, as --compare would refuse it; a directory that
      // holds none of a baseline's files is no baseline.
      const bool HoldsFiles = std::any_of(std::begin(BaselineFiles), std::end(BaselineFiles), [&](const char* File) {
        struct stat FileStatus {};
        return ::lstat((Entry.path() / File).c_str(), &FileStatus) == 0;
      });
      if (!HoldsFiles) continue;
      TBaselineManifest Unread;
      Unread.FName = Name;
      Unread.FProblem = Problem.what();
      Baselines.push_back(std::move(Unread));
    }
  }
  if (Error) throw TSavedBaselineError(Dir + ": " + Error.message());
  std::sort(Baselines.begin(), Baselines.end(),
            [](const TBaselineManifest& A, const TBaselineManifest& B) { return A.FName < B.FName; });
  return Baselines;
}

std::vector<std::string> BaselineListLines(const std::vector<TBaselineManifest>& Baselines) {
  std::size_t NameWidth = 0, ProcessorWidth = 0;
  std::vector<std::string> Processors;
  for (const TBaselineManifest& Baseline : Baselines) {
    NameWidth = std::max(NameWidth, Baseline.FName.size());
    // The manifest is a file like any other: what it says is shown, never obeyed.
    Processors.push_back(TerminalSafe(Baseline.FProcessor));
    ProcessorWidth = std::max(ProcessorWidth, Processors.back().size());
  }
  std::vector<std::string> Lines;
  for (std::size_t I = 0; I < Baselines.size(); ++I) {
    const TBaselineManifest& Baseline = Baselines[I];
    const std::string Refused = "(--compare refuses it: " + Baseline.FProblem + ")";
    if (Baseline.FSaved.empty() && !Baseline.FProblem.empty()) {
      Lines.push_back(Padded(Baseline.FName, NameWidth) + "  " + Refused);
      continue;
    }
    Lines.push_back(Padded(Baseline.FName, NameWidth) + "  " + TerminalSafe(Baseline.FSaved) + "  " +
                    Padded(Processors[I], ProcessorWidth) + "  " + TerminalSafe(Baseline.FPlan) + ", --repeat " +
                    std::to_string(Baseline.FRepeat) +
                    (Baseline.FProblem.empty() ? "" : "  " + Refused));
  }
  return Lines;
}

TOpenedBaseline OpenSavedBaseline(const std::string& Dir, const std::string& Name) {
  if (const std::string Problem = BaselineNameProblem(Name); !Problem.empty()) throw TSavedBaselineError(Problem);
  const std::string Path = Dir + "/" + Name;
  struct stat Status {};
  if (::lstat(Path.c_str(), &Status) != 0) {
    if (errno == ENOENT) throw TSavedBaselineError("no baseline of that name in " + Dir);
    throw TSavedBaselineError(Path + ": " + ErrorText(errno));
  }
  if (!S_ISDIR(Status.st_mode)) throw TSavedBaselineError(Path + ": not a saved baseline (no directory)");
  TOpenedBaseline Opened;
  Opened.FManifest = ReadManifest(Path);
  Opened.FManifest.FName = Name;
  CheckFiles(Path, Opened.FManifest);
  char* Resolved = ::realpath(Path.c_str(), nullptr);
  if (Resolved == nullptr) throw TSavedBaselineError(Path + ": " + ErrorText(errno));
  Opened.FDir = std::string(Resolved) + "/";
  std::free(Resolved);
  Opened.FRunFile = Opened.FDir + BaselineRunFile;
  return Opened;
}

std::string SavedVersionAnswer(std::string Answer, const std::string& ProgramPath) {
  static const std::string Placeholder = "<program>";
  if (ProgramPath.empty()) return Answer;
  for (std::size_t At = Answer.find(ProgramPath); At != std::string::npos;
       At = Answer.find(ProgramPath, At + Placeholder.size()))
    Answer.replace(At, ProgramPath.size(), Placeholder);
  return Answer;
}

std::string TemporaryDirectory(const TEnvironmentLookup& Lookup) {
  const char* Root = Lookup("TMPDIR");
  return Root != nullptr && Root[0] == '/' ? Root : "/tmp";
}

TBaselineCopy::TBaselineCopy(const TOpenedBaseline& Baseline) {
  for (const TBaselineManifest::TFile& File : Baseline.FManifest.FFiles) {
    const bool Program = File.FName != BaselineRunFile;
    std::unique_ptr<TSealedFile> Copy =
        SealedCopy(Baseline.FDir + File.FName, File.FName, Program ? LargestProgram : LargestRunFile, false);
    if (Copy->Sha256() != File.FSha256)
      throw TSavedBaselineError(File.FName + ": its SHA-256 is no longer the one saved; the file has changed");
    if (!Program) {
      try {
        FRunText = Copy->Bytes();
      } catch (const std::runtime_error& Error) {
        throw TSavedBaselineError(File.FName + ": " + Error.what());
      }
      continue;
    }
    Copy->RunAs(Baseline.FDir + File.FName);
    FPrograms.push_back(std::move(Copy));
  }
}

TBaselineCopy::~TBaselineCopy() = default;

TBaselineSave::TBaselineSave(std::string BaselinesDir, std::string Name, const std::string& ProgramDir)
    : FBaselinesDir(std::move(BaselinesDir)), FName(std::move(Name)), FProgramDir(ProgramDir) {
  if (const std::string Problem = BaselineNameProblem(FName); !Problem.empty()) throw TSavedBaselineError(Problem);
  if (FProgramDir.empty()) throw TSavedBaselineError("the program's own directory is unknown");
  MakeDirectories(FBaselinesDir);
  SweepAbandoned(FBaselinesDir);
  struct stat Status {};
  if (::lstat(Target().c_str(), &Status) == 0) {
    if (S_ISDIR(Status.st_mode))
      throw TSavedBaselineError("already saved in " + Target() +
                                "; a saved baseline is never replaced (remove it to save anew)");
    throw TSavedBaselineError(Target() + " exists and is no baseline; nothing is written over it");
  }
  if (errno != ENOENT) throw TSavedBaselineError(Target() + ": " + ErrorText(errno));
  std::string Template = FBaselinesDir + "/" + std::string(SavingPrefix) + std::to_string(::getpid()) + "." + FName + ".XXXXXX";
  if (::mkdtemp(Template.data()) == nullptr)
    throw TSavedBaselineError("cannot write in " + FBaselinesDir + ": " + ErrorText(errno));
  FTemporary = Template;
  try {
    for (const char* Program : Programs) {
      FPrograms.emplace_back(Program, SealedCopy(FProgramDir + Program, Program, LargestProgram, true));
      FPrograms.back().second->RunAs(FProgramDir + Program);
    }
  } catch (...) {
    Discard();
    throw;
  }
}

TBaselineSave::~TBaselineSave() {
  if (!FCommitted) Discard();
}

void TBaselineSave::Discard() {
  if (!FTemporary.empty()) RemoveTree(FTemporary);
  FTemporary.clear();
}

std::string TBaselineSave::Target() const { return FBaselinesDir + "/" + FName; }

void TBaselineSave::Commit(const std::string& RunJson, const TSaveFacts& Facts) {
  if (FCommitted || FTemporary.empty()) throw TSavedBaselineError("this save is over");
  try {
    json Files = json::array();
    for (const auto& [Program, Copy] : FPrograms) {
      // The copies ran: what is saved is what ran, and must still be this build's.
      const std::string& Sha256 = Copy->Sha256();
      if (FileSha256(FProgramDir + Program, Program, LargestProgram) != Sha256)
        throw TSavedBaselineError(Program + " changed while the run went on");
      WriteSealed(*Copy, FTemporary + "/" + Program, Program);
      json File = {{"file", Program}, {"sha256", Sha256}};
      for (const auto& [Name, Version] : Facts.FVersions)
        if (Name == Program) File["version"] = Version;
      Files.push_back(std::move(File));
    }
    WriteNewFile(FTemporary + "/" + BaselineRunFile, RunJson, BaselineRunFile);
    Files.push_back({{"file", BaselineRunFile}, {"sha256", Sha256Hex(RunJson)}});
    const json Manifest = {{"baseline_format", ManifestVersion},
                           {"name", FName},
                           {"saved", Facts.FSaved.empty() ? UtcNow() : Facts.FSaved},
                           {"processor", Facts.FProcessor},
                           {"plan", Facts.FPlan},
                           {"repeat", Facts.FRepeat},
                           {"tool_version", Facts.FToolVersion},
                           {"files", std::move(Files)}};
    WriteNewFile(FTemporary + "/" + BaselineManifestFile,
                 Manifest.dump(2, ' ', false, json::error_handler_t::replace) + "\n", BaselineManifestFile);
    SyncDirectory(FTemporary);
    // Never over a baseline that appeared meanwhile, not even an empty directory.
    int Renamed = ::renameat2(AT_FDCWD, FTemporary.c_str(), AT_FDCWD, Target().c_str(), RENAME_NOREPLACE);
    if (Renamed != 0 && errno == EINVAL) {
      // A file system without the no-replace rename: checked just before instead.
      struct stat Status {};
      if (::lstat(Target().c_str(), &Status) == 0) errno = EEXIST;
      else Renamed = ::rename(FTemporary.c_str(), Target().c_str());
    }
    if (Renamed != 0) {
      const int Error = errno;
      if (Error == EEXIST) throw TSavedBaselineError("a baseline of that name was saved while the run went on");
      throw TSavedBaselineError("cannot rename " + FTemporary + " to " + Target() + ": " + ErrorText(Error));
    }
    FCommitted = true;
  } catch (...) {
    Discard();
    throw;
  }
  // The baseline is whole either way; this only makes its new name durable at once.
  try {
    SyncDirectory(FBaselinesDir);
  } catch (const TSavedBaselineError&) {
  }
}
