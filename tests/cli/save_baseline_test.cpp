// The console runner's saved baselines: a run saved with copies of its children, listed,
// and compared by name with the saved programs running beside this build's; and
// everything that must be refused before a child starts or leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "baseline_world.h"
#include "round_shares.h"
#include "child_run.h"
#include "cli_fixture.h"
#include "comparison_json.h"
#include "fixture_dir.h"
#include "sha256.h"

namespace {

namespace fs = std::filesystem;

// The baseline holds the run's JSON and byte-for-byte copies of both children, with a
// manifest naming each file's SHA-256 and each program's --version line; the list
// shows every baseline by name.
TEST(SaveBaseline, SavedThenListed) {
  TWorld World;
  const TChildRun Empty = World.Cli({"--list-baselines"});
  EXPECT_EQ(Empty.FExitCode, 0);
  EXPECT_EQ(Empty.FStdout, "No baseline saved in " + World.Baselines().string() + "\n");

  const TChildRun Saved = World.Cli({"--save-baseline", "nightly-1.2_b", "--format", "json"});
  ASSERT_EQ(Saved.FExitCode, 0) << Saved.FStderr;
  const fs::path Dir = World.Baselines() / "nightly-1.2_b";
  EXPECT_EQ(Said(Saved.FStderr),
            std::vector<std::string>{"test_qvx_cli: saved baseline 'nightly-1.2_b' in " + Dir.string()});
  EXPECT_EQ(World.Entries(), std::set<std::string>{"nightly-1.2_b"});
  std::set<std::string> Files;
  for (const auto& Entry : fs::directory_iterator(Dir)) Files.insert(Entry.path().filename());
  EXPECT_EQ(Files, (std::set<std::string>{"baseline.json", "run.json", "bench_std.exe", "bench_fmm.exe"}));
  // The run's JSON is what the run printed.
  EXPECT_EQ(ReadFile(Dir / "run.json"), Saved.FStdout);
  const nlohmann::json Manifest = nlohmann::json::parse(ReadFile(Dir / "baseline.json"));
  ASSERT_EQ(Manifest.at("files").size(), 3u);
  for (const nlohmann::json& File : Manifest.at("files")) {
    const std::string Name = File.at("file");
    EXPECT_EQ(File.at("sha256"), Sha256Hex(ReadFile(Dir / Name))) << Name;
    if (Name == "run.json") continue;
    EXPECT_EQ(ReadFile(Dir / Name), ReadFile(World.This.Path() / Name)) << Name;
    EXPECT_EQ(File.at("version"), "fake 1");
    EXPECT_EQ(::access((Dir / Name).c_str(), X_OK), 0) << Name;
  }

  World.Save("a", {"--repeat", "2"});
  const nlohmann::json Second = nlohmann::json::parse(ReadFile(World.Baselines() / "a" / "baseline.json"));
  const std::string Processor = Manifest.at("processor");
  const TChildRun Listed = World.Cli({"--list-baselines"});
  EXPECT_EQ(Listed.FExitCode, 0);
  EXPECT_EQ(Listed.FStdout, "a              " + Second.at("saved").get<std::string>() + "  " + Processor +
                                "  fixed, --repeat 2\n"
                                "nightly-1.2_b  " + Manifest.at("saved").get<std::string>() + "  " + Processor +
                                "  fixed, --repeat 1\n");
}

// Compared by name, the saved programs run beside this build's (five repetitions by
// default) and the saved figures are shown as well; the exit status follows the
// paired comparison of the programs alone.
TEST(SaveBaseline, ComparedByNameThroughItsPrograms) {
  const struct {
    const char* FName;
    // The seconds the saved run recorded, and what the saved programs print now.
    const char* FSavedSeconds;
    const char* FProgramSeconds;
    std::string FProgramSpecial;
    int FExit;
    const char* FAlphaVerdict;
    // The saved figures alone call every cell slower.
    bool FFiguresSlower;
  } Cases[] = {
      {"identical programs", "1.0000", "1.0000", "", 0, "same", false},
      // The saved figures are half today's, as a machine's drift between two moments
      // can make them: they are shown, but the programs side by side are the same.
      {"figures from a faster moment", "0.5000", "1.0000", "", 0, "same", true},
      {"this build slower than the saved programs", "1.0000", "1.0000",
       "MATCH /mode=alpha /size=800\nOUT 0.9000x1@2\\n\n", 4, "slower", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World(Case.FSavedSeconds);
    World.Save("base", {"--repeat", "2"});
    World.SetChildren("1.0000");
    World.GiveScripts("base", Case.FProgramSeconds, Case.FProgramSpecial);
    const TChildRun Result = World.Cli({"--compare", "base", "--format", "json"});
    EXPECT_EQ(Result.FExitCode, Case.FExit) << Result.FStderr;
    const nlohmann::json Document = nlohmann::json::parse(Result.FStdout);
    // Without --repeat the programs run in rounds, the first of the default's pairs.
    EXPECT_EQ(Document.at("repeat"), DefaultFirstRound);
    const std::string Dir = fs::canonical(World.Baselines() / "base").string() + "/";
    const nlohmann::json& Against = ComparisonOf(Document, "against");
    EXPECT_EQ(Against.at("programs_dir"), Dir);
    ASSERT_EQ(Against.at("cells").size(), 16u);
    for (const nlohmann::json& Cell : Against.at("cells")) {
      const bool Alpha = Cell.at("allocator") == "Default" && Cell.at("mode") == "alpha" && Cell.at("width") == 800;
      EXPECT_EQ(Cell.at("verdict"), Alpha ? Case.FAlphaVerdict : "same") << Cell.dump();
    }
    EXPECT_EQ(ComparisonOf(Document, "baseline").at("file"), Dir + "run.json");
    ASSERT_EQ(ComparisonOf(Document, "baseline").at("cells").size(), 16u);
    // The saved figures call a cell only beyond twice the machine's drift between the
    // two runs, which a busy machine makes large; beyond it, every cell is slower.
    const nlohmann::json& Drift = ComparisonOf(Document, "baseline").at("drift");
    const bool Judged = Drift.at("state") == "judged";
    for (const nlohmann::json& Cell : ComparisonOf(Document, "baseline").at("cells")) {
      const bool Beyond = Judged && std::fabs(std::log(Cell.at("ratio").get<double>())) >=
                                        std::log1p(Drift.at("threshold").get<double>());
      EXPECT_EQ(Cell.at("verdict") == "slower", Beyond && Case.FFiguresSlower) << Cell.dump();
    }
  }
}

// A saved program whose file is unchanged but whose --version line is not (its
// libraries changed) is compared all the same, with a line that says so. A program
// that names its own path in that line is no such program: its saved copy runs from the
// baseline's folder, and answers with that path where the original answered with its own.
TEST(SaveBaseline, AProgramThatAnswersOtherwiseIsComparedWithAWarning) {
  // A shell script that answers --version with its path ($0) and a version.
  const std::string SelfNaming = "#!/bin/sh\nif [ \"$1\" = --version ]; then echo \"$0 1.0\"; else echo 1.0000x1@2; fi\n";
  const struct {
    const char* FName;
    // This build's programs as saved; null: the world's own.
    std::function<void(TWorld&)> FPrograms;
    // What the saved programs answer from then on; null: what they answered.
    std::function<void(TWorld&)> FAfter;
    std::vector<std::string> FSaid;
  } Cases[] = {
      {"a program whose answer changed", nullptr,
       [](TWorld& World) {
         World.GiveScripts("libs");
         std::ofstream(World.ScriptsOf("libs") / "bench_fmm.exe.script", std::ios::trunc)
             << "MATCH --version\nOUT fake 2\\n\nMATCH *\nOUT 1.0000x1@2\\n\n";
       },
       {"test_qvx_cli: --compare 'libs': bench_fmm.exe now answers --version with "
        "'fake 2', saved with 'fake 1' (the libraries it loads have changed)"}},
      {"a shell script that names its own path",
       [&](TWorld& World) {
         for (const char* Child : Children) {
           std::ofstream(World.This.Path() / Child, std::ios::trunc) << SelfNaming;
           fs::permissions(World.This.Path() / Child, fs::perms::owner_all);
         }
       },
       nullptr, {}},
      {"a program that names its own path",
       [](TWorld& World) {
         for (const char* Child : Children)
           AddCarriedChild(World.This, Child, World.Scripts.back()->Path(),
                           "MATCH --version\nARGS\nMATCH *\nOUT 1.0000x1@2\\n\n");
       },
       nullptr, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    if (Case.FPrograms) Case.FPrograms(World);
    World.Save("libs");
    if (Case.FAfter) Case.FAfter(World);
    const TChildRun Result = World.Cli({"--compare", "libs", "--repeat", "2"});
    EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
    EXPECT_EQ(Said(Result.FStderr), Case.FSaid);
  }
}

// Every format shows both comparisons: the saved programs and the saved figures.
TEST(SaveBaseline, EveryFormatShowsBothComparisons) {
  TWorld World;
  World.Save("shown");
  World.GiveScripts("shown");
  const std::string Dir = fs::canonical(World.Baselines() / "shown").string();
  const struct {
    const char* FFormat;
    std::vector<std::string> FTexts;
  } Cases[] = {
      {"table", {"| Against the build in " + Dir + "/: this build / other build", "| Against " + Dir + "/run.json: "}},
      // Markdown escapes the underscore of the data directory's name.
      {"markdown", {"### Against the build in ", "baselines/shown/\n", "### Against the baseline ",
                    "baselines/shown/run.json\n"}},
      {"html", {"<h2>Against another build</h2>", "<h2>Against the baseline</h2>"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FFormat);
    const TChildRun Result = World.Cli({"--compare", "shown", "--repeat", "2", "--format", Case.FFormat});
    EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
    for (const std::string& Text : Case.FTexts)
      EXPECT_NE(JoinedCaptions(Result.FStdout).find(Text), std::string::npos) << Text;
  }
}

// A saved baseline that is missing, changed or cannot run is refused in one line naming
// it, with status 2, before any child of the plan starts.
TEST(SaveBaseline, ABaselineThatCannotServeIsRefusedBeforeAnyStart) {
  const struct {
    const char* FName;
    // Spoils the saved baseline "kept" in Dir; returns what --compare is given.
    std::function<std::string(const fs::path& Dir, const fs::path& Scripts)> FSpoil;
    std::vector<std::string> FExtra;
    std::string FSaid;
  } Cases[] = {
      {"no such name", [](const fs::path&, const fs::path&) { return std::string("other"); }, {}, "no baseline of that name in "},
      {"a program changed",
       [](const fs::path& Dir, const fs::path&) {
         std::ofstream(Dir / "bench_fmm.exe", std::ios::app) << '\0';
         return std::string("kept");
       },
       {}, "bench_fmm.exe: its SHA-256 is no longer the one saved; the file has changed"},
      {"the saved run changed",
       [](const fs::path& Dir, const fs::path&) {
         std::ofstream(Dir / "run.json", std::ios::app) << ' ';
         return std::string("kept");
       },
       {}, "run.json: its SHA-256 is no longer the one saved; the file has changed"},
      {"a program replaced by a FIFO",
       [](const fs::path& Dir, const fs::path&) {
         fs::remove(Dir / "bench_std.exe");
         ::mkfifo((Dir / "bench_std.exe").c_str(), 0700);
         return std::string("kept");
       },
       {}, "bench_std.exe: not a regular file"},
      {"a program replaced by a link",
       [](const fs::path& Dir, const fs::path&) {
         fs::rename(Dir / "bench_std.exe", Dir / "elsewhere");
         fs::create_symlink(Dir / "elsewhere", Dir / "bench_std.exe");
         return std::string("kept");
       },
       {}, "bench_std.exe: not a regular file"},
      {"a program that no longer runs",
       [](const fs::path&, const fs::path& Scripts) {
         fs::remove(Scripts / "bench_std.exe.script");
         return std::string("kept");
       },
       {}, "bench_std.exe: does not answer --version as a benchmark child does"},
      {"no manifest",
       [](const fs::path& Dir, const fs::path&) {
         fs::remove(Dir / "baseline.json");
         return std::string("kept");
       },
       {}, "baseline.json: No such file or directory"},
      {"a manifest that is not one",
       [](const fs::path& Dir, const fs::path&) {
         std::ofstream(Dir / "baseline.json", std::ios::trunc) << "[1, 2]";
         return std::string("kept");
       },
       {}, "baseline.json: not a baseline manifest"},
      {"a manifest that leaves a program out",
       [](const fs::path& Dir, const fs::path&) {
         nlohmann::json Manifest = nlohmann::json::parse(ReadFile(Dir / "baseline.json"));
         Manifest["files"].erase(0);
         std::ofstream(Dir / "baseline.json", std::ios::trunc) << Manifest.dump();
         return std::string("kept");
       },
       {}, "baseline.json: does not list bench_std.exe, bench_fmm.exe and run.json once each"},
      {"a file where the baseline was",
       [](const fs::path& Dir, const fs::path&) {
         fs::remove_all(Dir);
         std::ofstream(Dir) << "x";
         return std::string("kept");
       },
       {}, "not a saved baseline (no directory)"},
      {"a single repetition", [](const fs::path&, const fs::path&) { return std::string("kept"); }, {"--repeat", "1"},
       "needs --repeat 2 or more"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    World.Save("kept");
    World.GiveScripts("kept");
    const std::size_t StartsBefore = World.Starts();
    const std::string Name = Case.FSpoil(World.Baselines() / "kept", World.ScriptsOf("kept"));
    std::vector<std::string> Arguments = {"--compare", Name};
    Arguments.insert(Arguments.end(), Case.FExtra.begin(), Case.FExtra.end());
    const TChildRun Result = World.Cli(Arguments);
    EXPECT_EQ(Result.FExitCode, 2);
    const std::vector<std::string> Said = Lines(Result.FStderr);
    ASSERT_EQ(Said.size(), 1u) << Result.FStderr;
    EXPECT_EQ(Said[0].rfind("test_qvx_cli: --compare '" + Name + "': ", 0), 0u) << Said[0];
    EXPECT_NE(Said[0].find(Case.FSaid), std::string::npos) << Said[0];
    EXPECT_EQ(World.Starts(), StartsBefore);
    EXPECT_FALSE(fs::exists(World.Baselines() / "kept" / "starts.log"));
  }
}

// A name that is no plain name, or a data directory that cannot be found or used, ends
// in one line naming the option and status 2; nothing starts and nothing is made.
TEST(SaveBaseline, BadNamesAndPlacesAreRefused) {
  const std::string Plain = "letters, digits, '-', '_' and '.' only";
  const struct {
    const char* FName;
    std::vector<std::string> FArguments;
    // The environment; empty: XDG_DATA_HOME is the test's data directory.
    std::vector<std::string> FEnvironment;
    std::string FSaid;
  } Cases[] = {
      {"empty name", {"--save-baseline", ""}, {}, "--save-baseline '': no name given"},
      {"a leading dot", {"--save-baseline", ".hidden"}, {}, "--save-baseline '.hidden': a baseline name does not begin with a dot"},
      {"dot dot", {"--save-baseline", ".."}, {}, "--save-baseline '..': a baseline name does not begin with a dot"},
      {"a slash", {"--save-baseline", "a/b"}, {}, "--save-baseline 'a/b': a baseline name holds " + Plain},
      {"a space", {"--save-baseline", "a b"}, {}, "--save-baseline 'a b': a baseline name holds " + Plain},
      {"an escape", {"--save-baseline", "a\x1b]0;x\a"}, {}, "--save-baseline 'a?]0;x?': a baseline name holds " + Plain},
      {"not ASCII", {"--save-baseline", "caf\xc3\xa9"}, {}, "--save-baseline 'caf\xc3\xa9': a baseline name holds " + Plain},
      {"ends in .json",
       {"--save-baseline", "base.json"}, {}, "--save-baseline 'base.json': a name ending in .json is read by --compare as a file"},
      {"too long", {"--save-baseline", std::string(65, 'n')}, {},
       "--save-baseline '" + std::string(60, 'n') + "...': a baseline name has at most 64 bytes"},
      {"compare: a leading dot", {"--compare", ".x"}, {}, "--compare '.x': a baseline name does not begin with a dot"},
      {"compare: too long", {"--compare", std::string(65, 'n')}, {},
       "--compare '" + std::string(60, 'n') + "...': a baseline name has at most 64 bytes"},
      {"compare: empty", {"--compare", ""}, {}, "--compare: no result file or baseline name given"},
      {"no data directory", {"--save-baseline", "x"}, {"PATH=/bin"},
       "--save-baseline 'x': no data directory: neither XDG_DATA_HOME nor HOME is an absolute path"},
      {"a relative home", {"--list-baselines"}, {"HOME=rel"},
       "--list-baselines: no data directory: neither XDG_DATA_HOME nor HOME is an absolute path"},
      {"a data directory that is a file", {"--save-baseline", "x"}, {"XDG_DATA_HOME=/dev/null"},
       "--save-baseline 'x': cannot make /dev/null/test_qvx: Not a directory"},
      {"baselines that are a FIFO", {"--list-baselines"}, {"XDG_DATA_HOME=@fifo"},
       "--list-baselines: @fifo/test_qvx/baselines: not a directory"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    std::vector<std::string> Environment = Case.FEnvironment.empty() ? World.Environment() : Case.FEnvironment;
    std::string Said = Case.FSaid;
    // A FIFO where the baselines directory belongs.
    if (Environment[0] == "XDG_DATA_HOME=@fifo") {
      fs::create_directories(World.Data.Path() / "test_qvx");
      ::mkfifo((World.Data.Path() / "test_qvx" / "baselines").c_str(), 0700);
      Environment = World.Environment();
      Said.replace(Said.find("@fifo"), 5, World.Data.Path().string());
    }
    std::vector<std::string> Arguments = {"--cpu-pin", "none"};
    if (Case.FArguments[0] == "--list-baselines") Arguments.clear();
    Arguments.insert(Arguments.end(), Case.FArguments.begin(), Case.FArguments.end());
    const TChildRun Result = RunCli(World.This, Arguments, Environment);
    EXPECT_EQ(Result.FExitCode, 2);
    ASSERT_FALSE(Lines(Result.FStderr).empty());
    EXPECT_EQ(Lines(Result.FStderr)[0], "test_qvx_cli: " + Said);
    EXPECT_EQ(World.Starts(), 0u);
    if (Environment == World.Environment() && Case.FArguments[0] != "--list-baselines") {
      EXPECT_FALSE(fs::exists(World.Data.Path() / "test_qvx"));
    }
  }
}

// Options that cannot go together are usage errors; nothing starts.
TEST(SaveBaseline, OptionsThatDoNotGoTogether) {
  const struct {
    std::vector<std::string> FArguments;
    const char* FSaid;
  } Cases[] = {
      {{"--save-baseline", "x", "--from", "@run"}, "--save-baseline needs a run; --from starts none"},
      {{"--save-baseline", "x", "--cpu"}, "--save-baseline needs a run; --cpu starts none"},
      {{"--compare", "x", "--from", "@run"}, "--compare NAME runs the baseline's programs; --from starts none"},
      {{"--compare", "x", "--against", "@dir"},
       "--against and --compare NAME each run another build's programs; give one of them"},
      {{"--list-baselines", "--repeat", "2"}, "--list-baselines takes no other option"},
      {{"--list-baselines", "--save-baseline", "x"}, "--list-baselines takes no other option"},
  };
  TWorld World;
  const std::string Run = World.This.WriteFile("run.json", "{}");
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments = Case.FArguments;
    for (std::string& Argument : Arguments) {
      if (Argument == "@run") Argument = Run;
      if (Argument == "@dir") Argument = World.This.Path().string();
    }
    SCOPED_TRACE(Case.FSaid);
    const TChildRun Result = RunCli(World.This, Arguments, World.Environment());
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Lines(Result.FStderr),
              (std::vector<std::string>{std::string("test_qvx_cli: ") + Case.FSaid, "Try test_qvx_cli --help."}));
    EXPECT_EQ(World.Starts(), 0u);
    EXPECT_FALSE(fs::exists(World.Baselines()));
  }
}

// A saved name is never replaced: the second save is refused before any child starts
// and the first baseline stays as it was, still listed and still comparable.
TEST(SaveBaseline, ASavedNameIsNeverReplaced) {
  TWorld World;
  World.Save("kept");
  const fs::path Dir = World.Baselines() / "kept";
  const std::string Manifest = ReadFile(Dir / "baseline.json");
  const std::string Run = ReadFile(Dir / "run.json");
  const std::size_t Starts = World.Starts();
  const TChildRun Again = World.Cli({"--save-baseline", "kept", "--repeat", "2"});
  EXPECT_EQ(Again.FExitCode, 2);
  EXPECT_EQ(Lines(Again.FStderr),
            std::vector<std::string>{"test_qvx_cli: --save-baseline 'kept': already saved in " + Dir.string() +
                                     "; a saved baseline is never replaced (remove it to save anew)"});
  EXPECT_EQ(World.Starts(), Starts);
  EXPECT_EQ(ReadFile(Dir / "baseline.json"), Manifest);
  EXPECT_EQ(ReadFile(Dir / "run.json"), Run);
  EXPECT_EQ(World.Entries(), std::set<std::string>{"kept"});
}

// Whatever else stands under the name (a FIFO, a file, a link) is neither read nor
// written over: the save is refused before any child starts.
TEST(SaveBaseline, WhatStandsUnderTheNameIsLeftAlone) {
  const struct {
    const char* FName;
    std::function<void(const fs::path& Target)> FMake;
  } Cases[] = {
      {"a FIFO", [](const fs::path& Target) { ::mkfifo(Target.c_str(), 0600); }},
      {"a file", [](const fs::path& Target) { std::ofstream(Target) << "mine"; }},
      {"a dangling link", [](const fs::path& Target) { fs::create_symlink("/nowhere", Target); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    fs::create_directories(World.Baselines());
    const fs::path Target = World.Baselines() / "taken";
    Case.FMake(Target);
    const fs::file_status Before = fs::symlink_status(Target);
    const TChildRun Result = World.Cli({"--save-baseline", "taken"});
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Lines(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: --save-baseline 'taken': " + Target.string() +
                                       " exists and is no baseline; nothing is written over it"});
    EXPECT_EQ(World.Starts(), 0u);
    EXPECT_EQ(fs::symlink_status(Target).type(), Before.type());
    EXPECT_EQ(World.Entries(), std::set<std::string>{"taken"});
  }
}

// A run that fails or is interrupted saves nothing, says so, and leaves no temporary
// directory behind; a run that ends in a verdict of slower is a run that succeeded.
TEST(SaveBaseline, OnlyARunThatSucceededIsSaved) {
  const struct {
    const char* FName;
    // This build's Default child does this for 800x600 alpha.
    std::string FSpecial;
    // Compared with the saved programs of a baseline "other" first.
    bool FCompare;
    int FExit;
    const char* FSaid;
  } Cases[] = {
      {"a child that fails", "MATCH /mode=alpha /size=800\nERR broken\\n\nEXIT 1\n", false, 1,
       "test_qvx_cli: --save-baseline 'new': nothing saved: the run did not succeed (exit status 1)"},
      {"an unreadable result", "MATCH /mode=alpha /size=800\nOUT zzx1@2\\n\n", false, 3,
       "test_qvx_cli: --save-baseline 'new': nothing saved: the run did not succeed (exit status 3)"},
      {"interrupted", "MATCH /mode=alpha /size=800\nSIGNALPARENT 15\nSLEEP 5000\n", false, 143,
       "test_qvx_cli: --save-baseline 'new': nothing saved: the run did not succeed (exit status 143)"},
      {"slower than the saved programs", "MATCH /mode=alpha /size=800\nOUT 1.1000x1@2\\n\n", true, 4, nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TWorld World;
    std::vector<std::string> Arguments = {"--save-baseline", "new"};
    std::set<std::string> Saved = {};
    if (Case.FCompare) {
      World.Save("other");
      World.GiveScripts("other");
      Arguments.insert(Arguments.end(), {"--compare", "other", "--repeat", "2"});
      Saved = {"other"};
    }
    World.SetChildren("1.0000", Case.FSpecial);
    const TChildRun Result = World.Cli(Arguments);
    EXPECT_EQ(Result.FExitCode, Case.FExit) << Result.FStderr;
    if (Case.FSaid != nullptr) {
      EXPECT_EQ(Said(Result.FStderr).back(), Case.FSaid);
      EXPECT_EQ(World.Entries(), Saved);
      const TChildRun Listed = World.Cli({"--list-baselines"});
      EXPECT_EQ(Listed.FStdout, "No baseline saved in " + World.Baselines().string() + "\n");
    } else {
      Saved.insert("new");
      EXPECT_EQ(World.Entries(), Saved);
    }
  }
}

}  // namespace
