// The console runner against another build: the other build's children are checked
// before anything starts, they run next to this build's in a balanced order, and each
// cell's ratio, verdict and the exit status follow from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "comparison_json.h"
#include "fixture_dir.h"

namespace {

// A child that answers --version and prints Seconds for every cell, logging each start
// to starts.log in its directory.
std::string ChildScript(const std::string& Seconds, const std::string& Special = "") {
  return "MATCH --version\nOUT fake 1\\n\n" + Special + "MATCH *\nLOG starts.log\nOUT " + Seconds + "x1@2\\n\n";
}

// Whatever is wrong with the other build, the run ends in one line naming --against
// and exit status 2, and no child of the plan starts.
TEST(Against, AnOtherBuildThatCannotServeIsRefusedBeforeAnyStart) {
  const struct {
    const char* FName;
    // Prepares the other build's directory; returns what --against is given.
    std::function<std::string(const TFixtureDir&)> FPrepare;
    std::vector<std::string> FExtra;
    const char* FSaid;
  } Cases[] = {
      {"missing directory", [](const TFixtureDir& D) { return (D.Path() / "nowhere").string(); }, {},
       "No such file or directory"},
      {"a file", [](const TFixtureDir& D) { return D.WriteFile("file", "x"); }, {}, "not a directory"},
      {"empty name", [](const TFixtureDir&) { return std::string(); }, {}, "no directory given"},
      {"oversized name", [](const TFixtureDir&) { return std::string(5000, 'd'); }, {}, "the name is too long"},
      {"no bench_fmm.exe",
       [](const TFixtureDir& D) {
         D.AddChild("bench_std.exe", ChildScript("1"));
         return D.Path().string();
       },
       {}, "bench_fmm.exe: No such file or directory"},
      {"a FIFO as child",
       [](const TFixtureDir& D) {
         ::mkfifo((D.Path() / "bench_std.exe").c_str(), 0700);
         D.AddChild("bench_fmm.exe", ChildScript("1"));
         return D.Path().string();
       },
       {}, "bench_std.exe: not a regular file"},
      {"a directory as child",
       [](const TFixtureDir& D) {
         std::filesystem::create_directory(D.Path() / "bench_std.exe");
         D.AddChild("bench_fmm.exe", ChildScript("1"));
         return D.Path().string();
       },
       {}, "bench_std.exe: not a regular file"},
      {"not executable",
       [](const TFixtureDir& D) {
         D.AddChild("bench_std.exe", ChildScript("1"));
         D.WriteFile("bench_fmm.exe", "#!/bin/sh\n");
         return D.Path().string();
       },
       {}, "bench_fmm.exe: not executable"},
      {"no answer to --version",
       [](const TFixtureDir& D) {
         D.AddChild("bench_std.exe", "EXIT 1\n");
         D.AddChild("bench_fmm.exe", ChildScript("1"));
         return D.Path().string();
       },
       {}, "bench_std.exe: does not answer --version as a benchmark child does"},
      {"a single repetition",
       [](const TFixtureDir& D) {
         for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) D.AddChild(Child, ChildScript("1"));
         return D.Path().string();
       },
       {"--repeat", "1"}, "needs --repeat 2 or more"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir This, Other;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) This.AddChild(Child, ChildScript("1"));
    const std::string Dir = Case.FPrepare(Other);
    std::vector<std::string> Arguments = {"--cpu-pin", "none", "--against", Dir};
    Arguments.insert(Arguments.end(), Case.FExtra.begin(), Case.FExtra.end());
    const TChildRun Result = RunCli(This, Arguments);
    EXPECT_EQ(Result.FExitCode, 2);
    const std::vector<std::string> Said = Lines(Result.FStderr);
    ASSERT_EQ(Said.size(), 1u) << Result.FStderr;
    EXPECT_EQ(Said[0].rfind("test_qvx_cli: --against '", 0), 0u) << Said[0];
    EXPECT_NE(Said[0].find(Case.FSaid), std::string::npos) << Said[0];
    EXPECT_LE(Said[0].size(), 200u);
    EXPECT_FALSE(std::filesystem::exists(This.Path() / "starts.log"));
    EXPECT_FALSE(std::filesystem::exists(Other.Path() / "starts.log"));
  }
}

// Each of this build's starts has the other build's start of the same allocator beside
// it (D d f F, then F f d D): both builds log into one file, and the JSON names the
// other build's programs.
TEST(Against, BothBuildsRunInterleavedInABalancedOrder) {
  TFixtureDir This, Other;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) {
    This.AddChild(Child, ChildScript("1"));
    Other.AddChild(Child, ChildScript("1"));
  }
  This.WriteFile("starts.log", "");
  std::filesystem::create_symlink(This.Path() / "starts.log", Other.Path() / "starts.log");
  const TChildRun Result = RunCli(This, {"--cpu-pin", "none", "--repeat", "2", "--against", Other.Path().string()});
  EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
  std::vector<std::string> Starts;
  for (const std::string& Line : Lines(ReadFile(This.Path() / "starts.log")))
    if (Line.find("/mode=draw /size=256") != std::string::npos) Starts.push_back(Line.substr(0, Line.find(' ')));
  // The log names a program by its file name only, so the two builds' starts of one
  // allocator show as a pair.
  EXPECT_EQ(Starts, (std::vector<std::string>{"bench_std.exe", "bench_std.exe", "bench_fmm.exe", "bench_fmm.exe",
                                              "bench_fmm.exe", "bench_fmm.exe", "bench_std.exe", "bench_std.exe"}));
  const nlohmann::json Document = nlohmann::json::parse(
      RunCli(This, {"--cpu-pin", "none", "--repeat", "2", "--format", "json", "--against", Other.Path().string()})
          .FStdout);
  std::vector<std::string> Commands;
  for (const nlohmann::json& Run : ComparisonOf(Document, "against").at("runs"))
    if (Run.at("mode") == "draw" && Run.at("test") == 1) Commands.push_back(Run.at("command"));
  EXPECT_EQ(Commands.size(), 2u);
  for (const std::string& Command : Commands) EXPECT_NE(Command.find(Other.Path().string()), std::string::npos);
}

// Identical builds are "same" everywhere and exit 0; a cell this build runs slower is
// called and makes the exit status 4; a faster one is called and does not.
TEST(Against, VerdictsAndExitStatus) {
  const struct {
    const char* FName;
    std::string FOtherDefault;
    int FExit;
    const char* FAlphaVerdict;
  } Cases[] = {
      {"identical", ChildScript("1.0000"), 0, "same"},
      {"this build slower", ChildScript("1.0000", "MATCH /mode=alpha /size=800\nOUT 0.9000x1@2\\n\n"), 4, "slower"},
      {"this build faster", ChildScript("1.0000", "MATCH /mode=alpha /size=800\nOUT 1.1000x1@2\\n\n"), 0, "faster"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir This, Other;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) This.AddChild(Child, ChildScript("1.0000"));
    Other.AddChild("bench_std.exe", Case.FOtherDefault);
    Other.AddChild("bench_fmm.exe", ChildScript("1.0000"));
    const TChildRun Result = RunCli(This, {"--cpu-pin", "none", "--repeat", "3", "--format", "json", "--against",
                                           Other.Path().string()});
    EXPECT_EQ(Result.FExitCode, Case.FExit) << Result.FStderr;
    const nlohmann::json Against = ComparisonOf(nlohmann::json::parse(Result.FStdout), "against");
    EXPECT_EQ(Against.at("programs_dir"), std::filesystem::canonical(Other.Path()).string() + "/");
    EXPECT_NE(Against.at("rule").at("method").get<std::string>().find("Bonferroni over 16 cells"), std::string::npos);
    ASSERT_EQ(Against.at("cells").size(), 16u);
    for (const nlohmann::json& Cell : Against.at("cells")) {
      const bool Alpha = Cell.at("allocator") == "Default" && Cell.at("mode") == "alpha" && Cell.at("width") == 800;
      EXPECT_EQ(Cell.at("verdict"), Alpha ? Case.FAlphaVerdict : "same") << Cell.dump();
      for (const char* Key : {"ratio", "low", "high", "height", "count", "pairs"}) EXPECT_TRUE(Cell.contains(Key));
    }
  }
}

// Every format shows the comparison with the other build, each cell with its verdict.
TEST(Against, EveryFormatShowsIt) {
  TFixtureDir This, Other;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) This.AddChild(Child, ChildScript("1.0000"));
  Other.AddChild("bench_std.exe", ChildScript("1.0000", "MATCH /mode=alpha /size=800\nOUT 0.9000x1@2\\n\n"));
  Other.AddChild("bench_fmm.exe", ChildScript("1.0000"));
  const struct {
    const char* FFormat;
    std::vector<std::string> FTexts;
  } Cases[] = {
      {"table",
       {"| Against the build in ", "| Default Draw alpha       | 800x600 | 1.11  | 1.11 - 1.11 | 3     | slower  | 3.0%",
        "Bonferroni over 16 cells"}},
      {"markdown", {"### Against the build in ", "| Default | Draw alpha | 800x600 | 1.11 | 1.11 - 1.11 | 3 | slower | 3.0% |"}},
      {"html", {"<h2>Against another build</h2>", "Draw alpha 800x600 Default: this build/other build 1.11 (1.11"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FFormat);
    const TChildRun Result = RunCli(This, {"--cpu-pin", "none", "--repeat", "3", "--format", Case.FFormat,
                                           "--against", Other.Path().string()});
    EXPECT_EQ(Result.FExitCode, 4) << Result.FStderr;
    for (const std::string& Text : Case.FTexts) EXPECT_NE(Result.FStdout.find(Text), std::string::npos) << Text;
  }
}

// A child's lines for Seconds with its kernel's code line: Fingerprint at Start.
std::string CodeLines(const std::string& Seconds, const std::string& Fingerprint, const std::string& Start) {
  // The processor time is what a child that sleeps spends, no more than the system
  // counts for it; the comparison reads the wall clock.
  return "OUT " + Seconds + "x1@2\\nchecksum 00000000\\nsamples 1 " + Seconds + "\\ncpu-samples 1 0.000001" +
         "\\ncode " + Fingerprint + " " + Start + " 96\\n\n";
}

// A cell called between builds whose kernel is the same code in both says that it only
// moved, in its verdict, its cell in the file and the answer; a cell whose code changed
// says nothing more, and neither do the cells that were not called.
TEST(Against, ACalledCellWhoseCodeOnlyMovedSaysSo) {
  const std::string Same = "00112233445566aa";
  const struct {
    const char* FName;
    std::string FOtherFingerprint;
    bool FMoved;
  } Cases[] = {{"the same code, moved", Same, true}, {"changed code", "00112233445566bb", false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir This, Other;
    const std::string Mine = "MATCH --version\nOUT fake 1\\n\nMATCH *\n" + CodeLines("1.0000", Same, "0x1040");
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) This.AddChild(Child, Mine);
    Other.AddChild("bench_std.exe", "MATCH --version\nOUT fake 1\\n\nMATCH /mode=alpha /size=800\n" +
                                        CodeLines("0.9000", Case.FOtherFingerprint, "0x1000") + "MATCH *\n" +
                                        CodeLines("1.0000", Same, "0x1000"));
    Other.AddChild("bench_fmm.exe", "MATCH --version\nOUT fake 1\\n\nMATCH *\n" + CodeLines("1.0000", Same, "0x1000"));
    const std::vector<std::string> Arguments = {"--cpu-pin", "none", "--repeat", "3", "--clock", "wall",
                                                "--against", Other.Path().string()};
    const std::string Moved = "the same code in both builds: it moved, from 0x1000 to 0x1040";

    std::vector<std::string> Json = Arguments;
    Json.insert(Json.end(), {"--format", "json"});
    const TChildRun Result = RunCli(This, Json);
    EXPECT_EQ(Result.FExitCode, 4) << Result.FStderr;
    const nlohmann::json Document = nlohmann::json::parse(Result.FStdout);
    for (const nlohmann::json& Cell : ComparisonOf(Document, "against").at("cells")) {
      const bool Called = Cell.at("verdict") != "same";
      EXPECT_EQ(Called, Cell.at("allocator") == "Default" && Cell.at("mode") == "alpha" && Cell.at("width") == 800);
      EXPECT_EQ(Cell.contains("code_moved_from"), Called && Case.FMoved) << Cell.dump();
      if (Called && Case.FMoved) {
        EXPECT_EQ(Cell.at("code_moved_from"), "0x1000");
        EXPECT_EQ(Cell.at("code_moved_to"), "0x1040");
      }
    }
    const std::string Answer = Document.at("answer");
    EXPECT_EQ(Answer.find(Moved) != std::string::npos, Case.FMoved) << Answer;
    for (const nlohmann::json& Run : ComparisonOf(Document, "against").at("runs")) EXPECT_EQ(Run.at("code_start"), 0x1000);

    for (const char* Format : {"table", "markdown", "html"}) {
      std::vector<std::string> Viewed = Arguments;
      Viewed.insert(Viewed.end(), {"--format", Format});
      const std::string Text = RunCli(This, Viewed).FStdout;
      EXPECT_EQ(Text.find("slower (" + Moved + ")") != std::string::npos, Case.FMoved) << Format << "\n" << Text;
    }
  }
}

}  // namespace
