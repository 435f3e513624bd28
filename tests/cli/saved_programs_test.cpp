// Saved programs are run only as they were checked: a comparison by name runs sealed
// in-memory copies of the saved files, whose bytes are the ones fingerprinted; a save
// runs the sealed copies it keeps. A program replaced in the saved or this build's directory while
// the run goes on is then never measured under the other's name. And a listing marks
// every baseline a comparison would refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "baseline_world.h"
#include "child_run.h"
#include "cli_fixture.h"
#include "comparison_json.h"
#include "fixture_dir.h"

namespace {

namespace fs = std::filesystem;

// Every start's seconds a run's JSON recorded, this build's and the other build's
// alike.
std::set<double> Seconds(const std::string& Json) {
  std::set<double> Seconds;
  const nlohmann::json Document = nlohmann::json::parse(Json);
  for (const nlohmann::json& Cell : Document.at("cells"))
    for (const nlohmann::json& Run : Cell.at("runs")) Seconds.insert(Run.at("seconds").get<double>());
  if (HasComparison(Document, "against"))
    for (const nlohmann::json& Run : ComparisonOf(Document, "against").at("runs")) Seconds.insert(Run.at("seconds").get<double>());
  return Seconds;
}

// A program that prints half the seconds, under either child's name, to put in place
// of one.
void MakeImpostors(const TFixtureDir& Dir) {
  for (const char* Child : Children) AddCarriedChild(Dir, Child, Dir.Path(), ChildScript("0.5000"));
}

// The saved Default program replaces a file while the comparison runs: the copies that
// run are not touched and nothing is called. The private copies are gone at the end.
TEST(SavedPrograms, AProgramReplacedDuringAComparisonIsNotMeasured) {
  const struct {
    const char* FName;
    // REPLACE's target, @ standing for the saved baseline's directory; a relative one
    // is beside the file it runs as.
    std::string FTarget;
    int FExit;
    std::vector<std::string> FSaid;
  } Cases[] = {
      {"its sibling in the baseline's directory", "@/bench_fmm.exe", 0, {}},
      {"itself in the baseline's directory", "@/bench_std.exe", 0, {}},
      {"its sibling beside the file it runs as", "bench_fmm.exe", 0, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    World.Save("kept");
    World.SetChildren("1.0000");
    TFixtureDir Impostors;
    MakeImpostors(Impostors);
    std::string Target = Case.FTarget;
    if (Target[0] == '@') Target.replace(0, 1, (World.Baselines() / "kept").string());
    const std::string Program = Target.substr(Target.rfind('/') + 1);
    World.GiveScripts("kept", "1.0000",
                      "MATCH /size=\nREPLACE " + (Impostors.Path() / Program).string() + " " + Target +
                          "\nLOG starts.log\nOUT 1.0000x1@2\\n\n");
    const TChildRun Result = World.Cli({"--compare", "kept", "--repeat", "2", "--format", "json"});
    EXPECT_EQ(Result.FExitCode, Case.FExit) << Result.FStderr;
    EXPECT_EQ(Said(Result.FStderr), Case.FSaid);
    if (Case.FExit == 0) {
      EXPECT_EQ(Seconds(Result.FStdout), std::set<double>{1.0});
    } else {
      EXPECT_EQ(Result.FStdout, "");
    }
    EXPECT_EQ(World.TemporaryEntries(), std::set<std::string>{});
  }
}

// Whatever ends a comparison, its private copies go with it: killed outright (no
// exit status), nothing of it is left in the temporary directory either.
TEST(SavedPrograms, ThePrivateCopiesGoWhateverEndsTheRun) {
  const struct {
    const char* FName;
    std::string FSpecial;
    int FExit;
  } Cases[] = {
      {"an interrupt", "MATCH /mode=alpha /size=800\nSIGNALPARENT 2\nSLEEP 5000\n", 130},
      {"SIGKILL", "MATCH /mode=alpha /size=800\nSIGNALPARENT 9\nSLEEP 5000\n", -1},
      {"a failed start", "MATCH /mode=alpha /size=800\nERR broken\\n\nEXIT 1\n", 1},
      {"an unreadable result", "MATCH /mode=alpha /size=800\nOUT zzx1@2\\n\n", 3},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    World.Save("kept");
    World.GiveScripts("kept", "1.0000", Case.FSpecial);
    const TChildRun Result = World.Cli({"--compare", "kept", "--repeat", "2"});
    EXPECT_EQ(Result.FExitCode, Case.FExit) << Result.FStderr;
    EXPECT_EQ(World.TemporaryEntries(), std::set<std::string>{});
  }
}

// This build's program is swapped for another while a save runs and put back before
// its end: the copies kept are what ran, so the figures saved are theirs.
TEST(SavedPrograms, AProgramSwappedDuringASaveIsNotSavedUnderItsName) {
  for (const char* Program : Children) {
    SCOPED_TRACE(Program);
    TWorld World;
    TFixtureDir Impostors, Originals;
    MakeImpostors(Impostors);
    const fs::path Original = World.This.Path() / Program;
    // Default swaps at its first 256x256 start and puts the original back at its
    // first 800x600 one.
    World.SetChildren("1.0000", "MATCH /size=256\nREPLACE " + (Impostors.Path() / Program).string() + " " +
                                    Original.string() + "\nLOG starts.log\nOUT 1.0000x1@2\\n\n" +
                                    "MATCH /size=800\nREPLACE " + (Originals.Path() / Program).string() + " " +
                                    Original.string() + "\nLOG starts.log\nOUT 1.0000x1@2\\n\n");
    fs::copy_file(Original, Originals.Path() / Program);
    const TChildRun Result = World.Cli({"--save-baseline", "swapped", "--format", "json"});
    EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
    if (Result.FExitCode != 0) continue;
    EXPECT_EQ(Seconds(Result.FStdout), std::set<double>{1.0});
    EXPECT_EQ(Seconds(ReadFile(World.Baselines() / "swapped" / "run.json")), std::set<double>{1.0});
    EXPECT_EQ(ReadFile(World.Baselines() / "swapped" / Program), ReadFile(Original));
  }
}

// The list names every baseline; one a comparison would refuse says why in its line,
// and a comparison by its name refuses it for that reason.
TEST(SavedPrograms, TheListMarksWhatACompareWouldRefuse) {
  TWorld World;
  World.Save("good");
  const fs::path Good = World.Baselines() / "good";
  const struct {
    const char* FName;
    std::function<void(const fs::path& Dir)> FSpoil;
    std::string FWhy;
  } Cases[] = {
      {"changed", [](const fs::path& Dir) { std::ofstream(Dir / "bench_fmm.exe", std::ios::app) << '\0'; },
       "bench_fmm.exe: its SHA-256 is no longer the one saved; the file has changed"},
      {"fifo",
       [](const fs::path& Dir) {
         fs::remove(Dir / "run.json");
         ::mkfifo((Dir / "run.json").c_str(), 0600);
       },
       "run.json: not a regular file"},
      {"missing", [](const fs::path& Dir) { fs::remove(Dir / "bench_std.exe"); },
       "bench_std.exe: No such file or directory"},
  };
  for (const auto& Case : Cases) {
    fs::copy(Good, World.Baselines() / Case.FName);
    Case.FSpoil(World.Baselines() / Case.FName);
  }
  const nlohmann::json Manifest = nlohmann::json::parse(ReadFile(Good / "baseline.json"));
  const std::string Facts = Manifest.at("saved").get<std::string>() + "  " +
                            Manifest.at("processor").get<std::string>() + "  fixed, --repeat 1";
  const TChildRun Listed = World.Cli({"--list-baselines"});
  EXPECT_EQ(Listed.FExitCode, 0);
  std::string Expected;
  for (const auto& Case : Cases)
    Expected += Case.FName + std::string(7 - std::string(Case.FName).size(), ' ') + "  " + Facts +
                "  (--compare refuses it: " + Case.FWhy + ")\n";
  Expected.insert(Expected.find("missing"), "good     " + Facts + "\n");
  EXPECT_EQ(Listed.FStdout, Expected);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TChildRun Compared = World.Cli({"--compare", Case.FName});
    EXPECT_EQ(Compared.FExitCode, 2);
    EXPECT_EQ(Said(Compared.FStderr),
              std::vector<std::string>{"test_qvx_cli: --compare '" + std::string(Case.FName) + "': " + Case.FWhy});
  }
}

// A saved program swapped for one twice as fast and put back, the swap lasting from the
// first 256x256 pair to the first 800x600 one: the file a start names is swapped, by
// its sibling, beside where that sibling runs as. The programs run are the bytes that
// were fingerprinted, so no figure of the impostor is measured or saved, and what is
// saved is the original.
TEST(SavedPrograms, AProgramSwappedAndPutBackDuringARunIsNeverRun) {
  const struct {
    const char* FName;
    bool FCompare;
  } Cases[] = {{"--compare NAME", true}, {"--save-baseline", false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    if (Case.FCompare) {
      World.Save("kept");
      // This build's programs read scripts of their own from now on.
      World.SetChildren("1.0000");
    }
    const fs::path Scripts = Case.FCompare ? World.ScriptsOf("kept") : World.Scripts.back()->Path();
    const fs::path Running = Case.FCompare ? World.Baselines() / "kept" : World.This.Path();
    TFixtureDir Impostors, Originals;
    MakeImpostors(Impostors);
    fs::copy_file(Running / "bench_std.exe", Originals.Path() / "bench_std.exe");
    // FastMM swaps Default at its first 256x256 start and puts it back at its first
    // 800x600 one.
    std::ofstream(Scripts / "bench_fmm.exe.script", std::ios::trunc)
        << ChildScript("1.0000", "MATCH /size=256\nREPLACE " + (Impostors.Path() / "bench_std.exe").string() +
                                     " bench_std.exe\nLOG starts.log\nOUT 1.0000x1@2\\n\nMATCH /size=800\nREPLACE " +
                                     (Originals.Path() / "bench_std.exe").string() +
                                     " bench_std.exe\nLOG starts.log\nOUT 1.0000x1@2\\n\n");
    const TChildRun Result = Case.FCompare ? World.Cli({"--compare", "kept", "--repeat", "2", "--format", "json"})
                                           : World.Cli({"--save-baseline", "swapped", "--format", "json"});
    EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
    EXPECT_EQ(Seconds(Result.FStdout), std::set<double>{1.0});
    if (!Case.FCompare) {
      EXPECT_EQ(Seconds(ReadFile(World.Baselines() / "swapped" / "run.json")), std::set<double>{1.0});
      EXPECT_EQ(ReadFile(World.Baselines() / "swapped" / "bench_std.exe"), ReadFile(Originals.Path() / "bench_std.exe"));
    }
    // The swap happened, and was undone.
    EXPECT_EQ(ReadFile(Running / "bench_std.exe"), ReadFile(Originals.Path() / "bench_std.exe"));
    EXPECT_EQ(World.TemporaryEntries(), std::set<std::string>{});
  }
}

// The list marks the two kinds of programs a comparison refuses before it runs them:
// one that lost its run bit and one that no longer answers --version; a comparison by
// the baseline's name refuses it for the same reason.
TEST(SavedPrograms, TheListMarksProgramsACompareWouldNotRun) {
  const struct {
    const char* FName;
    std::function<void(const TWorld& World)> FSpoil;
    std::string FWhy;
  } Cases[] = {
      {"norun",
       [](const TWorld& World) {
         fs::permissions(World.Baselines() / "norun" / "bench_std.exe", fs::perms::owner_read | fs::perms::owner_write);
       },
       "bench_std.exe: not executable"},
      {"mute",
       [](const TWorld& World) {
         std::ofstream(World.ScriptsOf("mute") / "bench_fmm.exe.script", std::ios::trunc)
             << "MATCH --version\nEXIT 3\nMATCH *\nOUT 1.0000x1@2\\n\n";
       },
       "bench_fmm.exe: does not answer --version as a benchmark child does"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    World.Save(Case.FName);
    Case.FSpoil(World);
    const TChildRun Listed = World.Cli({"--list-baselines"});
    EXPECT_EQ(Listed.FExitCode, 0);
    EXPECT_TRUE(Listed.FStdout.ends_with("  (--compare refuses it: " + Case.FWhy + ")\n")) << Listed.FStdout;
    const TChildRun Compared = World.Cli({"--compare", Case.FName});
    EXPECT_EQ(Compared.FExitCode, 2);
    EXPECT_EQ(Said(Compared.FStderr),
              std::vector<std::string>{"test_qvx_cli: --compare '" + std::string(Case.FName) + "': " + Case.FWhy});
  }
}

}  // namespace
