// The console runner's options: declared for the parser with their types, bounds and the
// options they rule out, so that CLI11 reads and checks each one; what is left here are
// the rules that join the values of several options. Each refusal is one line with
// status 2.
#include "cli_settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>

#include <CLI/CLI.hpp>

#include "cell_filter.h"
#include "fixed_text.h"
#include "processor_pinning.h"
#include "record_limits.h"
#include "run_stats.h"
#include "saved_baselines.h"

namespace {

TCliExit Refused(const std::string& Message) {
  return {ExitUsage, "", {"test_qvx_cli: " + Message, "Try test_qvx_cli --help."}};
}

// A refusal that names the option and its value and needs no pointer to --help.
TCliExit RefusedValue(const std::string& Message) { return {ExitUsage, "", {"test_qvx_cli: " + Message}}; }

// What is wrong with an option's value, as the refusal tells it after the option's name.
std::string ValueProblem(const std::string& Value, const std::string& Problem) {
  return "'" + PrintableText(Value) + "': " + Problem;
}

// Whether Text is a number written as people write one: decimal digits with at most one
// point, nothing before or after, no exponent. The system's reader, and so CLI11's,
// would also take "1e2", "0x10", " 5", "inf" and "nan".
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
  return Mantissa > 0 && I == Text.size();
}

// A number option's value read: its value, or the problem that every number option
// words alike.
struct TDecimal {
  double FValue = std::numeric_limits<double>::quiet_NaN();
  std::string FProblem;
};
TDecimal ReadDecimal(const std::string& Text) {
  TDecimal Read;
  if (!PlainDecimal(Text)) {
    // A number in another form (1e2, 0x10, inf) is told so; anything else is no number.
    char* End = nullptr;
    std::strtod(Text.c_str(), &End);
    if (!Text.empty() && End == Text.c_str() + Text.size()) Read.FProblem = "not a plain decimal number";
    return Read;
  }
  errno = 0;
  const double Value = std::strtod(Text.c_str(), nullptr);
  // Hundreds of digits lie beyond what a double holds: no value, as no time or share.
  if (errno == 0 && std::isfinite(Value)) Read.FValue = Value;
  return Read;
}

// Seconds: a plain decimal number above 0 and at most Most; What names them so.
CLI::Validator Seconds(const std::string& What, double Most) {
  return CLI::Validator(
      [What, Most](std::string& Text) -> std::string {
        const TDecimal Read = ReadDecimal(Text);
        if (!Read.FProblem.empty()) return ValueProblem(Text, Read.FProblem + "; " + What);
        if (!(Read.FValue > 0.0 && Read.FValue <= Most)) return ValueProblem(Text, "not " + What);
        return {};
      },
      "");
}

// --min-effect's percentage, within the bounds a result file keeps.
CLI::Validator Percentage() {
  return CLI::Validator(
      [](std::string& Text) -> std::string {
        const TDecimal Read = ReadDecimal(Text);
        const double Fraction = Read.FValue / 100.0;
        if (Read.FProblem.empty() && Fraction >= LeastMinEffect && Fraction <= MostMinEffect) return {};
        const std::string What = "a percentage from " + FormatFixed(LeastMinEffect * 100.0, 1) + " to " +
                                 FormatFixed(MostMinEffect * 100.0, 0);
        return ValueProblem(Text, Read.FProblem.empty() ? "not " + What : Read.FProblem + "; " + What);
      },
      "");
}

// A whole number in decimal digits from Least to Most, passed on without leading zeros:
// CLI11 would read "0x10" as 16 and "010" as 8.
CLI::Validator WholeNumber(int Least, int Most) {
  return CLI::Validator(
      [Least, Most](std::string& Text) -> std::string {
        int Value = 0;
        const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
        if (Text.empty() || Text[0] == '-' || Error != std::errc() || End != Text.data() + Text.size() ||
            Value < Least || Value > Most)
          return ValueProblem(Text, "not a whole number from " + std::to_string(Least) + " to " +
                                        std::to_string(Most) + " in decimal digits");
        Text = std::to_string(Value);
        return {};
      },
      "");
}

// A file that may not be empty: an empty name would silently mean something else.
CLI::Validator Given(const std::string& What) {
  return CLI::Validator([What](std::string& Text) { return Text.empty() ? "no " + What + " given" : std::string(); },
                        "");
}

// A name a saved baseline may have.
CLI::Validator BaselineName() {
  return CLI::Validator(
      [](std::string& Text) -> std::string {
        const std::string Problem = BaselineNameProblem(Text);
        return Problem.empty() ? Problem : ValueProblem(Text, Problem);
      },
      "");
}

// --compare's result file, or a saved baseline's name when it reads as one.
CLI::Validator FileOrBaselineName() {
  return CLI::Validator(
      [](std::string& Text) -> std::string {
        if (Text.empty()) return "no result file or baseline name given";
        const std::string Problem = NamesSavedBaseline(Text) ? BaselineNameProblem(Text) : std::string();
        return Problem.empty() ? Problem : ValueProblem(Text, Problem);
      },
      "");
}

// "auto", "none" or a processor the program may use.
CLI::Validator PinTarget() {
  return CLI::Validator(
      [](std::string& Text) -> std::string {
        if (Text == "auto" || Text == "none") return {};
        std::string List;
        for (const int Cpu : MakeSystemProcessorControl()->AllowedProcessors()) {
          if (std::to_string(Cpu) == Text) return {};
          List += (List.empty() ? "" : ", ") + std::to_string(Cpu);
        }
        return ValueProblem(Text, "not auto, none or a processor this program may use (" + List + ")");
      },
      "");
}

// A word of Names read into its value; any other word is refused with the list of
// Names. CLI11's transformers run before its checks, so the check goes in as one too,
// in front.
template <typename T>
void ReadNamed(CLI::Option* Option, const std::vector<std::pair<std::string, T>>& Names) {
  std::vector<std::string> Words;
  for (const auto& Name : Names) Words.push_back(Name.first);
  Option->transform(CLI::Transformer(Names).description(""))->transform(CLI::IsMember(Words).description(""));
}

// The help leaves out which options rule out which: the flags would list every option.
class THelpFormatter : public CLI::Formatter {
public:
  std::string make_option_opts(const CLI::Option* Option) const override {
    return Option->get_option_text().empty() ? std::string() : " " + Option->get_option_text();
  }
};

// The options that rule out others: what the runner is asked to do instead of a run.
struct TTaskOptions {
  CLI::Option* FList = nullptr;
  CLI::Option* FCpu = nullptr;
  CLI::Option* FFrom = nullptr;
  // What only a run of the children uses.
  std::vector<CLI::Option*> FRunOnly;
};

// The refusal of two options given together that cannot go together, in the words of
// the one that rules the other out.
std::string ExclusionText(CLI::App& App, const TTaskOptions& Tasks) {
  for (CLI::Option* Task : {Tasks.FList, Tasks.FCpu, Tasks.FFrom}) {
    if (Task->count() == 0) continue;
    const std::set<CLI::Option*> Excluded = Task->get_excludes();
    for (CLI::Option* Other : App.get_options()) {
      if (Other->count() == 0 || Excluded.count(Other) == 0) continue;
      if (Task == Tasks.FList) return Task->get_name() + " takes no other option";
      if (std::find(Tasks.FRunOnly.begin(), Tasks.FRunOnly.end(), Other) != Tasks.FRunOnly.end())
        return Other->get_name() + " needs a run; " + Task->get_name() + " starts none";
      return Other->get_name() + " does not apply to " + Task->get_name();
    }
  }
  return {};
}

// CLI11 puts an option's name and ": " before its validator's message; a problem with a
// value that our own validators found reads "--repeat '0x10': ..." instead, as every
// other message about an option's value does.
std::string ValueRefusal(std::string Text, const std::vector<CLI::Option*>& OwnChecks) {
  for (const CLI::Option* Option : OwnChecks)
    if (Text.rfind(Option->get_name() + ": '", 0) == 0) return Text.erase(Option->get_name().size(), 1);
  return Text;
}

// CLI11's message with the command line's words in it made printable: each argument
// (or the value after its "=") shown as PrintableText shows it, control bytes left
// anywhere else replaced.
std::string PrintableParseError(std::string Message, int argc, const char* const* argv) {
  const auto Replace = [&](const std::string& Raw) {
    const std::string Shown = PrintableText(Raw);
    if (Shown == Raw) return;
    for (std::size_t At = Message.find(Raw); At != std::string::npos; At = Message.find(Raw, At + Shown.size()))
      Message.replace(At, Raw.size(), Shown);
  };
  for (int I = 1; I < argc; ++I) {
    const std::string Argument = argv[I];
    Replace(Argument);
    if (const std::size_t Equals = Argument.find('='); Equals != std::string::npos)
      Replace(Argument.substr(Equals + 1));
  }
  for (char& Byte : Message)
    if (static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7f) Byte = '?';
  return Message;
}

// What the parser read that is not yet in the settings' own terms.
struct TParsed {
  std::string FCompare;
  std::string FCpuPin = "auto";
  double FMinEffectPercent = 0.0;
  // Files per format (index into Reporters()).
  std::vector<std::vector<std::string>> FExports = std::vector<std::vector<std::string>>(Reporters().size());
};

// The rules that join several options, for a command line every option of which passed.
std::variant<TCliSettings, TCliExit> Check(const CLI::App& App, TCliSettings Settings, const TParsed& Parsed) {
  for (std::size_t I = 0; I < Reporters().size(); ++I)
    for (const std::string& Path : Parsed.FExports[I]) Settings.FExports.push_back({&Reporters()[I], Path});
  if (Settings.FTask == TCliTask::ListBaselines) return Settings;
  if (Settings.FTask == TCliTask::Cpu) {
    if (Settings.FFormat != "table" && Settings.FFormat != "json")
      return Refused("--cpu prints a table or json, not " + Settings.FFormat);
    return Settings;
  }
  Settings.FClockGiven = App.count("--clock") > 0;
  Settings.FMinEffectGiven = App.count("--min-effect") > 0;
  Settings.FMinEffect = Settings.FMinEffectGiven ? Parsed.FMinEffectPercent / 100.0 : DefaultMinEffect;
  if (App.count("--compare") > 0) {
    if (NamesSavedBaseline(Parsed.FCompare)) Settings.FCompareBaseline = Parsed.FCompare;
    else Settings.FCompareFile = Parsed.FCompare;
  }
  Settings.FAgainstGiven = App.count("--against") > 0;
  if (Settings.FTask == TCliTask::From) {
    if (!Settings.FCompareBaseline.empty())
      return Refused("--compare NAME runs the baseline's programs; --from starts none");
    return Settings;
  }
  TRunOptions& Run = Settings.FRun;
  Settings.FRepeatGiven = App.count("--repeat") > 0;
  if (Settings.FAgainstGiven && !Settings.FCompareBaseline.empty())
    return Refused("--against and --compare NAME each run another build's programs; give one of them");
  if (App.count("--max-time") > 0) {
    Settings.FAdaptive = true;
    if (!Settings.FRepeatGiven) Run.FRepeat = DefaultFirstRound;
    else if (Run.FRepeat < 2)
      return Refused("--repeat with --max-time is the first round's size, 2 or more, not '" +
                     std::to_string(Run.FRepeat) + "'");
  } else if ((Settings.FAgainstGiven || !Settings.FCompareBaseline.empty()) && !Settings.FRepeatGiven) {
    // Another build's comparison decides by itself when it has seen enough.
    Settings.FAdaptive = true;
    Run.FMaxSeconds = DefaultMaxSeconds;
    Run.FRepeat = DefaultFirstRound;
  }
  if (App.count("--filter") > 0) {
    if (const std::string Problem = CellFilterError(Run.FFilter, Run.FFullPlan); !Problem.empty())
      return RefusedValue("--filter " + ValueProblem(Run.FFilter, Problem));
    // Rounds of one allocator's tests have no pair to judge: every cell would look settled.
    if (Settings.FAdaptive && !Settings.FAgainstGiven && Settings.FCompareBaseline.empty() &&
        !KeepsBothAllocators(Run.FFilter, Run.FFullPlan))
      return RefusedValue("--filter '" + PrintableText(Run.FFilter) +
                          "' keeps one allocator's tests; --max-time compares Default with FastMM and needs both");
  }
  if (Parsed.FCpuPin == "auto") Run.FPinMode = TPinMode::Auto;
  else if (Parsed.FCpuPin == "none") Run.FPinMode = TPinMode::None;
  else {
    Run.FPinMode = TPinMode::Fixed;
    Run.FPinCpu = std::stoi(Parsed.FCpuPin);
  }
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
  auto Formatter = std::make_shared<THelpFormatter>();
  Formatter->column_width(28);
  App.formatter(Formatter);
  TCliSettings Settings;
  Settings.FFormat = Reporters().front().FName;
  TRunOptions& Run = Settings.FRun;
  TParsed Parsed;
  TTaskOptions Tasks;
  bool Cpu = false;
  bool List = false;
  Tasks.FCpu = App.add_flag("--cpu", Cpu, "Print what the bitmap library detected about the processor");
  constexpr int LeastRepeat = 1;
  CLI::Option* Repeat =
      App.add_option("-r,--repeat", Run.FRepeat,
                     "Run every cell K times (" + std::to_string(LeastRepeat) + " to " + std::to_string(MostRepeat) +
                         "; default " + std::to_string(Run.FRepeat) + ")")
          ->transform(WholeNumber(LeastRepeat, MostRepeat))
          ->option_text("K");
  CLI::Option* Pin = App.add_option("--cpu-pin", Parsed.FCpuPin,
                                    "Run every child on processor N, on the fastest (auto) or unpinned (none); "
                                    "default auto")
                         ->check(PinTarget())
                         ->option_text("N|auto|none");
  CLI::Option* Plan =
      App.add_option("--plan", Run.FFullPlan,
                     "fixed: the window's plan; full: every mode at both sizes (default fixed)")
          ->option_text("fixed|full");
  ReadNamed<bool>(Plan, {{"fixed", false}, {"full", true}});
  std::vector<std::string> Formats;
  for (const TReporter& Reporter : Reporters()) Formats.push_back(Reporter.FName);
  CLI::Option* Format = App.add_option("--format", Settings.FFormat,
                 "Output: " + ReporterNames() + " (default " + Formats.front() + "); with --cpu: table or json")
      ->check(CLI::IsMember(Formats).description(""))
      ->option_text("FORMAT");
  CLI::Option* Output = App.add_option("-o,--output", Settings.FOutput,
                 "Write the results to FILE (a regular file whole or not at all; default standard output)")
      ->check(Given("file name"))
      ->option_text("FILE");
  // One export option per format but the first, the plain table meant for the terminal.
  std::vector<CLI::Option*> Exports;
  for (std::size_t I = 1; I < Reporters().size(); ++I) {
    const std::string Name = Reporters()[I].FName;
    Exports.push_back(App.add_option("--export-" + Name, Parsed.FExports[I],
                                     "Also write the results as " + Name + " to FILE (repeatable; default none)")
                          ->check(Given("file name"))
                          ->option_text("FILE")
                          ->allow_extra_args(false));
  }
  CLI::Option* Compare =
      App.add_option("--compare", Parsed.FCompare,
                     "Run the cells a result saved by --format json holds and compare each (a FILE holds a / or ends in "
                     ".json), or run baseline NAME's saved programs beside this build's and show its figures "
                     "(default none)")
          ->check(FileOrBaselineName())
          ->option_text("FILE|NAME");
  CLI::Option* Save =
      App.add_option("--save-baseline", Settings.FSaveBaseline,
                     "Save a run that succeeds, with copies of both children, as baseline NAME (letters, digits, "
                     "- _ .; not ending in .json; never over a saved one; default none)")
          ->check(BaselineName())
          ->option_text("NAME");
  Tasks.FList = App.add_flag("--list-baselines", List,
                             "List the saved baselines: name, date, processor, plan, and why --compare would refuse "
                             "one whose files are missing or changed");
  Tasks.FFrom = App.add_option("--from", Settings.FFrom,
                               "Draw the results of a run saved by --format json instead of running (default none)")
                    ->check(Given("run file"))
                    ->option_text("RUN.json");
  CLI::Option* ChildTimeout =
      App.add_option("--child-timeout", Run.FLimits.FTimeoutSeconds,
                     "End a child that runs longer (default " + FormatFixed(Run.FLimits.FTimeoutSeconds, 0) + ")")
          ->check(Seconds("a number of seconds above 0 and at most " + FormatFixed(MostChildSeconds, 0) + " (a day)",
                          MostChildSeconds))
          ->option_text("SECONDS");
  CLI::Option* Against = App.add_option("--against", Settings.FAgainst,
                                        "Run another build's children from DIR interleaved with this build's and "
                                        "compare (default none; without --repeat it runs in rounds, --max-time " +
                                            FormatFixed(DefaultMaxSeconds, 0) + " by default)")
                             ->option_text("DIR");
  CLI::Option* MaxTime =
      App.add_option("--max-time", Run.FMaxSeconds,
                     "Compare in rounds, each cell until it is settled, within SECONDS (above 0, at most " +
                         FormatFixed(MostMaxSeconds, 0) + "); --repeat K sets the first round (default " +
                         std::to_string(DefaultFirstRound) + ")")
          ->check(Seconds("a number of seconds above 0 and at most " + FormatFixed(MostMaxSeconds, 0) + " (a day)",
                          MostMaxSeconds))
          ->option_text("SECONDS");
  CLI::Option* Filter =
      App.add_option("--filter", Run.FFilter,
                     "Run only the cells PATTERN selects: comma-separated globs of modes (alpha, \"Draw alpha\"), "
                     "sizes (256x256) or allocators (Default, FastMM); default every cell")
          ->option_text("PATTERN");
  CLI::Option* MinEffect = App.add_option("--min-effect", Parsed.FMinEffectPercent,
                                          "The smallest difference that matters, in percent (default " +
                                              FormatFixed(DefaultMinEffect * 100.0, 1) + ")")
                               ->check(Percentage())
                               ->option_text("P");
  CLI::Option* Clock =
      App.add_option("--clock", Settings.FClock,
                     "The clock every comparison reads: cpu, the processor time each child's thread spent (time "
                     "other programs held the processor left out), or wall, the wall clock (default " +
                         std::string(ClockName(DefaultClock)) + "); children that print no processor time are "
                         "compared on the wall clock, and the output says so")
          ->option_text("cpu|wall");
  ReadNamed<TClock>(Clock,
                    {{ClockName(TClock::Processor), TClock::Processor}, {ClockName(TClock::Wall), TClock::Wall}});
  // A missing value is named as the help names it (no validator describes itself).
  for (CLI::Option* Option : App.get_options())
    if (!Option->get_option_text().empty()) Option->type_name(Option->get_option_text());

  // What cannot go together: --list-baselines with anything, --from with what only a
  // run uses, --cpu with everything but where and how it prints.
  Tasks.FRunOnly = {Repeat, Plan, Pin, ChildTimeout, MaxTime, Filter, Against, Save};
  const std::vector<const CLI::Option*> CpuTakes = {Tasks.FCpu, Tasks.FList, Format, Output, App.get_help_ptr(),
                                                    App.get_version_ptr()};
  for (CLI::Option* Option : App.get_options()) {
    if (Option != Tasks.FList && Option != App.get_help_ptr() && Option != App.get_version_ptr())
      Tasks.FList->excludes(Option);
    if (std::find(CpuTakes.begin(), CpuTakes.end(), Option) == CpuTakes.end()) Tasks.FCpu->excludes(Option);
  }
  for (CLI::Option* Option : Tasks.FRunOnly) Tasks.FFrom->excludes(Option);
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return TCliExit{0, App.help(), {}};
  } catch (const CLI::CallForVersion& Version) {
    return TCliExit{0, std::string(Version.what()) + "\n", {}};
  } catch (const CLI::ExcludesError& Error) {
    const std::string Text = ExclusionText(App, Tasks);
    return Refused(Text.empty() ? PrintableParseError(Error.what(), argc, argv) : Text);
  } catch (const CLI::ValidationError& Error) {
    return RefusedValue(ValueRefusal(PrintableParseError(Error.what(), argc, argv),
                                     {Repeat, Pin, Compare, Save, ChildTimeout, MaxTime, MinEffect}));
  } catch (const CLI::ParseError& Error) {
    return Refused(PrintableParseError(Error.what(), argc, argv));
  }
  Settings.FTask = List ? TCliTask::ListBaselines
                 : Cpu  ? TCliTask::Cpu
                 : App.count("--from") > 0 ? TCliTask::From
                        : TCliTask::Run;
  return Check(App, std::move(Settings), Parsed);
}
