// The console runner's command line read into its settings: every usage error with its
// exact text and status 2, and what a command line that passes sets, before anything
// runs.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "round_shares.h"
#include "cli_settings.h"
#include "processor_pinning.h"

namespace {

// Calls the parser in this process, with no child and no executable. The result holds either the
// settings or, when the command line ends there, the status and the text for both output streams.
std::variant<TCliSettings, TCliExit> Parse(std::vector<std::string> Arguments) {
  // The program name takes the place of argv[0], so the test cases list options only. It has to go
  // in before the pointers are taken: inserting moves the strings and would leave earlier c_str()
  // pointers dangling.
  Arguments.insert(Arguments.begin(), "test_qvx_cli");
  // Borrows the characters of Arguments, which live until this function returns.
  std::vector<const char*> Argv;
  for (const std::string& Argument : Arguments) Argv.push_back(Argument.c_str());
  // The last argument is a marker text that the help test looks for at the end of the help.
  return ParseSettings(static_cast<int>(Argv.size()), Argv.data(), "FOOTER");
}

// Compares the complete error output line by line. A value that is wrong by itself gives one line;
// an unknown option, a missing value or options that do not go together add the pointer to the
// help as a second line.
TEST(CliSettings, UsageErrorsSayWhatIsWrongWithStatus2) {
  const std::string Help = "Try test_qvx_cli --help.";
  // Takes the text as shown, which can differ from the text as given: the escape character in
  // "\x1b[2J" appears as '?', so a message cannot send control sequences to the terminal.
  const auto Repeat = [](const std::string& Shown) {
    return "test_qvx_cli: --repeat '" + Shown + "': not a whole number from 1 to 1000 in decimal digits";
  };
  // Far longer than a message will quote: only the first 60 characters are expected back, followed
  // by "...".
  const std::string Long(10000, '7');
  // The processors a program may use differ from machine to machine, so the expected list is built
  // at run time, in the order the system control returns them: 0, 1 and 2 become "0, 1, 2".
  std::string Processors;
  for (const int Cpu : MakeSystemProcessorControl()->AllowedProcessors())
    Processors += (Processors.empty() ? "" : ", ") + std::to_string(Cpu);
  // FSaid is the whole of standard error, one entry per line and in order.
  const struct {
    std::vector<std::string> FArguments;
    std::vector<std::string> FSaid;
  } Cases[] = {
      {{"--bogus"}, {"test_qvx_cli: The following argument was not expected: --bogus", Help}},
      {{"--output", ""}, {"test_qvx_cli: --output: no file name given"}},
      {{"--export-csv", ""}, {"test_qvx_cli: --export-csv: no file name given"}},
      {{"--from", ""}, {"test_qvx_cli: --from: no run file given"}},
      {{"--list-baselines", "--min-effect", "5"}, {"test_qvx_cli: --list-baselines takes no other option", Help}},
      {{"--list-baselines", "-o", "x"}, {"test_qvx_cli: --list-baselines takes no other option", Help}},
      {{"--cpu", "--repeat", "2"}, {"test_qvx_cli: --repeat needs a run; --cpu starts none", Help}},
      {{"--cpu", "--child-timeout", "5"}, {"test_qvx_cli: --child-timeout needs a run; --cpu starts none", Help}},
      {{"--cpu", "--compare", "x.json"}, {"test_qvx_cli: --compare does not apply to --cpu", Help}},
      {{"--cpu", "--save-baseline", "x"}, {"test_qvx_cli: --save-baseline needs a run; --cpu starts none", Help}},
      {{"--cpu", "--against", "d"}, {"test_qvx_cli: --against needs a run; --cpu starts none", Help}},
      {{"--cpu", "--export-html", "x.html"}, {"test_qvx_cli: --export-html does not apply to --cpu", Help}},
      {{"--cpu", "--from", "r.json"}, {"test_qvx_cli: --from does not apply to --cpu", Help}},
      {{"--cpu", "--format", "csv"}, {"test_qvx_cli: --cpu prints a table or json, not csv", Help}},
      {{"--clock", "gpu"}, {"test_qvx_cli: --clock: gpu not in {cpu,wall}"}},
      // The parser's own messages quote the command line as every message does.
      {{"--clock", "\x1b[2J"}, {"test_qvx_cli: --clock: ?[2J not in {cpu,wall}"}},
      {{"--plan=" + Long}, {"test_qvx_cli: --plan: " + Long.substr(0, 60) + "... not in {fixed,full}"}},
      {{"\x1b]0;title\x07"}, {"test_qvx_cli: The following argument was not expected: ?]0;title?", Help}},
      {{"--cpu", "--clock", "wall"}, {"test_qvx_cli: --clock does not apply to --cpu", Help}},
      {{"--min-effect", "0.05"}, {"test_qvx_cli: --min-effect '0.05': not a percentage from 0.1 to 50"}},
      {{"--min-effect", "51"}, {"test_qvx_cli: --min-effect '51': not a percentage from 0.1 to 50"}},
      {{"--save-baseline", "a/b"},
       {"test_qvx_cli: --save-baseline 'a/b': a baseline name holds letters, digits, '-', '_' and '.' only"}},
      {{"--save-baseline", ""}, {"test_qvx_cli: --save-baseline '': no name given"}},
      {{"--compare", ""}, {"test_qvx_cli: --compare: no result file or baseline name given"}},
      {{"--compare", ".x"}, {"test_qvx_cli: --compare '.x': a baseline name does not begin with a dot"}},
      {{"--from", "r.json", "--against", "d"}, {"test_qvx_cli: --against needs a run; --from starts none", Help}},
      {{"--from", "r.json", "--save-baseline", "x"},
       {"test_qvx_cli: --save-baseline needs a run; --from starts none", Help}},
      {{"--from", "r.json", "--compare", "x"},
       {"test_qvx_cli: --compare NAME runs the baseline's programs; --from starts none", Help}},
      {{"--from", "r.json", "--plan", "full"}, {"test_qvx_cli: --plan needs a run; --from starts none", Help}},
      {{"--repeat", "0x10"}, {Repeat("0x10")}},
      {{"--repeat", "\x1b[2J"}, {Repeat("?[2J")}},
      {{"--child-timeout", "-3"},
       {"test_qvx_cli: --child-timeout '-3': not a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--compare", "x", "--against", "d"},
       {"test_qvx_cli: --against and --compare NAME each run another build's programs; give one of them", Help}},
      {{"--cpu-pin", "99999"},
       {"test_qvx_cli: --cpu-pin '99999': not auto, none or a processor this program may use (" + Processors + ")"}},
      {{"--child-timeout"}, {"test_qvx_cli: --child-timeout: 1 required SECONDS missing", Help}},
      // A bad value is told before options that do not go together, and the first of
      // two bad values in the order of the help.
      {{"--from", "r.json", "--repeat", "0"}, {Repeat("0")}},
      {{"--cpu-pin", "x", "--repeat", "0"}, {Repeat("0")}},
  };
  for (const auto& Case : Cases) {
    // Names the case by its first and last argument, so every entry in this table needs at least
    // one.
    SCOPED_TRACE(Case.FArguments[0] + " " + Case.FArguments.back());
    const auto Parsed = Parse(Case.FArguments);
    // Ends the test on the wrong alternative; std::get below would otherwise throw and hide which
    // case failed.
    ASSERT_TRUE(std::holds_alternative<TCliExit>(Parsed));
    const TCliExit& Exit = std::get<TCliExit>(Parsed);
    EXPECT_EQ(Exit.FStatus, 2);
    // A usage error leaves standard output empty, so a reader of a pipe gets no stray text.
    EXPECT_EQ(Exit.FStdout, "");
    EXPECT_EQ(Exit.FStderr, Case.FSaid);
  }
}

// Every number option takes a plain decimal within its bounds, every time an upper one,
// and --cpu refuses every option of a run or a saved run alike.
TEST(CliSettings, NumberOptionsArePlainDecimalsWithinBounds) {
  // Day and Percent are the common ends of two different messages. A bad spelling gives "not a
  // plain decimal number; " and then the range, while a well-spelled value out of range gives just
  // "not " and the range.
  const std::string Help = "Try test_qvx_cli --help.";
  const std::string Day = "a number of seconds above 0 and at most 86400 (a day)";
  const std::string Percent = "a percentage from 0.1 to 50";
  // Spelling is judged apart from size: 1e2 would be 100 seconds, well within the range, and is
  // still refused for its exponent, while 86400.5 is spelled well but too large. The value with
  // 400 zeros is spelled well too, but is too small for a double to tell from 0, so it gets the
  // range message; its quote is "0." and 58 zeros, 60 characters in all.
  const struct {
    std::vector<std::string> FArguments;
    std::vector<std::string> FSaid;
  } Cases[] = {
      {{"--max-time", "1e2"}, {"test_qvx_cli: --max-time '1e2': not a plain decimal number; " + Day}},
      {{"--child-timeout", "1e2"}, {"test_qvx_cli: --child-timeout '1e2': not a plain decimal number; " + Day}},
      {{"--min-effect", "1e1"}, {"test_qvx_cli: --min-effect '1e1': not a plain decimal number; " + Percent}},
      {{"--max-time", "1e-400"}, {"test_qvx_cli: --max-time '1e-400': not a plain decimal number; " + Day}},
      {{"--child-timeout", "1e-320"}, {"test_qvx_cli: --child-timeout '1e-320': not a plain decimal number; " + Day}},
      {{"--child-timeout", "0x10"}, {"test_qvx_cli: --child-timeout '0x10': not a plain decimal number; " + Day}},
      {{"--min-effect", "inf"}, {"test_qvx_cli: --min-effect 'inf': not a plain decimal number; " + Percent}},
      {{"--child-timeout", "1e308"}, {"test_qvx_cli: --child-timeout '1e308': not a plain decimal number; " + Day}},
      {{"--child-timeout", "86400.5"}, {"test_qvx_cli: --child-timeout '86400.5': not " + Day}},
      {{"--max-time", "86401"}, {"test_qvx_cli: --max-time '86401': not " + Day}},
      {{"--child-timeout", "0"}, {"test_qvx_cli: --child-timeout '0': not " + Day}},
      {{"--max-time", "0." + std::string(400, '0') + "1"},
       {"test_qvx_cli: --max-time '0." + std::string(58, '0') + "...': not " + Day}},
      {{"--cpu", "--min-effect", "5"}, {"test_qvx_cli: --min-effect does not apply to --cpu", Help}},
      {{"--cpu", "--clock", "wall"}, {"test_qvx_cli: --clock does not apply to --cpu", Help}},
      {{"--cpu", "--max-time", "5"}, {"test_qvx_cli: --max-time needs a run; --cpu starts none", Help}},
      {{"--cpu", "--filter", "draw"}, {"test_qvx_cli: --filter needs a run; --cpu starts none", Help}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FArguments[0] + " " + Case.FArguments.back());
    const auto Parsed = Parse(Case.FArguments);
    ASSERT_TRUE(std::holds_alternative<TCliExit>(Parsed));
    const TCliExit& Exit = std::get<TCliExit>(Parsed);
    EXPECT_EQ(Exit.FStatus, 2);
    EXPECT_EQ(Exit.FStderr, Case.FSaid);
  }
  // Plain decimals within the bounds pass.
  for (const std::vector<std::string>& Passing :
       {std::vector<std::string>{"--child-timeout", "86400"}, {"--max-time", "0.5"}, {"--min-effect", "50"}}) {
    // 86400 and 50 are the upper bounds themselves, so this also pins down that both are included.
    SCOPED_TRACE(Passing[0]);
    EXPECT_TRUE(std::holds_alternative<TCliSettings>(Parse(Passing)));
  }
}

// Help and version come back as a TCliExit just as errors do; what sets them apart is the stream
// that carries the text and, for help, status 0.
TEST(CliSettings, HelpAndVersionEndOnStandardOutput) {
  const auto Help = Parse({"--help"});
  ASSERT_TRUE(std::holds_alternative<TCliExit>(Help));
  EXPECT_EQ(std::get<TCliExit>(Help).FStatus, 0);
  EXPECT_TRUE(std::get<TCliExit>(Help).FStderr.empty());
  EXPECT_NE(std::get<TCliExit>(Help).FStdout.find("--list-baselines"), std::string::npos);
  // "FOOTER\n" is seven characters long, so this checks that the caller's footer closes the help
  // and is followed by one line break.
  EXPECT_EQ(std::get<TCliExit>(Help).FStdout.substr(std::get<TCliExit>(Help).FStdout.size() - 7), "FOOTER\n");
  const auto Version = Parse({"-V"});
  ASSERT_TRUE(std::holds_alternative<TCliExit>(Version));
  // The version macro is joined to the literals around it at compile time, so it has to be a
  // string literal itself.
  EXPECT_EQ(std::get<TCliExit>(Version).FStdout, "test_qvx_cli " QVX_TEST_VERSION "\n");
}

// What a command line that passes asks for.
TEST(CliSettings, ACommandLineThatPassesIsReadIntoTheSettings) {
  // Each row gives a command line and the settings expected from it, defaults included. The value
  // of --compare ends up in one of two fields: "nightly" is a baseline name, while "old.json" and
  // "dir/nightly" are files.
  const struct {
    std::vector<std::string> FArguments;
    TCliTask FTask;
    // Compared for TCliTask::Run only; the 1 in the other rows is a filler.
    int FRepeat;
    std::string FCompareFile;
    std::string FCompareBaseline;
    // A fraction, though the option takes a percentage: 5 becomes 0.05. Without the option a run
    // expects 0.03, and the listing and --cpu expect 0.0.
    double FMinEffect;
  } Cases[] = {
      {{}, TCliTask::Run, 1, "", "", 0.03},
      {{"--list-baselines"}, TCliTask::ListBaselines, 1, "", "", 0.0},
      {{"--cpu", "--format", "json", "-o", "cpu.json"}, TCliTask::Cpu, 1, "", "", 0.0},
      {{"--from", "r.json", "--compare", "old.json", "--min-effect", "5"}, TCliTask::From, 1, "old.json", "", 0.05},
      // A baseline name runs its programs: in rounds from a first round of eight unless told.
      {{"--compare", "nightly"}, TCliTask::Run, DefaultFirstRound, "", "nightly", 0.03},
      {{"--compare", "nightly", "-r", "3"}, TCliTask::Run, 3, "", "nightly", 0.03},
      {{"--compare", "dir/nightly"}, TCliTask::Run, 1, "dir/nightly", "", 0.03},
      {{"--against", "/other"}, TCliTask::Run, DefaultFirstRound, "", "", 0.03},
      {{"--against", "/other", "--repeat", "1"}, TCliTask::Run, 1, "", "", 0.03},
  };
  for (const auto& Case : Cases) {
    // The first case has no arguments at all, so Arguments[0] may be read only after this check.
    SCOPED_TRACE(Case.FArguments.empty() ? "nothing" : Case.FArguments[0]);
    const auto Parsed = Parse(Case.FArguments);
    // The streamed part is evaluated only when the assertion fails, and then the result does hold
    // a TCliExit, so taking it here cannot throw.
    ASSERT_TRUE(std::holds_alternative<TCliSettings>(Parsed)) << std::get<TCliExit>(Parsed).FStderr[0];
    const TCliSettings& Settings = std::get<TCliSettings>(Parsed);
    EXPECT_EQ(Settings.FTask, Case.FTask);
    if (Case.FTask == TCliTask::Run) {
      EXPECT_EQ(Settings.FRun.FRepeat, Case.FRepeat);
    }
    EXPECT_EQ(Settings.FCompareFile, Case.FCompareFile);
    EXPECT_EQ(Settings.FCompareBaseline, Case.FCompareBaseline);
    // Allows for the last bits of rounding when a percentage is turned into a fraction.
    EXPECT_DOUBLE_EQ(Settings.FMinEffect, Case.FMinEffect);
  }
  // Exports keep the formats' order whatever the command line's, and a run's options
  // are read once.
  const auto Parsed = Parse({"--export-json", "b.json", "--export-csv", "a.csv", "--export-json", "c.json", "--plan",
                             "full", "--cpu-pin", "none", "--child-timeout", "2.5", "--save-baseline", "n"});
  ASSERT_TRUE(std::holds_alternative<TCliSettings>(Parsed));
  const TCliSettings& Settings = std::get<TCliSettings>(Parsed);
  std::vector<std::string> Exports;
  // Joins format name and path, so that one comparison checks both the choice of reporter and the
  // order.
  for (const TExportTarget& Target : Settings.FExports) Exports.push_back(std::string(Target.FReporter->FName) + " " + Target.FPath);
  // The csv export was given second but comes first; the two json exports keep their order from
  // the command line, b before c.
  EXPECT_EQ(Exports, (std::vector<std::string>{"csv a.csv", "json b.json", "json c.json"}));
  EXPECT_TRUE(Settings.FRun.FFullPlan);
  EXPECT_EQ(Settings.FRun.FPinMode, TPinMode::None);
  EXPECT_DOUBLE_EQ(Settings.FRun.FLimits.FTimeoutSeconds, 2.5);
  EXPECT_EQ(Settings.FSaveBaseline, "n");
  // A count with a leading zero is decimal, not octal; the clock, the time limit and the
  // processor are read into their own types.
  const int Cpu = MakeSystemProcessorControl()->AllowedProcessors().front();
  // The processor is taken from the allowed list because a number outside it is a usage error, as
  // 99999 is above; a fixed number could fail on some machines.
  const auto Typed =
      Parse({"--repeat", "010", "--clock", "wall", "--max-time", "90.5", "--cpu-pin", std::to_string(Cpu)});
  ASSERT_TRUE(std::holds_alternative<TCliSettings>(Typed)) << std::get<TCliExit>(Typed).FStderr[0];
  const TCliSettings& Read = std::get<TCliSettings>(Typed);
  // Read as octal, 010 would give 8.
  EXPECT_EQ(Read.FRun.FRepeat, 10);
  EXPECT_EQ(Read.FClock, TClock::Wall);
  // Kept beside the clock itself, so that a clock asked for can be told from one that was not.
  EXPECT_TRUE(Read.FClockGiven);
  EXPECT_TRUE(Read.FAdaptive);
  EXPECT_DOUBLE_EQ(Read.FRun.FMaxSeconds, 90.5);
  // A processor number selects the fixed mode and is stored in FPinCpu, whereas "none" in the
  // command line before gave TPinMode::None.
  EXPECT_EQ(Read.FRun.FPinMode, TPinMode::Fixed);
  EXPECT_EQ(Read.FRun.FPinCpu, Cpu);
  // Without --plan the short plan stays in force; the full one has to be asked for.
  EXPECT_FALSE(Read.FRun.FFullPlan);
}

}  // namespace
