// The console runner against fixture children: its output, exit status, the children's
// fates, failed starts, interrupts and its options.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "child_run.h"
#include "cli_fixture.h"
#include "comparison_json.h"
#include "fixture_dir.h"
#include "processor_name.h"
#include "std_only_run.h"

namespace {

// The starts that the console runner's progress lines announce, without their
// times: "[i/n] allocator mode size".
std::vector<std::string> ProgressStarts(const std::string& Stderr) {
  std::vector<std::string> Starts;
  for (const std::string& Line : Lines(Stderr)) {
    // What the run noticed about the machine depends on the machine.
    if (Line.rfind("[", 0) != 0) continue;
    // "[i/n] allocator mode size, T.t s elapsed"
    const std::size_t Comma = Line.rfind(", ");
    const std::string Time = Comma == std::string::npos ? std::string() : Line.substr(Comma + 2);
    const bool TimeForm = Time.size() > 12 && Time.compare(Time.size() - 10, 10, " s elapsed") == 0 &&
                          Time[Time.size() - 12] == '.';
    Starts.push_back(TimeForm ? Line.substr(0, Comma) : "unexpected: " + Line);
  }
  return Starts;
}

// The fixed plan's sixteen starts in order.
std::vector<std::string> PlanStarts() {
  std::vector<std::string> Starts;
  const char* const Labels[] = {"Draw (copy)", "Draw alpha", "Draw alpha (MMX)", "Fill MMX", "Fill SSE"};
  const std::tuple<const char*, const char*, int> Tests[] = {
      {"Default", "256x256", 5}, {"FastMM", "256x256", 5}, {"Default", "800x600", 3}, {"FastMM", "800x600", 3}};
  for (const auto& [Allocator, Size, Modes] : Tests)
    for (int Mode = 0; Mode < Modes; ++Mode) {
      std::ostringstream Line;
      Line << "[" << Starts.size() + 1 << "/16] " << Allocator << " " << Labels[Mode] << " " << Size;
      Starts.push_back(Line.str());
    }
  return Starts;
}

// The console runner shows this machine's name where the fixtures above show X, and
// that name may widen the rules around it: compare below the name's caption.
void ExpectTableBelowCpu(const std::string& Actual, const std::string& Expected) {
  const std::vector<std::string> A = Lines(WithoutRunTime(Actual)), E = Lines(Expected);
  ASSERT_EQ(A.size(), E.size());
  EXPECT_EQ(A[1].rfind("| CPU: " + GetProcessorName() + " ", 0), 0u) << A[1];
  EXPECT_EQ(std::vector<std::string>(A.begin() + 3, A.end()), std::vector<std::string>(E.begin() + 3, E.end()));
}

TEST(ConsoleRunner, PrintsTheTableAndSignalsErrorsInItsStatus) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1x2@3\\n\n");
  Dir.AddChild("bench_fmm.exe", "OUT 2x2@3\\n\nERR slow\\n\n");
  TChildRun Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 1);
  const std::vector<std::string> Out = Lines(Result.FStdout);
  ASSERT_GE(Out.size(), 3u);
  EXPECT_EQ(Out[Out.size() - 9], "Errors:");
  EXPECT_EQ(Out.back(), "slow");
  EXPECT_NE(Result.FStdout.find("| Total time: 24.00 sec"), std::string::npos);
  EXPECT_EQ(ProgressStarts(Result.FStderr), PlanStarts());

  Dir.AddChild("bench_fmm.exe", "OUT 2x2@3\\n\n");
  Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 0);
  EXPECT_EQ(Result.FStdout.find("Errors:"), std::string::npos);
}

// The table keeps only the captions of a missing child's tests, but the console
// runner names the program once, says why, and fails.
TEST(ConsoleRunner, MissingChildrenGiveCaptionsOnlyAndAreNamed) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1.25x3000@450\\r\\n\n");
  const TChildRun Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 1);
  ExpectTableBelowCpu(Result.FStdout, StdOnlyRun);
  EXPECT_EQ(Said(Result.FStderr),
            std::vector<std::string>{"test_qvx_cli: cannot start " + (Dir.Path() / "bench_fmm.exe").string() +
                                     ": not found"});
}

TEST(ConsoleRunner, EndsWithStatus3OnAnUnreadableResult) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT zzx1@2\\n\n");
  const TChildRun Result = RunCli(Dir, {});
  EXPECT_EQ(Result.FExitCode, 3);
  EXPECT_EQ(Result.FStdout, "");
  const std::vector<std::string> Err = Lines(Result.FStderr);
  ASSERT_EQ(Err.size(), 2u) << Result.FStderr;
  EXPECT_EQ(Err[0].rfind("[1/16] Default Draw (copy) 256x256, ", 0), 0u) << Err[0];
  EXPECT_EQ(Err[1], "'' is not a valid floating point value.");
}

TEST(ConsoleRunner, Options) {
  TFixtureDir Dir;
  const std::tuple<std::vector<std::string>, int, const char*> Cases[] = {
      {{"--version"}, 0, "test_qvx_cli " QVX_TEST_VERSION "\n"},
      {{"--bogus"}, 2, ""},
      {{"a", "b"}, 2, ""},
  };
  for (const auto& [Arguments, Status, Out] : Cases) {
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, Status) << Arguments[0];
    EXPECT_EQ(Result.FStdout, Out) << Arguments[0];
  }
  const TChildRun Help = RunCli(Dir, {"--help"});
  EXPECT_EQ(Help.FExitCode, 0);
  EXPECT_EQ(Help.FStdout.rfind("Usage: test_qvx_cli", 0), 0u);
  const TChildRun Cpu = RunCli(Dir, {"--cpu"});
  EXPECT_EQ(Cpu.FExitCode, 0);
  const std::vector<std::string> CpuLines = Lines(Cpu.FStdout);
  const char* const Prefixes[] = {"As CPUID reports it, by the bitmap library's fixed rules:",
                                  "Vendor: ",
                                  "Family: ",
                                  "Caches: L1 code ",
                                  "Extensions: ",
                                  "Features: ",
                                  "Vector sets: ",
                                  "As the system reports it:",
                                  "Display model: ",
                                  "System caches: "};
  ASSERT_EQ(CpuLines.size(), 11u);
  EXPECT_EQ(CpuLines[0], "Processor: " + GetProcessorName());
  for (std::size_t I = 0; I < 10; ++I) EXPECT_EQ(CpuLines[I + 1].rfind(Prefixes[I], 0), 0u) << CpuLines[I + 1];
  // The short forms name the same options.
  EXPECT_EQ(RunCli(Dir, {"-V"}).FStdout, "test_qvx_cli " QVX_TEST_VERSION "\n");
  // Every option shows its default, the short forms are there, --format says what
  // applies to --cpu, the exit statuses are a list.
  for (const char* Shown : {"-r,--repeat K", "-o,--output FILE", "-V,--version", "--export-json FILE",
                            "--export-csv FILE", "--export-markdown FILE", "--export-html FILE", "--from RUN.json",
                            "(1 to 1000; default 1)", "(default 600)", "default auto", "(default fixed)",
                            "(default table); with --cpu: table or json", "default standard output",
                            "\n  0    the table", "\n  2    a usage error", "\n  128+N  ended by signal"})
    EXPECT_NE(Help.FStdout.find(Shown), std::string::npos) << Shown;
  const TChildRun Bogus = RunCli(Dir, {"--bogus"});
  EXPECT_EQ(Bogus.FStderr, "test_qvx_cli: The following argument was not expected: --bogus\n"
                           "Try test_qvx_cli --help.\n");
}

// Options that cannot apply end the console runner with status 2 and one message,
// before anything is printed or started.
TEST(ConsoleRunner, OptionsThatDoNotApplyAreRefused) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "LOG starts.log\nOUT 1x2@3\n\n");
  const std::string Saved = (Dir.Path() / "saved.json").string();
  const std::vector<std::string> Cases[] = {
      {"--cpu", "--repeat", "2"},
      {"--cpu", "--plan", "full"},
      {"--cpu", "--compare", Saved},
      {"--cpu", "--cpu-pin", "0"},
      {"--cpu", "--format", "markdown"},
      {"--cpu", "--format", "csv"},
      {"--cpu", "--format", "html"},
      {"--cpu", "--export-json", (Dir.Path() / "x.json").string()},
      {"--cpu", "--from", Saved},
      {"--from", Saved, "-r", "3"},
      {"--from", Saved, "--plan", "full"},
      {"--from", Saved, "--child-timeout", "5"},
  };
  for (const auto& Arguments : Cases) {
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, 2) << Arguments[1];
    EXPECT_EQ(Result.FStdout, "") << Arguments[1];
    const std::vector<std::string> Own = Said(Result.FStderr);
    EXPECT_EQ(Own.size(), 1u) << Result.FStderr;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
  for (const char* Format : {"table", "json"}) EXPECT_EQ(RunCli(Dir, {"--cpu", "--format", Format}).FExitCode, 0) << Format;
}

// The lines after "Errors:", or none when the table has no error section.
std::vector<std::string> ErrorSection(const std::string& Table) {
  const std::vector<std::string> All = Lines(Table);
  for (std::size_t I = 0; I < All.size(); ++I)
    if (All[I] == "Errors:") return std::vector<std::string>(All.begin() + static_cast<std::ptrdiff_t>(I) + 1, All.end());
  return {};
}

// A child that misbehaves in one mode only; every other start prints a result line.
std::string MisbehaveInAlpha(const std::string& Commands) {
  return "MATCH grandchild\nSLEEP 60000\nEXIT 0\n"
         "MATCH /mode=alpha /size=256x256@2000\n" + Commands + "MATCH *\nOUT 1x2@3\\n\n";
}

// Every way a started child can end badly: its fate is told after its own error
// lines, a row it printed stays, the console runner fails, and nothing of the child's
// session is left running.
TEST(ConsoleRunner, EveryChildFateIsToldAndNothingIsLeftRunning) {
  const std::string Who = "bench_std.exe /mode=alpha /size=256x256@2000: ";
  struct TCase {
    const char* FName;
    std::string FCommands;
    bool FRowKept;
    std::vector<std::string> FErrors;
  };
  const TCase Cases[] = {
      {"hangs", "SLEEP 60000\n", false, {Who + "no end after 2 s, ended"}},
      {"hangs after its result", "OUT 1x2@3\\n\nSLEEP 60000\n", true, {Who + "no end after 2 s, ended"}},
      {"a grandchild holds the pipes", "SPAWN grandchild\nOUT 1x2@3\\n\n", true,
       {Who + "processes it left held its output open, ended"}},
      {"writes without end", "OUT 1x2@3\\n\nFLOODOUT 1000000000000\n", true, {Who + "output cut at 1 MiB, ended"}},
      {"errors without end", "FLOODERR 1000000000000\n", false, {}},
      {"a flood without line breaks", "FLOODRAW 1000000000000\n", false,
       {"Error param: \"" + std::string(64 << 10, 'z') + " [cut: 1048576 bytes in all]\"", Who + "output cut at 1 MiB, ended"}},
      {"crashes before its result", "KILL 11\n", false, {Who + "ended by signal 11 (Segmentation fault)"}},
      {"crashes after its result", "OUT 1x2@3\\n\nERR about to abort\\n\nKILL 6\n", true,
       {"about to abort", Who + "ended by signal 6 (Aborted)"}},
      {"exit 1 in silence", "EXIT 1\n", false, {Who + "exit status 1"}},
      {"exit 1 with a message", "ERR cannot map the frame\\n\nEXIT 1\n", false,
       {"cannot map the frame", Who + "exit status 1"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", MisbehaveInAlpha(Case.FCommands));
    Dir.AddChild("bench_fmm.exe", "OUT 1x2@3\\n\n");
    const TChildRun Result = RunCli(Dir, {"--child-timeout", "2"});
    EXPECT_EQ(Result.FExitCode, 1);
    EXPECT_EQ(Dir.LiveProcesses(), std::vector<int>{});
    std::vector<std::string> Expected = Case.FErrors;
    if (Expected.empty()) {  // the flooded error output: 1 MiB of 64-byte lines, then the cut
      Expected.assign((1 << 20) / 64, std::string(63, 'e'));
      Expected.push_back(Who + "output cut at 1 MiB, ended");
    }
    EXPECT_EQ(ErrorSection(Result.FStdout), Expected);
    int Rows = 0;
    for (const std::string& Line : Lines(Result.FStdout)) Rows += Line.rfind("| Draw alpha       |", 0) == 0;
    // Tests 1 to 4 each have an alpha row; the first one only when the child printed it.
    EXPECT_EQ(Rows, Case.FRowKept ? 4 : 3);
  }
}

// A start that fails keeps the memo as it was (captions only), but the console runner
// names the program and the reason on standard error, once, and fails.
TEST(ConsoleRunner, EveryFailedStartIsNamedWithItsReason) {
  namespace fs = std::filesystem;
  struct TCase {
    const char* FName;
    void (*FMake)(const TFixtureDir& Dir, const std::string& Name);
    std::string FWhy;
  };
  const TCase Cases[] = {
      {"missing", [](const TFixtureDir&, const std::string&) {}, "not found"},
      {"a directory", [](const TFixtureDir& Dir, const std::string& Name) { fs::create_directory(Dir.Path() / Name); },
       "a directory"},
      {"not executable",
       [](const TFixtureDir& Dir, const std::string& Name) {
         Dir.AddChild(Name, "OUT 1x2@3\n");
         fs::permissions(Dir.Path() / Name, fs::perms::owner_read | fs::perms::owner_write);
       },
       "not executable"},
      {"no interpreter line",
       [](const TFixtureDir& Dir, const std::string& Name) {
         Dir.WriteFile(Name, "echo 1x2@3\n");
         fs::permissions(Dir.Path() / Name, fs::perms::owner_all);
       },
       "not a program (no interpreter line)"},
      {"an empty file",
       [](const TFixtureDir& Dir, const std::string& Name) {
         Dir.WriteFile(Name, "");
         fs::permissions(Dir.Path() / Name, fs::perms::owner_all);
       },
       "an empty file"},
      {"a missing interpreter",
       [](const TFixtureDir& Dir, const std::string& Name) {
         Dir.WriteFile(Name, "#!/nonexistent/interpreter\n");
         fs::permissions(Dir.Path() / Name, fs::perms::owner_all);
       },
       "its interpreter was not found"},
      {"a loop of symbolic links",
       [](const TFixtureDir& Dir, const std::string& Name) { fs::create_symlink(Name, Dir.Path() / Name); },
       "a loop of symbolic links"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", "OUT 1.25x3000@450\\r\\n\n");
    Case.FMake(Dir, "bench_fmm.exe");
    const TChildRun Result = RunCli(Dir, {});
    EXPECT_EQ(Result.FExitCode, 1);
    ExpectTableBelowCpu(Result.FStdout, StdOnlyRun);
    EXPECT_EQ(Said(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: cannot start " + (Dir.Path() / "bench_fmm.exe").string() +
                                       ": " + Case.FWhy});
    EXPECT_EQ(Dir.LiveProcesses(), std::vector<int>{});
  }
}

// An interrupt while a child runs ends the child's session before the console runner
// goes, with 128 + the signal's number. The child sends it itself, then sleeps.
TEST(ConsoleRunner, InterruptsEndTheRunningChildFirst) {
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(Signal);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", "MATCH grandchild\nSLEEP 60000\nEXIT 0\nMATCH *\nSPAWN grandchild\nSIGNALPARENT " +
                                      std::to_string(Signal) + "\nSLEEP 60000\n");
    // A deadline well short of the sleep, so that a runner that ignores the
    // interrupt fails instead of hanging.
    const TChildRun Result = RunCli(Dir, {"--child-timeout", "20"});
    EXPECT_EQ(Result.FExitCode, 128 + Signal);
    EXPECT_EQ(Result.FStdout, "");
    EXPECT_EQ(Dir.LiveProcesses(), std::vector<int>{});
  }
}

TEST(ConsoleRunner, LostOutputIsAFailure) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1x2@3\\n\n");
  Dir.AddChild("bench_fmm.exe", "OUT 1x2@3\\n\n");
  const struct {
    TStdout FStdout;
    std::vector<std::string> FArguments;
    std::string FError;
  } Cases[] = {
      {TStdout::FullDisk, {}, "test_qvx_cli: cannot write the results to standard output: No space left on device"},
      {TStdout::Closed, {}, "test_qvx_cli: cannot write the results to standard output: Bad file descriptor"},
      {TStdout::FullDisk, {"--version"},
       "test_qvx_cli: cannot write the results to standard output: No space left on device"},
      {TStdout::Closed, {"--cpu"}, "test_qvx_cli: cannot write the results to standard output: Bad file descriptor"},
      {TStdout::FullDisk, {"--format", "json"},
       "test_qvx_cli: cannot write the results to standard output: No space left on device"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FError);
    const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
    std::filesystem::copy_file(CLI_PATH, Cli, std::filesystem::copy_options::overwrite_existing);
    const TChildRun Result = RunChild(Cli, Case.FArguments, Case.FStdout);
    EXPECT_EQ(Result.FExitCode, 1);
    EXPECT_EQ(Said(Result.FStderr), std::vector<std::string>{Case.FError});
  }
}

TEST(ConsoleRunner, ChildTimeoutMustBeAPositiveNumber) {
  TFixtureDir Dir;
  for (const char* Bad : {"0", "-1", "abc", "5s", "", "inf", "nan"}) {
    SCOPED_TRACE(Bad);
    const TChildRun Result = RunCli(Dir, {"--child-timeout", Bad});
    EXPECT_EQ(Result.FExitCode, 2);
    // A number in another form than plain decimals is told so.
    const std::string Form = std::string(Bad) == "inf" || std::string(Bad) == "nan" ? "not a plain decimal number; " : "not ";
    EXPECT_EQ(Lines(Result.FStderr),
              std::vector<std::string>{std::string("test_qvx_cli: --child-timeout '") + Bad + "': " + Form +
                                       "a number of seconds above 0 and at most 86400 (a day)"});
  }
  const TChildRun Missing = RunCli(Dir, {"--child-timeout"});
  EXPECT_EQ(Missing.FExitCode, 2);
  EXPECT_EQ(Lines(Missing.FStderr).at(0).rfind("test_qvx_cli: --child-timeout", 0), 0u) << Missing.FStderr;
}

// A bad --min-effect ends the run before any child starts, in one line that names the
// option and cannot rewrite the terminal.
TEST(ConsoleRunner, MinEffectMustBeASensiblePercentage) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, "LOG starts.log\nOUT 1x2@3\n\n");
  const std::string Long(10000, '7');
  const struct {
    std::string FValue;
    std::string FShown;
  } Cases[] = {{"0", "0"},         {"-1", "-1"},        {"abc", "abc"},   {"", ""},
               {"inf", "inf"},     {"nan", "nan"},      {"50.5", "50.5"}, {"0.01", "0.01"},
               {"1e400", "1e400"}, {"3\x1b[2J", "3?[2J"}, {Long, Long.substr(0, 60) + "..."}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FShown);
    const TChildRun Result = RunCli(Dir, {"--repeat", "2", "--min-effect", Case.FValue});
    EXPECT_EQ(Result.FExitCode, 2);
    const bool OtherForm = Case.FValue == "inf" || Case.FValue == "nan" || Case.FValue == "1e400";
    EXPECT_EQ(Lines(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: --min-effect '" + Case.FShown + "': " +
                                       (OtherForm ? "not a plain decimal number; " : "not ") +
                                       "a percentage from 0.1 to 50"});
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
  }
}

// The smallest difference that matters decides between a call of its size and a slight
// difference, and the JSON names the rule every cell was judged by.
TEST(ConsoleRunner, MinEffectDecidesWhatIsCalled) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1.0000x1@2\n\n");
  Dir.AddChild("bench_fmm.exe", "MATCH /mode=draw /size=256\nOUT 1.0500x1@2\n\nMATCH *\nOUT 1.0000x1@2\n\n");
  const struct {
    const char* FMinEffect;
    const char* FVerdict;
    double FFraction;
  } Cases[] = {{"3", "FastMM slower", 0.03}, {"10", "FastMM slightly slower", 0.10}, {"2.5", "FastMM slower", 0.025}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FMinEffect);
    const TChildRun Result = RunCli(
        Dir, {"--repeat", "3", "--cpu-pin", "none", "--format", "json", "--min-effect", Case.FMinEffect});
    ASSERT_EQ(Result.FExitCode, 0) << Result.FStderr;
    const nlohmann::json Document = nlohmann::json::parse(Result.FStdout);
    const nlohmann::json& Rule = ComparisonOf(Document, "allocators").at("rule");
    EXPECT_DOUBLE_EQ(Rule.at("min_effect").get<double>(), Case.FFraction);
    EXPECT_EQ(Rule.at("family"), "Bonferroni");
    EXPECT_EQ(Rule.at("cells"), 8);
    EXPECT_NE(Rule.at("method").get<std::string>().find("Bonferroni over 8 cells"), std::string::npos);
    for (const nlohmann::json& Cell : ComparisonOf(Document, "allocators").at("cells")) {
      const bool Slower = Cell.at("mode") == "draw" && Cell.at("size") == "256x256";
      EXPECT_EQ(Cell.at("verdict"), Slower ? Case.FVerdict : "same") << Cell.dump();
      EXPECT_DOUBLE_EQ(Cell.at("smallest_callable").get<double>(), Case.FFraction);
    }
  }
}

// A count the option parser would read in another base, and an output name that would
// silently mean standard output, are usage errors; no child starts.
TEST(ConsoleRunner, RepeatCountAndOutputNameMustBeWhatTheySay) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "LOG starts.log\nOUT 1x2@3\\n\n");
  const auto Repeat = [](const std::string& Shown) {
    return "test_qvx_cli: --repeat '" + Shown + "': not a whole number from 1 to 1000 in decimal digits";
  };
  const struct {
    std::vector<std::string> FArguments;
    std::string FMessage;
  } Cases[] = {
      {{"--repeat", "0x10"}, Repeat("0x10")},
      {{"--repeat", "+5"}, Repeat("+5")},
      {{"--repeat", " 5"}, Repeat(" 5")},
      {{"--repeat", "1e2"}, Repeat("1e2")},
      {{"--repeat", "0"}, Repeat("0")},
      {{"--repeat", "-0"}, Repeat("-0")},
      {{"--repeat", "1001"}, Repeat("1001")},
      {{"--repeat", "99999999999999999999"}, Repeat("99999999999999999999")},
      {{"--repeat", ""}, Repeat("")},
      {{"--output", ""}, "test_qvx_cli: --output: no file name given"},
      {{"--format", "json", "--output", ""}, "test_qvx_cli: --output: no file name given"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FArguments.back());
    const TChildRun Result = RunCli(Dir, Case.FArguments);
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Result.FStdout, "");
    EXPECT_EQ(Lines(Result.FStderr), std::vector<std::string>{Case.FMessage});
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

}  // namespace
