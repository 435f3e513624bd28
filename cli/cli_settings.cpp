// The console runner's options: declared for the parser and --help, then checked in
// the order a user meets them, each refusal a message with status 2.
#include "cli_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "cell_filter.h"
#include "fixed_text.h"
#include "processor_pinning.h"
#include "record_limits.h"
#include "run_stats.h"
#include "saved_baselines.h"

namespace {

// The options as the parser fills them, before they are checked.
struct TRawOptions {
  bool FCpu = false;
  std::string FFormat = Reporters().front().FName;
  std::string FOutput;
  std::string FCompare;
  std::string FRepeat = "1";
  std::string FCpuPin = "auto";
  std::string FPlan = "fixed";
  std::string FChildTimeout;
  std::string FMinEffect;
  std::string FClock = ClockName(DefaultClock);
  std::string FAgainst;
  std::string FSaveBaseline;
  bool FListBaselines = false;
  std::string FFrom;
  std::string FMaxTime;
  std::string FFilter;
  // Files per format (index into Reporters()).
  std::vector<std::vector<std::string>> FExports = std::vector<std::vector<std::string>>(Reporters().size());
};

TCliExit Refused(const std::string& Message) {
  return {ExitUsage, "", {"test_qvx_cli: " + Message, "Try test_qvx_cli --help."}};
}

// A refusal that names the option and its value and needs no pointer to --help.
TCliExit RefusedValue(const std::string& Message) { return {ExitUsage, "", {"test_qvx_cli: " + Message}}; }

// Whether Text is a number written as people write one: decimal digits with at most one
// point and an optional exponent, nothing before or after. The system's reader would
// also take "0x10", " 5", "inf" and "nan".
bool PlainDecimal(const std::string& Text) {
  std::size_t I = 0;
  const auto Digits = [&] {
    const std::size_t From = I;
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') ++I;
    return I - From;
  };
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) ++I;
  std::size_t Mantissa = Digits();
  if (I < Text.size() && Text[I] == '.') {
    ++I;
    Mantissa += Digits();
  }
  if (Mantissa == 0) return false;
  if (I < Text.size() && (Text[I] == 'e' || Text[I] == 'E')) {
    ++I;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) ++I;
    if (Digits() == 0) return false;
  }
  return I == Text.size();
}

// Seconds (or a percentage) read from a plain decimal number: positive and finite, or
// a negative value when Text is none. TooSmall: above 0 but below the smallest number
// a double holds at full precision (1e-320), which is no time.
constexpr double TooSmall = -2;
double ParseSeconds(const std::string& Text) {
  if (!PlainDecimal(Text)) return -1;
  char* End = nullptr;
  errno = 0;
  const double Value = std::strtod(Text.c_str(), &End);
  if (errno == ERANGE && std::isfinite(Value) && Text[0] != '-') return TooSmall;
  if (*End != '\0' || errno != 0 || !std::isfinite(Value) || Value <= 0) return -1;
  return Value;
}

// --min-effect's percentage as a fraction, or a negative value when Text is none.
double ParseMinEffect(const std::string& Text) {
  const double Percent = ParseSeconds(Text);
  if (Percent < 0 || Percent / 100.0 < LeastMinEffect || Percent / 100.0 > MostMinEffect) return -1;
  return Percent / 100.0;
}

// A whole number written in decimal digits only, from 1 to 1000, or -1. The option
// parser would read "0x10" as 16 and "010" as 8.
int ParseRepeat(const std::string& Text) {
  if (Text.empty() || Text.size() > 4 || Text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int Value = std::stoi(Text);
  return Value >= 1 && Value <= MostRepeat ? Value : -1;
}

// Reads "--cpu-pin": "auto", "none" or a processor number the program may use.
bool ApplyPin(const std::string& Text, TRunOptions& Options, std::string& Error) {
  if (Text == "auto") {
    Options.FPinMode = TPinMode::Auto;
    return true;
  }
  if (Text == "none") {
    Options.FPinMode = TPinMode::None;
    return true;
  }
  const std::vector<int> Allowed = MakeSystemProcessorControl()->AllowedProcessors();
  std::string List;
  for (const int Cpu : Allowed) {
    if (std::to_string(Cpu) == Text) {
      Options.FPinMode = TPinMode::Fixed;
      Options.FPinCpu = Cpu;
      return true;
    }
    List += (List.empty() ? "" : ", ") + std::to_string(Cpu);
  }
  Error = "--cpu-pin: '" + Text + "' is not auto, none or a processor this program may use (" + List + ")";
  return false;
}

// The first option that only a run of the children uses, given with one that starts
// none; empty when there is none.
std::string RunOnlyOptionGiven(const CLI::App& App) {
  for (const char* Option : {"--repeat", "--plan", "--cpu-pin", "--child-timeout", "--max-time", "--filter"})
    if (App.count(Option) > 0) return Option;
  return {};
}

// The options checked, for a parse that succeeded.
std::variant<TCliSettings, TCliExit> Check(const CLI::App& App, const CLI::Option* ListOption,
                                           const TRawOptions& Raw) {
  TCliSettings Settings;
  Settings.FFormat = Raw.FFormat;
  Settings.FOutput = Raw.FOutput;
  for (std::size_t I = 0; I < Reporters().size(); ++I)
    for (const std::string& Path : Raw.FExports[I]) Settings.FExports.push_back({&Reporters()[I], Path});
  // An empty name would silently mean standard output.
  if (App.count("--output") > 0 && Raw.FOutput.empty()) return Refused("--output needs a file name");
  if (Raw.FListBaselines) {
    for (const CLI::Option* Option : App.get_options())
      if (Option != ListOption && Option->count() > 0) return Refused("--list-baselines takes no other option");
    Settings.FTask = TCliTask::ListBaselines;
    return Settings;
  }
  if (Raw.FCpu) {
    if (const std::string Option = RunOnlyOptionGiven(App); !Option.empty())
      return Refused(Option + " needs a run; --cpu starts none");
    for (const char* Option : {"--compare", "--from", "--save-baseline", "--clock"})
      if (App.count(Option) > 0) return Refused(std::string(Option) + " does not apply to --cpu");
    if (!Settings.FExports.empty()) return Refused("--export-FORMAT does not apply to --cpu");
    if (Raw.FFormat != "table" && Raw.FFormat != "json") return Refused("--cpu prints a table or json, not " + Raw.FFormat);
    Settings.FTask = TCliTask::Cpu;
    return Settings;
  }
  Settings.FClockGiven = App.count("--clock") > 0;
  Settings.FClock = ClockNamed(Raw.FClock).value_or(DefaultClock);
  Settings.FMinEffect = DefaultMinEffect;
  if (App.count("--min-effect") > 0) {
    Settings.FMinEffectGiven = true;
    Settings.FMinEffect = ParseMinEffect(Raw.FMinEffect);
    if (Settings.FMinEffect < 0)
      return RefusedValue("--min-effect needs a percentage from " + FormatFixed(LeastMinEffect * 100.0, 1) + " to " +
                          FormatFixed(MostMinEffect * 100.0, 0) + ", not '" + PrintableText(Raw.FMinEffect) + "'");
  }
  const bool Saving = App.count("--save-baseline") > 0;
  if (Saving) {
    if (const std::string Problem = BaselineNameProblem(Raw.FSaveBaseline); !Problem.empty())
      return RefusedValue("--save-baseline '" + PrintableText(Raw.FSaveBaseline) + "': " + Problem);
    Settings.FSaveBaseline = Raw.FSaveBaseline;
  }
  if (App.count("--compare") > 0) {
    if (Raw.FCompare.empty()) return Refused("--compare needs a result file or a baseline name");
    if (!NamesSavedBaseline(Raw.FCompare)) Settings.FCompareFile = Raw.FCompare;
    else if (const std::string Problem = BaselineNameProblem(Raw.FCompare); !Problem.empty())
      return RefusedValue("--compare '" + PrintableText(Raw.FCompare) + "': " + Problem);
    else Settings.FCompareBaseline = Raw.FCompare;
  }
  Settings.FAgainstGiven = App.count("--against") > 0;
  Settings.FAgainst = Raw.FAgainst;
  if (!Raw.FFrom.empty()) {
    if (Settings.FAgainstGiven) return Refused("--against needs a run; --from starts none");
    if (Saving) return Refused("--save-baseline needs a run; --from starts none");
    if (!Settings.FCompareBaseline.empty())
      return Refused("--compare NAME runs the baseline's programs; --from starts none");
    if (const std::string Option = RunOnlyOptionGiven(App); !Option.empty())
      return Refused(Option + " needs a run; --from starts none");
    Settings.FTask = TCliTask::From;
    Settings.FFrom = Raw.FFrom;
    return Settings;
  }
  TRunOptions& Run = Settings.FRun;
  Run.FRepeat = ParseRepeat(Raw.FRepeat);
  if (Run.FRepeat < 0)
    return Refused("--repeat needs a whole number from 1 to 1000 in decimal digits, not '" +
                   PrintableText(Raw.FRepeat) + "'");
  Settings.FRepeatGiven = App.count("--repeat") > 0;
  Run.FFullPlan = Raw.FPlan == "full";
  if (!Raw.FChildTimeout.empty() || App.count("--child-timeout") > 0) {
    Run.FLimits.FTimeoutSeconds = ParseSeconds(Raw.FChildTimeout);
    if (Run.FLimits.FTimeoutSeconds < 0)
      return Refused("--child-timeout needs a positive number of seconds, not '" + PrintableText(Raw.FChildTimeout) +
                     "'");
  }
  if (Settings.FAgainstGiven && !Settings.FCompareBaseline.empty())
    return Refused("--against and --compare NAME each run another build's programs; give one of them");
  if (App.count("--max-time") > 0) {
    Run.FMaxSeconds = ParseSeconds(Raw.FMaxTime);
    if (Run.FMaxSeconds == TooSmall)
      return RefusedValue("--max-time needs a number of seconds above 0 and at most " +
                          FormatFixed(MostMaxSeconds, 0) + " (a day); '" + PrintableText(Raw.FMaxTime) +
                          "' is too small");
    if (Run.FMaxSeconds < 0 || Run.FMaxSeconds > MostMaxSeconds)
      return RefusedValue("--max-time needs a number of seconds above 0 and at most " +
                          FormatFixed(MostMaxSeconds, 0) + " (a day), not '" + PrintableText(Raw.FMaxTime) + "'");
    Settings.FAdaptive = true;
    if (!Settings.FRepeatGiven) Run.FRepeat = DefaultFirstRound;
    else if (Run.FRepeat < 2)
      return Refused("--repeat with --max-time is the first round's size, 2 or more, not '" +
                     PrintableText(Raw.FRepeat) + "'");
  } else if ((Settings.FAgainstGiven || !Settings.FCompareBaseline.empty()) && !Settings.FRepeatGiven) {
    // Another build's comparison decides by itself when it has seen enough.
    Settings.FAdaptive = true;
    Run.FMaxSeconds = DefaultMaxSeconds;
    Run.FRepeat = DefaultFirstRound;
  }
  if (App.count("--filter") > 0) {
    if (const std::string Problem = CellFilterError(Raw.FFilter, Run.FFullPlan); !Problem.empty())
      return RefusedValue("--filter '" + PrintableText(Raw.FFilter) + "': " + Problem);
    Run.FFilter = Raw.FFilter;
    // Rounds of one allocator's tests have no pair to judge: every cell would look settled.
    if (Settings.FAdaptive && !Settings.FAgainstGiven && Settings.FCompareBaseline.empty() &&
        !KeepsBothAllocators(Raw.FFilter, Run.FFullPlan))
      return RefusedValue("--filter '" + PrintableText(Raw.FFilter) +
                          "' keeps one allocator's tests; --max-time compares Default with FastMM and needs both");
  }
  std::string Error;
  if (!ApplyPin(Raw.FCpuPin, Run, Error)) return Refused(Error);
  return Settings;
}

}  // namespace

std::string PrintableText(const std::string& Text) {
  std::string Shown;
  for (const char Byte : Text) {
    if (Shown.size() >= 60) return Shown + "...";
    Shown += static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7f ? '?' : Byte;
  }
  return Shown;
}

std::variant<TCliSettings, TCliExit> ParseSettings(int argc, const char* const* argv, const std::string& Footer) {
  CLI::App App("", "test_qvx_cli");
  App.footer(Footer);
  App.set_version_flag("-V,--version", std::string("test_qvx_cli ") + QVX_VERSION);
  App.get_formatter()->column_width(28);
  TRawOptions Raw;
  App.add_flag("--cpu", Raw.FCpu, "Print what the bitmap library detected about the processor");
  App.add_option("-r,--repeat", Raw.FRepeat, "Run every cell K times (1 to 1000; default 1)")->option_text("K");
  App.add_option("--cpu-pin", Raw.FCpuPin,
                 "Run every child on processor N, on the fastest (auto) or unpinned (none); default auto")
      ->option_text("N|auto|none");
  App.add_option("--plan", Raw.FPlan, "fixed: the window's plan; full: every mode at both sizes (default fixed)")
      ->check(CLI::IsMember({"fixed", "full"}))
      ->option_text("fixed|full");
  std::vector<std::string> Formats;
  for (const TReporter& Reporter : Reporters()) Formats.push_back(Reporter.FName);
  App.add_option("--format", Raw.FFormat,
                 "Output: " + ReporterNames() + " (default " + Formats.front() + "); with --cpu: table or json")
      ->check(CLI::IsMember(Formats))
      ->option_text("FORMAT");
  App.add_option("-o,--output", Raw.FOutput,
                 "Write the results to FILE (a regular file whole or not at all; default standard output)")
      ->option_text("FILE");
  // One export option per format but the first, the plain table meant for the terminal.
  for (std::size_t I = 1; I < Reporters().size(); ++I) {
    const std::string Name = Reporters()[I].FName;
    App.add_option("--export-" + Name, Raw.FExports[I],
                   "Also write the results as " + Name + " to FILE (repeatable; default none)")
        ->option_text("FILE")
        ->allow_extra_args(false);
  }
  App.add_option("--compare", Raw.FCompare,
                 "Compare every cell with a result saved by --format json (a FILE holds a / or ends in "
                 ".json), or run baseline NAME's saved programs beside this build's and show its figures "
                 "(default none)")
      ->option_text("FILE|NAME");
  App.add_option("--save-baseline", Raw.FSaveBaseline,
                 "Save a run that succeeds, with copies of both children, as baseline NAME (letters, digits, "
                 "- _ .; not ending in .json; never over a saved one; default none)")
      ->option_text("NAME");
  CLI::Option* ListOption =
      App.add_flag("--list-baselines", Raw.FListBaselines,
                   "List the saved baselines: name, date, processor, plan, and why --compare would refuse one "
                   "whose files are missing or changed");
  App.add_option("--from", Raw.FFrom,
                 "Draw the results of a run saved by --format json instead of running (default none)")
      ->option_text("RUN.json");
  App.add_option("--child-timeout", Raw.FChildTimeout, "End a child that runs longer (default 600)")
      ->option_text("SECONDS");
  App.add_option("--against", Raw.FAgainst,
                 "Run another build's children from DIR interleaved with this build's and compare "
                 "(default none; without --repeat it runs in rounds, --max-time " +
                     FormatFixed(DefaultMaxSeconds, 0) + " by default)")
      ->option_text("DIR");
  App.add_option("--max-time", Raw.FMaxTime,
                 "Compare in rounds, each cell until it is settled, within SECONDS (above 0, at most " +
                     FormatFixed(MostMaxSeconds, 0) +
                     "); --repeat K sets the first round (default " + std::to_string(DefaultFirstRound) + ")")
      ->option_text("SECONDS");
  App.add_option("--filter", Raw.FFilter,
                 "Run only the cells PATTERN selects: comma-separated globs of modes (alpha, \"Draw alpha\"), "
                 "sizes (256x256) or allocators (Default, FastMM); default every cell")
      ->option_text("PATTERN");
  App.add_option("--min-effect", Raw.FMinEffect,
                 "The smallest difference that matters, in percent (default " +
                     FormatFixed(DefaultMinEffect * 100.0, 1) + ")")
      ->option_text("P");
  App.add_option("--clock", Raw.FClock,
                 "The clock every comparison reads: cpu, the processor time each child's thread spent (time "
                 "other programs held the processor left out), or wall, the wall clock (default " +
                     std::string(ClockName(DefaultClock)) + "); children that print no processor time are "
                     "compared on the wall clock, and the output says so")
      ->check(CLI::IsMember({ClockName(TClock::Processor), ClockName(TClock::Wall)}))
      ->option_text("cpu|wall");
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return TCliExit{0, App.help(), {}};
  } catch (const CLI::CallForVersion& Version) {
    return TCliExit{0, std::string(Version.what()) + "\n", {}};
  } catch (const CLI::ParseError& Error) {
    return Refused(Error.what());
  }
  return Check(App, ListOption, Raw);
}
