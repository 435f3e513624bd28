// The console runner as the tests start it: copied next to fixture children (it starts
// its children from its own directory) and run as the launcher runs its own children.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "fixture_dir.h"

#ifndef CLI_PATH
#error "CLI_PATH must name the test_qvx_cli executable"
#endif

// Environment: entries NAME=VALUE; none by default, as the launcher gives its children.
inline TChildRun RunCli(const TFixtureDir& Dir, const std::vector<std::string>& Arguments,
                        const std::vector<std::string>& Environment = {}) {
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  std::filesystem::copy_file(CLI_PATH, Cli, std::filesystem::copy_options::overwrite_existing);
  return RunChild(Cli, Arguments, TStdout::Pipe, Environment);
}


// The plain table's text with each caption or note that a comparison table broke over
// several lines (to its columns' width) joined into one line again, so that a test
// finds a sentence whatever width the table has. Lines of one caption follow each other
// without a rule; two captions always have one between them.
inline std::string JoinedCaptions(const std::string& Text) {
  std::string Joined;
  bool PreviousCaption = false;
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    const bool IsCaption = Line.size() >= 4 && Line.rfind("| ", 0) == 0 && Line.ends_with(" |") &&
                           Line.substr(1, Line.size() - 2).find(" | ") == std::string::npos;
    if (IsCaption && PreviousCaption) {
      // Drop the previous line's padding and frame, then its line break.
      Joined.pop_back();
      Joined.erase(Joined.size() - 2);
      Joined.erase(Joined.find_last_not_of(' ') + 1);
      std::string Rest = Line.substr(2, Line.size() - 4);
      Joined += " " + Rest.erase(Rest.find_last_not_of(' ') + 1) + " |\n";
    } else {
      Joined += Line + "\n";
    }
    PreviousCaption = IsCaption;
  }
  return Joined;
}

// What the console runner said in its own name on standard error; what it noticed
// about the machine's figures depends on the machine and is left out.
inline std::vector<std::string> Said(const std::string& Stderr) {
  std::vector<std::string> Own;
  for (const std::string& Line : Lines(Stderr))
    if (Line.rfind("test_qvx_cli: ", 0) == 0) Own.push_back(Line);
  return Own;
}

// Installs fake_child as Name in Dir carrying ScriptDir at its end, and writes its
// script there: wherever the code under test copies the program, a copy with no script
// beside it reads ScriptDir/Name.script and logs there. Returns the program's path.
inline std::string AddCarriedChild(const TFixtureDir& Dir, const std::string& Name, const std::filesystem::path& ScriptDir,
                                   const std::string& Script) {
  const std::filesystem::path Program = Dir.Path() / Name;
  std::filesystem::copy_file(FAKE_CHILD_PATH, Program, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(Program, std::filesystem::perms::owner_all);
  std::ofstream(Program, std::ios::binary | std::ios::app) << "\nfake_child scripts in " << ScriptDir.string() << "\n";
  std::ofstream(ScriptDir / (Name + ".script"), std::ios::binary | std::ios::trunc) << Script;
  return Program.string();
}
