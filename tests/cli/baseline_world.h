// A world for the saved-baseline tests: this build's fixture children, whose scripts
// travel with their copies (a save's, a saved baseline's, a comparison's private one),
// a data directory and a temporary directory of their own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

// A child that answers --version and prints Seconds for every cell, logging each start
// to starts.log in its script's directory; Special comes first.
inline std::string ChildScript(const std::string& Seconds, const std::string& Special = "") {
  return "MATCH --version\nOUT fake 1\\n\n" + Special + "MATCH *\nLOG starts.log\nOUT " + Seconds + "x1@2\\n\n";
}

inline const char* const Children[] = {"bench_std.exe", "bench_fmm.exe"};

class TWorld {
public:
  explicit TWorld(const std::string& Seconds = "1.0000") { SetChildren(Seconds); }

  // Installs this build's children anew, printing Seconds (Default doing DefaultSpecial
  // first), with scripts in a directory of their own: copies of earlier children keep
  // theirs.
  void SetChildren(const std::string& Seconds, const std::string& DefaultSpecial = "") {
    Scripts.push_back(std::make_unique<TFixtureDir>());
    for (const char* Child : Children)
      AddCarriedChild(This, Child, Scripts.back()->Path(),
                      ChildScript(Seconds, std::string(Child) == "bench_std.exe" ? DefaultSpecial : ""));
  }

  std::vector<std::string> Environment() const {
    return {"XDG_DATA_HOME=" + Data.Path().string(), "TMPDIR=" + Temporary.Path().string()};
  }
  std::filesystem::path Baselines() const { return Data.Path() / "test_qvx" / "baselines"; }

  // Runs pinned nowhere, so that no probe slows the tests; a listing takes no option.
  TChildRun Cli(std::vector<std::string> Arguments) const {
    if (Arguments[0] != "--list-baselines") Arguments.insert(Arguments.begin(), {"--cpu-pin", "none"});
    return RunCli(This, Arguments, Environment());
  }

  // Saves a run of this build's children as Name; the test fails when it does not.
  void Save(const std::string& Name, std::vector<std::string> Extra = {}) {
    Extra.insert(Extra.begin(), {"--save-baseline", Name});
    const TChildRun Result = Cli(Extra);
    ASSERT_EQ(Result.FExitCode, 0) << Result.FStderr;
    SavedFrom[Name] = Scripts.size() - 1;
  }

  // The directory the scripts of baseline Name's programs are read from.
  std::filesystem::path ScriptsOf(const std::string& Name) const { return Scripts.at(SavedFrom.at(Name))->Path(); }

  // Scripts the saved programs of baseline Name run from now on.
  void GiveScripts(const std::string& Name, const std::string& Seconds = "1.0000",
                   const std::string& DefaultSpecial = "") const {
    for (const char* Child : Children)
      std::ofstream(ScriptsOf(Name) / (std::string(Child) + ".script"), std::ios::trunc)
          << ChildScript(Seconds, std::string(Child) == "bench_std.exe" ? DefaultSpecial : "");
  }

  // Starts of any child so far, this build's or a copy's.
  std::size_t Starts() const {
    std::size_t Count = 0;
    for (const auto& Dir : Scripts) Count += Lines(ReadFile(Dir->Path() / "starts.log")).size();
    return Count;
  }

  // Everything in the baselines directory, hidden entries included.
  std::set<std::string> Entries() const {
    std::set<std::string> Names;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Baselines(), Error))
      Names.insert(Entry.path().filename());
    return Names;
  }

  // What is left in the temporary directory: a comparison's copies must not be.
  std::set<std::string> TemporaryEntries() const {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Temporary.Path())) Names.insert(Entry.path().filename());
    return Names;
  }

  TFixtureDir This, Data, Temporary;
  std::vector<std::unique_ptr<TFixtureDir>> Scripts;
  // The script directory each saved baseline's programs came with.
  std::map<std::string, std::size_t> SavedFrom;
};
