// The results file: what each kind of path gets, the paths refused before a run starts,
// and a kill during the write, which must leave nothing behind.
//
// CI runs as root, where a wrong write could replace a system file: no case here names
// /dev/null or /dev/stdout itself, only links to them and files in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"
#include "output_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& Dir) {
  std::vector<std::string> Result;
  for (const auto& Entry : fs::directory_iterator(Dir)) Result.push_back(Entry.path().filename());
  std::sort(Result.begin(), Result.end());
  return Result;
}

struct stat StatOf(const std::string& Path) {
  struct stat Info {};
  EXPECT_EQ(::stat(Path.c_str(), &Info), 0) << Path;
  return Info;
}

mode_t Umask() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return Mask;
}

TEST(OutputFile, FilesAreWrittenWholeOrNotAtAll) {
  TFixtureDir Dir;
  const std::string Path = (Dir.Path() / "result.txt").string();
  WriteOutputFile(Path, "first\n");
  WriteOutputFile(Path, "second\n");
  EXPECT_EQ(ReadFile(Path), "second\n");
  std::filesystem::create_directory(Dir.Path() / "locked");
  std::filesystem::permissions(Dir.Path() / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const struct {
    std::string FPath;
  } Failures[] = {{(Dir.Path() / "missing" / "result.txt").string()},
                  {(Dir.Path() / "locked" / "result.txt").string()},
                  {Dir.Path().string() + "/"}};
  for (const auto& Case : Failures) {
    // Root may write anywhere; the directory that does not exist still fails.
    if (::geteuid() == 0 && Case.FPath.find("locked") != std::string::npos) continue;
    EXPECT_THROW(WriteOutputFile(Case.FPath, "x"), std::runtime_error) << Case.FPath;
  }
  // Nothing but the finished file is left behind.
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) Names.push_back(Entry.path().filename());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"locked", "result.txt"}));
}

// Each kind of path, with both kinds of temporary file: what is there afterwards.
TEST(OutputFile, EachKindOfPathIsWrittenAsCarefulToolsDo) {
  // The far end of a FIFO or pipe the case opened, read by its check.
  int Reader = -1;
  struct TCase {
    const char* FName;
    // Sets the scene and gives the path to write; empty: the case cannot run here.
    std::function<std::string(const fs::path& Dir)> FPrepare;
    std::function<void(const fs::path& Dir, const std::string& Path)> FCheck;
  };
  const TCase Cases[] = {
      {"a new file", [](const fs::path& Dir) { return (Dir / "result.txt").string(); },
       [](const fs::path& Dir, const std::string& Path) {
         EXPECT_EQ(ReadFile(Path), "new\n");
         EXPECT_EQ(StatOf(Path).st_mode & 07777, 0666 & ~Umask());
         EXPECT_EQ(Names(Dir), std::vector<std::string>{"result.txt"});
       }},
      {"an existing private file keeps its mode",
       [](const fs::path& Dir) {
         const fs::path Path = Dir / "result.txt";
         std::ofstream(Path) << "old and longer\n";
         fs::permissions(Path, fs::perms::owner_read | fs::perms::owner_write);
         return Path.string();
       },
       [](const fs::path& Dir, const std::string& Path) {
         EXPECT_EQ(ReadFile(Path), "new\n");
         EXPECT_EQ(StatOf(Path).st_mode & 07777, 0600u);
         EXPECT_EQ(Names(Dir), std::vector<std::string>{"result.txt"});
       }},
      {"a file of another owner keeps its owner",
       [](const fs::path& Dir) {
         if (::geteuid() != 0) return std::string();  // only root can hand a file to another
         const fs::path Path = Dir / "result.txt";
         std::ofstream(Path) << "old\n";
         if (::chown(Path.c_str(), 4321, 4322) != 0) ADD_FAILURE() << "chown";
         return Path.string();
       },
       [](const fs::path&, const std::string& Path) {
         EXPECT_EQ(ReadFile(Path), "new\n");
         EXPECT_EQ(StatOf(Path).st_uid, 4321u);
         EXPECT_EQ(StatOf(Path).st_gid, 4322u);
       }},
      {"a file with a second name: written in place, both names show it",
       [](const fs::path& Dir) {
         const fs::path Path = Dir / "result.txt";
         std::ofstream(Path) << "old and longer\n";
         fs::create_hard_link(Path, Dir / "other.txt");
         return Path.string();
       },
       [](const fs::path& Dir, const std::string& Path) {
         EXPECT_EQ(ReadFile(Path), "new\n");
         EXPECT_EQ(ReadFile(Dir / "other.txt"), "new\n");
         EXPECT_EQ(StatOf(Path).st_ino, StatOf((Dir / "other.txt").string()).st_ino);
         EXPECT_EQ(Names(Dir), (std::vector<std::string>{"other.txt", "result.txt"}));
       }},
      {"a link to a file elsewhere: the file is replaced, the link stays",
       [](const fs::path& Dir) {
         fs::create_directory(Dir / "sub");
         std::ofstream(Dir / "sub" / "target.txt") << "old\n";
         fs::create_symlink("sub/target.txt", Dir / "result.txt");
         return (Dir / "result.txt").string();
       },
       [](const fs::path& Dir, const std::string& Path) {
         EXPECT_EQ(fs::read_symlink(Path), "sub/target.txt");
         EXPECT_EQ(ReadFile(Dir / "sub" / "target.txt"), "new\n");
         EXPECT_EQ(Names(Dir / "sub"), std::vector<std::string>{"target.txt"});
       }},
      {"a dangling link: the file it names is made",
       [](const fs::path& Dir) {
         fs::create_directory(Dir / "sub");
         fs::create_symlink(Dir / "sub" / "made.txt", Dir / "result.txt");
         return (Dir / "result.txt").string();
       },
       [](const fs::path& Dir, const std::string& Path) {
         EXPECT_TRUE(fs::is_symlink(Path));
         EXPECT_EQ(ReadFile(Dir / "sub" / "made.txt"), "new\n");
       }},
      {"a link to /dev/null: the device is written, nothing replaced",
       [](const fs::path& Dir) {
         fs::create_symlink("/dev/null", Dir / "result.txt");
         return (Dir / "result.txt").string();
       },
       [](const fs::path& Dir, const std::string& Path) {
         EXPECT_EQ(fs::read_symlink(Path), "/dev/null");
         EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
         EXPECT_EQ(Names(Dir), std::vector<std::string>{"result.txt"});
       }},
      {"a FIFO with a reader: written, not replaced",
       [&Reader](const fs::path& Dir) {
         const std::string Path = (Dir / "result.fifo").string();
         if (::mkfifo(Path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
         Reader = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         return Path;
       },
       [&Reader](const fs::path& Dir, const std::string& Path) {
         char Buffer[16] = {};
         EXPECT_EQ(::read(Reader, Buffer, sizeof Buffer), 4);
         EXPECT_EQ(std::string(Buffer), "new\n");
         ::close(Reader);
         EXPECT_TRUE(S_ISFIFO(StatOf(Path).st_mode));
         EXPECT_EQ(Names(Dir), std::vector<std::string>{"result.fifo"});
       }},
      {"an open descriptor by name, as /dev/stdout is",
       [&Reader](const fs::path&) {
         int Ends[2];
         if (::pipe2(Ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
         Reader = Ends[0];
         // The write end stays open until the check, like a program's standard output.
         return "/dev/fd/" + std::to_string(Ends[1]);
       },
       [&Reader](const fs::path&, const std::string& Path) {
         ::close(std::stoi(Path.substr(8)));
         char Buffer[16] = {};
         EXPECT_EQ(::read(Reader, Buffer, sizeof Buffer), 4);
         EXPECT_EQ(std::string(Buffer), "new\n");
         ::close(Reader);
       }},
      {"a name of 250 characters",
       [](const fs::path& Dir) {
         const fs::path Path = Dir / std::string(250, 'r');
         std::ofstream(Path) << "old\n";
         return Path.string();
       },
       [](const fs::path& Dir, const std::string& Path) {
         EXPECT_EQ(ReadFile(Path), "new\n");
         EXPECT_EQ(Names(Dir), std::vector<std::string>{std::string(250, 'r')});
       }},
  };
  for (const TTemporaryFile Kind : {TTemporaryFile::Unnamed, TTemporaryFile::Named}) {
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Case.FName) + (Kind == TTemporaryFile::Unnamed ? ", unnamed" : ", named"));
      TFixtureDir Dir;
      const std::string Path = Case.FPrepare(Dir.Path());
      if (Path.empty()) continue;
      EXPECT_NO_THROW(CheckOutputFile(Path));
      EXPECT_NO_THROW(WriteOutputFile(Path, "new\n", Kind));
      Case.FCheck(Dir.Path(), Path);
    }
  }
}

// Paths that cannot take the results: the check before the run says so in one line,
// and the write itself fails the same way without leaving anything.
TEST(OutputFile, PathsThatCannotTakeTheResultsAreRefused) {
  TFixtureDir Dir;
  const fs::path Root = Dir.Path();
  fs::create_directory(Root / "sub");
  std::ofstream(Root / "file.txt") << "x";
  fs::create_symlink("loop.b", Root / "loop.a");
  fs::create_symlink("loop.a", Root / "loop.b");
  fs::create_directory(Root / "locked");
  fs::permissions(Root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const struct {
    std::string FPath;
    std::string FWhy;
    bool FRootToo;
  } Cases[] = {
      {"", "no file name", true},
      {(Root / "missing" / "result.txt").string(), "no directory '" + (Root / "missing").string() + "'", true},
      {(Root / "sub").string(), "it names a directory", true},
      {(Root / "sub").string() + "/", "it names a directory", true},
      {(Root / "file.txt" / "result.txt").string(), "Not a directory", true},
      {(Root / std::string(300, 'n')).string(), "File name too long", true},
      {(Root / "loop.a").string(), "Too many levels of symbolic links", true},
      // Root may write anywhere.
      {(Root / "locked" / "result.txt").string(), "Permission denied", false},
  };
  const std::vector<std::string> Before = Names(Root);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FPath);
    if (!Case.FRootToo && ::geteuid() == 0) continue;
    const std::string Message = "cannot write '" + Case.FPath + "': " + Case.FWhy;
    try {
      CheckOutputFile(Case.FPath);
      ADD_FAILURE() << "accepted";
    } catch (const TOutputFileError& Error) {
      EXPECT_EQ(Error.what(), Message);
    }
    EXPECT_THROW(WriteOutputFile(Case.FPath, "x"), TOutputFileError);
  }
  EXPECT_EQ(Names(Root), Before);
  EXPECT_EQ(Names(Root / "locked"), std::vector<std::string>{});
}

// A kill while the results are written, caught while the writer holds its file open in
// the directory: the directory holds nothing, or the complete file.
TEST(OutputFile, AKillDuringTheWriteLeavesNothing) {
  TFixtureDir Dir;
  const std::string Path = (Dir.Path() / "result.json").string();
  const std::size_t Size = std::size_t{64} << 20;
  const pid_t Pid = ::fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    try {
      WriteOutputFile(Path, std::string(Size, 'x'));
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  const std::string Prefix = Dir.Path().string() + "/";
  const std::string Descriptors = "/proc/" + std::to_string(Pid) + "/fd";
  bool Caught = false;
  for (const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !Caught && std::chrono::steady_clock::now() < Until;) {
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator(Descriptors, Error)) {
      std::error_code LinkError;
      if (fs::read_symlink(Entry.path(), LinkError).string().rfind(Prefix, 0) == 0) {
        ::kill(Pid, SIGKILL);
        Caught = true;
        break;
      }
    }
    if (Error) break;  // the writer is gone already
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
  EXPECT_TRUE(Caught) << "the writer was not seen holding its file";
  const std::vector<std::string> Left = Names(Dir.Path());
  if (Left.empty()) return;
  EXPECT_EQ(Left, std::vector<std::string>{"result.json"});
  EXPECT_EQ(fs::file_size(Path), Size);
}

// The console runner checks the path before the first child starts: exit 2 at once
// with one line. A descriptor named by path gets the results in place.
TEST(OutputFile, TheConsoleRunnerChecksThePathBeforeTheRun) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "LOG starts.log\nOUT 1x2@3\\n\n");
  Dir.AddChild("bench_fmm.exe", "LOG starts.log\nOUT 1x2@3\\n\n");
  const std::string Missing = (Dir.Path() / "missing" / "out.json").string();
  const std::string Folder = Dir.Path().string();
  const struct {
    std::string FPath;
    std::string FWhy;
  } Cases[] = {
      {Missing, "no directory '" + (Dir.Path() / "missing").string() + "'"},
      {Folder, "it names a directory"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FPath);
    const TChildRun Result = RunCli(Dir, {"--format", "json", "--output", Case.FPath, "--cpu-pin", "none"});
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Result.FStdout, "");
    EXPECT_EQ(Lines(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: cannot write '" + Case.FPath + "': " + Case.FWhy});
  }
  EXPECT_FALSE(fs::exists(Dir.Path() / "starts.log"));

  const TChildRun Piped = RunCli(Dir, {"--format", "csv", "--output", "/dev/fd/1", "--cpu-pin", "none"});
  EXPECT_EQ(Piped.FExitCode, 0) << Piped.FStderr;
  EXPECT_EQ(Piped.FStdout.rfind("test,allocator,", 0), 0u) << Piped.FStdout;
}

// The result file's folder removed, or removed and made again, while the run goes on:
// nothing is written into the folder the path names now, which was never checked, nor
// lost in the one that is gone. One line that says which, status 1.
TEST(OutputFile, AFolderRemovedOrReplacedDuringTheRunIsNotWrittenTo) {
  const struct {
    const char* FName;
    // What a child does to the folder "out" beside it in the middle of the run.
    std::string FMeanwhile;
    std::string FWas;
  } Cases[] = {
      {"removed", "RMDIR out\n", "removed"},
      {"removed and made again", "RMDIR out\nMKDIR out\n", "replaced"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    fs::create_directory(Dir.Path() / "out");
    const std::string Folder = fs::canonical(Dir.Path() / "out").string();
    const std::string Out = (Dir.Path() / "out" / "r.txt").string();
    Dir.AddChild("bench_std.exe", "MATCH --version\nOUT fake 1\\n\nMATCH /mode=alpha /size=800\n" + Case.FMeanwhile +
                                      "OUT 1.0000x1@2\\n\nMATCH *\nOUT 1.0000x1@2\\n\n");
    Dir.AddChild("bench_fmm.exe", "MATCH --version\nOUT fake 1\\n\nMATCH *\nOUT 1.0000x1@2\\n\n");
    const TChildRun Result = RunCli(Dir, {"-o", Out, "--cpu-pin", "none"});
    EXPECT_EQ(Result.FExitCode, 1) << Result.FStderr;
    EXPECT_EQ(Said(Result.FStderr), std::vector<std::string>{"test_qvx_cli: cannot write '" + Out + "': its folder '" +
                                                             Folder + "' was " + Case.FWas +
                                                             " while the run went on; nothing was written to it"});
    EXPECT_EQ(Result.FStdout, "");
    EXPECT_TRUE(!fs::exists(Dir.Path() / "out") || fs::is_empty(Dir.Path() / "out"));
  }
}

}  // namespace
