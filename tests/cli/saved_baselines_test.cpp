// The baseline store on its own: where baselines live, and what a save that fails at
// its end, or one killed outright, leaves behind (nothing that is listed, nothing
// changed that was saved).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baseline_world.h"
#include "cli_fixture.h"
#include "fixture_dir.h"
#include "saved_baselines.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Entries(const fs::path& Dir) {
  std::set<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Dir)) Names.insert(Entry.path().filename());
  return Names;
}

// A process id that belonged to a process that has ended and been reaped.
pid_t EndedProcess() {
  pid_t Pid = 0;
  char Program[] = "/bin/true";
  char* Argv[] = {Program, nullptr};
  char* Environment[] = {nullptr};
  if (::posix_spawn(&Pid, Program, nullptr, nullptr, Argv, Environment) != 0) return -1;
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return Pid;
}

TEST(SavedBaselines, TheDataDirectory) {
  const struct {
    const char* FName;
    std::map<std::string, std::string> FEnvironment;
    const char* FDir;  // null: refused
  } Cases[] = {
      {"XDG_DATA_HOME", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/test_qvx/baselines"},
      {"XDG_DATA_HOME with a trailing slash", {{"XDG_DATA_HOME", "/data//"}}, "/data/test_qvx/baselines"},
      {"the root", {{"XDG_DATA_HOME", "/"}}, "/test_qvx/baselines"},
      {"a relative XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/test_qvx/baselines"},
      {"an empty XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.local/share/test_qvx/baselines"},
      {"HOME alone", {{"HOME", "/home/u"}}, "/home/u/.local/share/test_qvx/baselines"},
      {"a relative HOME", {{"HOME", "u"}}, nullptr},
      {"nothing", {}, nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const auto Lookup = [&](const char* Name) -> const char* {
      const auto Found = Case.FEnvironment.find(Name);
      return Found == Case.FEnvironment.end() ? nullptr : Found->second.c_str();
    };
    if (Case.FDir != nullptr) EXPECT_EQ(BaselinesDirectory(Lookup), Case.FDir);
    else EXPECT_THROW(BaselinesDirectory(Lookup), TSavedBaselineError);
  }
}

// The save fails at its very end: the temporary directory goes, no baseline is listed,
// and what stood under the name stays as it was.
TEST(SavedBaselines, ASaveThatFailsAtTheEndLeavesNothing) {
  const struct {
    const char* FName;
    // Done while "the run goes on", between preparing the save and committing it.
    std::function<void(const fs::path& Programs, const fs::path& Target)> FMeanwhile;
    const char* FSaid;
  } Cases[] = {
      {"a program rebuilt during the run",
       [](const fs::path& Programs, const fs::path&) {
         std::ofstream(Programs / "bench_fmm.exe", std::ios::app) << "rebuilt";
       },
       "bench_fmm.exe changed while the run went on"},
      {"the same name saved by another run",
       [](const fs::path&, const fs::path& Target) {
         fs::create_directory(Target);
         std::ofstream(Target / "theirs") << "theirs";
       },
       "a baseline of that name was saved while the run went on"},
      {"an empty directory made under the name",
       [](const fs::path&, const fs::path& Target) { fs::create_directory(Target); },
       "a baseline of that name was saved while the run went on"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Programs, Data;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Programs.AddChild(Child, "");
    const fs::path Baselines = Data.Path() / "baselines";
    TBaselineSave Save(Baselines.string(), "late", Programs.Path().string() + "/");
    EXPECT_TRUE(fs::is_directory(Save.Temporary()));
    Case.FMeanwhile(Programs.Path(), Baselines / "late");
    const std::set<std::string> Before = Entries(Baselines);
    std::map<std::string, std::string> Theirs;
    if (fs::exists(Baselines / "late"))
      for (const auto& Entry : fs::directory_iterator(Baselines / "late"))
        Theirs[Entry.path().filename()] = ReadFile(Entry.path());
    try {
      Save.Commit("{}", TSaveFacts{});
      ADD_FAILURE() << "committed";
    } catch (const TSavedBaselineError& Error) {
      EXPECT_STREQ(Error.what(), Case.FSaid);
    }
    EXPECT_FALSE(fs::exists(Save.Temporary()));
    std::set<std::string> After = Entries(Baselines);
    std::set<std::string> Expected;
    for (const std::string& Name : Before)
      if (Name.front() != '.') Expected.insert(Name);
    EXPECT_EQ(After, Expected);
    std::map<std::string, std::string> TheirsAfter;
    if (fs::exists(Baselines / "late"))
      for (const auto& Entry : fs::directory_iterator(Baselines / "late"))
        TheirsAfter[Entry.path().filename()] = ReadFile(Entry.path());
    EXPECT_EQ(TheirsAfter, Theirs);
    EXPECT_TRUE(ListBaselines(Baselines.string()).empty());
  }
}

// What a save killed outright leaves is never listed, and the next save removes it
// once its process is gone; a save still running keeps its directory. Entries that
// are no complete baseline are not listed either.
TEST(SavedBaselines, OnlyCompleteBaselinesAreListedAndAbandonedSavesAreSwept) {
  TFixtureDir Programs, Data;
  // Children that answer --version, as a listed baseline's must.
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    AddCarriedChild(Programs, Child, Programs.Path(), "MATCH --version\nOUT fake 1\\n\n");
  const fs::path Baselines = Data.Path() / "baselines";
  {
    TBaselineSave Save(Baselines.string(), "whole", Programs.Path().string() + "/");
    TSaveFacts Facts;
    Facts.FSaved = "2025-01-31T12:00:00Z";
    Facts.FProcessor = "Some CPU";
    Facts.FPlan = "full";
    Facts.FRepeat = 3;
    Save.Commit("{}", Facts);
  }
  const std::string Dead = ".saving." + std::to_string(EndedProcess()) + ".whole.AbCdEf";
  const std::string Alive = ".saving." + std::to_string(::getpid()) + ".other.AbCdEf";
  for (const std::string& Name : {Dead, Alive}) {
    fs::create_directory(Baselines / Name);
    std::ofstream(Baselines / Name / "bench_std.exe") << "half";
  }
  // A directory without a manifest, one whose manifest is no manifest, and a file.
  fs::create_directory(Baselines / "bare");
  fs::create_directory(Baselines / "broken");
  std::ofstream(Baselines / "broken" / "baseline.json") << "{\"baseline_format\": 1}";
  std::ofstream(Baselines / "file") << "x";

  const std::vector<TBaselineManifest> Listed = ListBaselines(Baselines.string());
  ASSERT_EQ(Listed.size(), 1u);
  EXPECT_EQ(BaselineListLines(Listed),
            std::vector<std::string>{"whole  2025-01-31T12:00:00Z  Some CPU  full, --repeat 3"});

  TBaselineSave Next(Baselines.string(), "next", Programs.Path().string() + "/");
  std::set<std::string> Left = Entries(Baselines);
  Left.erase(fs::path(Next.Temporary()).filename());
  EXPECT_EQ(Left, (std::set<std::string>{"whole", Alive, "bare", "broken", "file"}));
}

// A baseline whose manifest is missing, or too large to be one, is listed by its name
// with the reason, the one --compare gives when it refuses it (status 2, no start).
TEST(SavedBaselines, ABaselineWithoutItsManifestIsListedWithTheReason) {
  TWorld World;
  World.Save("good");
  const fs::path Good = World.Baselines() / "good";
  const struct {
    const char* FName;
    std::function<void(const fs::path& Manifest)> FSpoil;
    std::string FWhy;
  } Cases[] = {
      {"gone", [](const fs::path& Manifest) { fs::remove(Manifest); }, "baseline.json: No such file or directory"},
      {"huge", [](const fs::path& Manifest) { fs::resize_file(Manifest, std::uintmax_t{50} << 20); },
       "baseline.json: larger than such a file can be"},
  };
  for (const auto& Case : Cases) {
    fs::copy(Good, World.Baselines() / Case.FName);
    Case.FSpoil(World.Baselines() / Case.FName / "baseline.json");
  }
  const TChildRun Listed = World.Cli({"--list-baselines"});
  EXPECT_EQ(Listed.FExitCode, 0) << Listed.FStderr;
  const std::vector<std::string> Listing = Lines(Listed.FStdout);
  ASSERT_EQ(Listing.size(), 3u) << Listed.FStdout;
  EXPECT_EQ(Listing[0], "gone  (--compare refuses it: " + Cases[0].FWhy + ")");
  EXPECT_EQ(Listing[1].rfind("good  ", 0), 0u) << Listing[1];
  EXPECT_EQ(Listing[1].find("refuses"), std::string::npos) << Listing[1];
  EXPECT_EQ(Listing[2], "huge  (--compare refuses it: " + Cases[1].FWhy + ")");
  const std::size_t Before = World.Starts();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TChildRun Compared = World.Cli({"--compare", Case.FName});
    EXPECT_EQ(Compared.FExitCode, 2);
    EXPECT_EQ(Said(Compared.FStderr),
              std::vector<std::string>{"test_qvx_cli: --compare '" + std::string(Case.FName) + "': " + Case.FWhy});
  }
  EXPECT_EQ(World.Starts(), Before);
}

}  // namespace
