// Markdown, CSV and JSON from a run's record, and the all-or-nothing file write.
#include "run_export.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu_report.h"
#include "run_summary.h"

namespace {

using nlohmann::json;

// Index must be a valid position in BenchModes: the cast only silences the sign change and the
// lookup has no range check. The mode indices kept in plans, starts and cells all pass through
// here.
const TModeSpec& Mode(int Index) { return BenchModes[static_cast<std::size_t>(Index)]; }

// Cuts at each ", " and steps two characters past it. "a, b" gives "a" from 0 to 1, then "b" from
// 3 to 4; Start becomes 6, beyond the size, and the loop ends. An empty list gives no items, and a
// trailing separator adds no empty one.
std::vector<std::string> SplitList(const std::string& List) {
  std::vector<std::string> Items;
  std::size_t Start = 0;
  while (Start < List.size()) {
    std::size_t End = List.find(", ", Start);
    if (End == std::string::npos) End = List.size();
    Items.push_back(List.substr(Start, End - Start));
    Start = End + 2;
  }
  return Items;
}

// The bare checksum: the full checksum line with the length of ChecksumLinePrefix cut from its
// front, so FormatChecksumLine has to begin with that prefix. A start without a checksum gives an
// empty text.
std::string ChecksumText(const TStartRecord& Start) {
  return Start.FChecksum ? FormatChecksumLine(*Start.FChecksum).substr(ChecksumLinePrefix.size()) : "";
}

// How a start ended, in a word or two.
std::string EndText(const TChildOutcome& O) {
  // A child that did not start has neither a status nor a signal, so this test comes first. The
  // results look like "not started: not found", "0" or "signal 9".
  if (!O.FStarted) return "not started: " + O.FStartError;
  if (O.FExited) return std::to_string(O.FExitStatus);
  if (O.FSignal != 0) return "signal " + std::to_string(O.FSignal);
  return "unknown";
}

// Null means there is nothing to compare, either because no baseline was given or because it lacks
// this cell. Otherwise the pointer leads into Baseline->FCells and is good only while that list
// stays unchanged.
const TBaselineCell* FindBaselineCell(const TBaselineComparison* Baseline, int Test, int ModeIndex) {
  if (Baseline == nullptr) return nullptr;
  for (const TBaselineCell& Cell : Baseline->FCells)
    if (Cell.FTest == Test && Cell.FMode == ModeIndex) return &Cell;
  return nullptr;
}

// JSON has no notation for NaN or infinity, so a figure that could not be computed becomes null.
json NumberOrNull(double Value) { return std::isfinite(Value) ? json(Value) : json(nullptr); }

// The part shared by the allocator comparison and the baseline; RunJson adds the keys that
// identify the cell to the returned object.
json EstimateJson(const TRatioEstimate& E) {
  return {{"ratio", NumberOrNull(E.FRatio)}, {"low", NumberOrNull(E.FLow)}, {"high", NumberOrNull(E.FHigh)}};
}

// Puts a backslash before characters Markdown would act on: "a|b" becomes "a\|b", where a bare bar
// would start a new table column. Text that already carries deliberate markup must not pass
// through here, or its backslashes are doubled.
std::string MarkdownCell(const std::string& Text) {
  std::string Result;
  for (const char C : Text) {
    if (C == '|' || C == '\\' || C == '`' || C == '*' || C == '_' || C == '<') Result += '\\';
    Result += C;
  }
  return Result;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside it: a"b becomes "a""b". Other text is returned unchanged.
std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (const char C : Text) {
    if (C == '"') Quoted += '"';
    Quoted += C;
  }
  return Quoted + "\"";
}


}  // namespace

nlohmann::json ProcessorJson(const TQVXCPUInfo& Info, const std::string& ProcessorName) {
  // "0x", eight hex digits and the closing null take 11 of the 16 bytes. The padding keeps the
  // width fixed: 255 is written as 0x000000FF.
  char Signature[16];
  std::snprintf(Signature, sizeof Signature, "0x%08X", static_cast<unsigned int>(Info.FSignature));
  // The JSON library reads a braced list as an object when every element is a pair starting with a
  // string; an entry that breaks this pattern would turn the whole list into an array.
  return {
      {"name", ProcessorName},
      {"vendor", {{"text", CPUVendorText(Info.FVendor)}, {"id", Info.FVendor}}},
      {"family", Info.FFamily},
      {"model", Info.FModel},
      {"signature", Signature},
      {"caches_kb",
       {{"l1_code", Info.FL1CodeKB}, {"l1_data", Info.FL1DataKB}, {"l2", Info.FL2KB}, {"l3", Info.FL3KB}}},
      {"extensions", SplitList(Info.FInfo.ExtensionList)},
      {"features", SplitList(Info.FInfo.FeatureList)},
      {"lines", CPUReportLines(Info, ProcessorName)},
  };
}

// Builds the cells from the plan, not from the starts: every test and mode planned gets an entry,
// with an empty "runs" list if nothing was started for it. A null Baseline leaves the "baseline"
// key out.
nlohmann::json RunJson(const TRunRecord& Record, const TQVXCPUInfo& Info,
                       const TBaselineComparison* Baseline) {
  // Made an array explicitly, like the other lists below: a default json value is null, and a run
  // without probes should give [] instead.
  json Probes = json::array();
  for (const TProbeFigure& Probe : Record.FProbes) Probes.push_back({{"cpu", Probe.FCpu}, {"seconds", Probe.FSeconds}});
  json Allocators = json::array();
  for (const auto& [Program, Version] : Record.FMachine.FAllocators)
    Allocators.push_back({{"program", Program}, {"version", Version}});

  json Cells = json::array();
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    for (const int ModeIndex : Plan.FModes) {
      json Runs = json::array();
      // Scans all starts for those of this cell, so the runs keep the order they have in FStarts.
      for (const TStartRecord& Start : Record.FStarts) {
        if (Start.FTest != static_cast<int>(Test) || Start.FMode != ModeIndex) continue;
        const TChildOutcome& O = Start.FOutcome;
        // Null stands for "does not apply": no exit status unless the child exited by itself, no
        // signal when the number is 0. The repetition is written as stored, whereas RunCsv writes
        // it plus one.
        json Run = {
            {"repetition", Start.FRepetition},
            {"command", Start.FCommand.CommandLine()},
            {"output", Start.FOutput},
            {"error_output", Start.FErrorOutput},
            {"result", Start.FHaveResult},
            {"seconds_text", Start.FSecondsText},
            {"bps_text", Start.FBpsText},
            {"fillrate_text", Start.FFillrateText},
            {"seconds", Start.FSeconds ? json(*Start.FSeconds) : json(nullptr)},
            {"samples", Start.FSamples},
            {"checksum", Start.FChecksum ? json(ChecksumText(Start)) : json(nullptr)},
            {"started", O.FStarted},
            {"start_error", O.FStartError},
            {"exit_status", O.FExited ? json(O.FExitStatus) : json(nullptr)},
            {"signal", O.FSignal != 0 ? json(O.FSignal) : json(nullptr)},
            {"timed_out", O.FTimedOut},
            {"output_cut", O.FOutputCut},
            {"cpu_user_seconds", O.FUserSeconds},
            {"cpu_system_seconds", O.FSystemSeconds},
            {"involuntary_switches", O.FInvoluntarySwitches},
            {"wall_seconds", O.FWallSeconds},
            {"probe_seconds", Start.FProbeSeconds},
            {"error_lines", Start.FErrorLines},
        };
        // Computed from the seconds, not taken from the recorded texts; the test for a positive
        // time prevents a division by zero. 1000 frames of 800 x 600 in 2 seconds give 500 bps and
        // a fillrate of 800 * 600 * 1000 / 2 / 1e6 = 240. Multiplying as doubles keeps large
        // pictures from overflowing an integer.
        if (Start.FSeconds && *Start.FSeconds > 0) {
          const double Frames = static_cast<double>(Plan.FCount);
          Run["bps"] = Frames / *Start.FSeconds;
          Run["fillrate"] = static_cast<double>(Plan.FWidth) * static_cast<double>(Plan.FHeight) * Frames /
                            *Start.FSeconds / 1e6;
        } else {
          // Both keys are set to null rather than left out, so each run has the same set of keys.
          Run["bps"] = nullptr;
          Run["fillrate"] = nullptr;
        }
        Runs.push_back(std::move(Run));
      }
      // Stays empty unless the record lists this cell as unsupported; the empty text then becomes
      // null in "not_run_needs".
      std::string Needs;
      for (const TUnsupportedCell& Cell : Record.FUnsupported)
        if (Cell.FTest == static_cast<int>(Test) && Cell.FMode == ModeIndex) Needs = Cell.FNeeds;
      Cells.push_back({{"test", Test + 1},
                       {"not_run_needs", Needs.empty() ? json(nullptr) : json(Needs)},
                       {"caption", Plan.FCaption},
                       {"allocator", Plan.FAllocator},
                       {"program", Plan.FProgram},
                       {"mode", Mode(ModeIndex).FSwitch},
                       {"label", Mode(ModeIndex).FLabel},
                       {"width", Plan.FWidth},
                       {"height", Plan.FHeight},
                       {"count", Plan.FCount},
                       {"runs", std::move(Runs)}});
    }
  }

  json Result = {
      {"schema_version", ResultSchemaVersion},
      {"tool", {{"name", "test_qvx"}, {"version", Record.FMachine.FToolVersion}}},
      {"time", Record.FStartTime},
      {"processor", ProcessorJson(Info, Record.FCpuName)},
      {"allocators", std::move(Allocators)},
      {"machine",
       {{"kernel_release", Record.FMachine.FKernelRelease},
        {"core_count", Record.FMachine.FCoreCount},
        {"load_average_start", Record.FLoadAtStart},
        {"load_average_end", Record.FLoadAtEnd},
        {"pinned_cpu", Record.FPinnedCpu >= 0 ? json(Record.FPinnedCpu) : json(nullptr)},
        {"probes", std::move(Probes)}}},
      {"plan", Record.FPlan},
      {"repeat", Record.FRepeat},
      {"cells", std::move(Cells)},
      {"total_seconds", Record.FTotalTime},
      {"wall_seconds", Record.FWallSeconds},
      {"errors", Record.FErrors},
      {"warnings", Record.FWarnings},
      {"end_error", Record.FEndError},
  };
  // The comparison needs at least two repetitions. With one the key is absent; with more it is
  // present even if CompareAllocators finds no pair, as an empty array.
  if (Record.FRepeat >= 2) {
    json Comparison = json::array();
    for (const TAllocatorComparison& C : CompareAllocators(Record)) {
      json Entry = EstimateJson(C.FEstimate);
      Entry["mode"] = Mode(C.FCell.FMode).FSwitch;
      Entry["label"] = Mode(C.FCell.FMode).FLabel;
      Entry["size"] = C.FSize;
      Entry["pairs"] = C.FPairs;
      Entry["verdict"] = VerdictText(C.FEstimate.FVerdict);
      Comparison.push_back(std::move(Entry));
    }
    Result["comparison"] = std::move(Comparison);
  }
  if (Baseline != nullptr) {
    json Cells2 = json::array();
    for (const TBaselineCell& Cell : Baseline->FCells) {
      // Cell.FTest indexes this record's tests unchecked, so Baseline must have been made for the
      // same Record. RunMarkdown relies on this too.
      const TRunTest& Plan = Record.FTests[static_cast<std::size_t>(Cell.FTest)];
      json Entry = EstimateJson(Cell.FEstimate);
      Entry["allocator"] = Plan.FAllocator;
      Entry["mode"] = Mode(Cell.FMode).FSwitch;
      Entry["label"] = Mode(Cell.FMode).FLabel;
      Entry["size"] = Plan.Dimensions();
      Entry["baseline_seconds"] = Cell.FBaseSeconds;
      Entry["seconds"] = Cell.FSeconds;
      Entry["verdict"] = BaselineVerdictText(Cell.FEstimate.FVerdict);
      Cells2.push_back(std::move(Entry));
    }
    Result["baseline"] = {{"file", Baseline->FFile}, {"cells", std::move(Cells2)}, {"warnings", Baseline->FWarnings}};
  }
  return Result;
}

// Shows one figure per cell, drawn from CellFigures, where RunJson and RunCsv list each start.
// Record-dependent sections are left out when they would be empty.
std::string RunMarkdown(const TRunRecord& Record, const TBaselineComparison* Baseline) {
  std::string Text = "## test_qvx: " + MarkdownCell(Record.FCpuName) + "\n\n";
  Text += Record.FRepeat >= 2 ? "Median of " + std::to_string(Record.FRepeat) + " runs per cell" : "One run per cell";
  Text += Record.FPinnedCpu >= 0 ? ", children pinned to processor " + std::to_string(Record.FPinnedCpu) : ", children not pinned";
  if (!Record.FStartTime.empty()) Text += ", " + Record.FStartTime;
  Text += ".\n";

  // One table per picture size, Default and FastMM side by side.
  std::vector<std::string> Sizes;
  for (const TRunTest& Plan : Record.FTests)
    if (std::find(Sizes.begin(), Sizes.end(), Plan.SizeText()) == Sizes.end()) Sizes.push_back(Plan.SizeText());
  for (const std::string& Size : Sizes) {
    // Cannot stay null, as each entry of Sizes came from a test in this same list. The heading's
    // frame count is that of the first test with this size.
    const TRunTest* Sample = nullptr;
    for (const TRunTest& Plan : Record.FTests)
      if (Plan.SizeText() == Size && Sample == nullptr) Sample = &Plan;
    Text += "\n### " + Sample->Dimensions() + ", " + std::to_string(Sample->FCount) + " frames\n\n";
    Text += "| Mode | Default sec | Default bps | Default fillrate | FastMM sec | FastMM bps | FastMM fillrate |\n";
    Text += "|---|---:|---:|---:|---:|---:|---:|\n";
    for (const TCellPair& Cell : PairCells(Record)) {
      // A negative index marks a side without a test, so the size is read from whichever side
      // exists. PairCells covers all sizes, and the next line skips those belonging to another
      // table.
      const int AnyTest = Cell.FBaseTest >= 0 ? Cell.FBaseTest : Cell.FOtherTest;
      if (Record.FTests[static_cast<std::size_t>(AnyTest)].SizeText() != Size) continue;
      Text += "| " + MarkdownCell(Mode(Cell.FMode).FLabel);
      for (const int Test : {Cell.FBaseTest, Cell.FOtherTest}) {
        // A side without a test gets default figures and so meets the same FHave check as a cell
        // without a result; three dashes keep the later columns in place.
        const TCellFigures F = Test >= 0 ? CellFigures(Record, Test, Cell.FMode) : TCellFigures();
        if (!F.FHave) {
          Text += " | – | – | –";
          continue;
        }
        // The star is added after MarkdownCell with its own backslash, so it shows as a plain star
        // and matches the footnote below the tables.
        Text += " | " + MarkdownCell(F.FSeconds) + (F.FDisagree ? " \\*" : "") + " | " + MarkdownCell(F.FBps) +
                " | " + MarkdownCell(F.FFillrate);
      }
      Text += " |\n";
    }
  }
  if (Record.FRepeat >= 2) {
    if (AnyCellDisagrees(Record)) Text += "\n\\* the runs of this cell disagree: their sec varies by more than 5%.\n";
    const std::vector<TAllocatorComparison> Comparisons = CompareAllocators(Record);
    if (!Comparisons.empty()) {
      Text += "\n### FastMM against Default\n\nRatio of median sec, 95% interval from the paired t "
              "interval of the log ratios of neighbouring runs.\n\n";
      Text += "| Mode | Size | FastMM/Default | 95% interval | Pairs | Verdict |\n|---|---|---:|---|---:|---|\n";
      for (const TAllocatorComparison& C : Comparisons)
        Text += "| " + MarkdownCell(Mode(C.FCell.FMode).FLabel) + " | " + C.FSize + " | " +
                FixedText(C.FEstimate.FRatio, 2) + " | " + FormatInterval(C.FEstimate) + " | " +
                std::to_string(C.FPairs) + " | " + VerdictText(C.FEstimate.FVerdict) + " |\n";
    }
  }
  if (Baseline != nullptr) {
    Text += "\n### Against the baseline " + MarkdownCell(Baseline->FFile) + "\n\n";
    for (const std::string& Warning : Baseline->FWarnings) Text += "- " + MarkdownCell(Warning) + "\n";
    // The blank line ends the bullet list; without it the table's header row would be read as part
    // of the last warning.
    if (!Baseline->FWarnings.empty()) Text += "\n";
    Text += "| Allocator | Mode | Size | Baseline sec | sec | Ratio | 95% interval | Verdict |\n"
            "|---|---|---|---:|---:|---:|---|---|\n";
    for (const TBaselineCell& Cell : Baseline->FCells) {
      const TRunTest& Plan = Record.FTests[static_cast<std::size_t>(Cell.FTest)];
      Text += "| " + Plan.FAllocator + " | " + MarkdownCell(Mode(Cell.FMode).FLabel) + " | " + Plan.Dimensions() +
              " | " + FixedText(Cell.FBaseSeconds, 4) + " | " + FixedText(Cell.FSeconds, 4) + " | " +
              FixedText(Cell.FEstimate.FRatio, 2) + " | " + FormatInterval(Cell.FEstimate) + " | " +
              BaselineVerdictText(Cell.FEstimate.FVerdict) + " |\n";
    }
  }
  Text += "\nTotal time: " + FixedText(Record.FTotalTime, 2) + " sec\n";
  // Inside the fence Markdown takes text literally, so these lines are not passed through
  // MarkdownCell.
  if (!Record.FErrors.empty()) {
    Text += "\n### Errors\n\n~~~\n";
    for (const std::string& Line : Record.FErrors) Text += Line + "\n";
    Text += "~~~\n";
  }
  return Text;
}

// Writes one row per start, failed ones included, with CRLF line ends. The header, the Fields list
// and the four baseline columns must be changed together, as only their order ties a value to its
// column.
std::string RunCsv(const TRunRecord& Record, const TBaselineComparison* Baseline) {
  std::string Text =
      "test,allocator,program,mode,label,width,height,count,repetition,seconds,bps,fillrate,checksum,"
      "exit_status,cpu_seconds";
  if (Baseline != nullptr) Text += ",baseline_ratio,baseline_low,baseline_high,baseline_verdict";
  Text += "\r\n";
  for (const TStartRecord& Start : Record.FStarts) {
    const TRunTest& Plan = Record.FTests[static_cast<std::size_t>(Start.FTest)];
    const TChildOutcome& O = Start.FOutcome;
    const std::vector<std::string> Fields = {
        std::to_string(Start.FTest + 1),
        Plan.FAllocator,
        Plan.FProgram,
        Mode(Start.FMode).FSwitch,
        Mode(Start.FMode).FLabel,
        std::to_string(Plan.FWidth),
        std::to_string(Plan.FHeight),
        std::to_string(Plan.FCount),
        std::to_string(Start.FRepetition + 1),
        Start.FSeconds ? FixedText(*Start.FSeconds, 6) : "",
        Start.FHaveResult ? Start.FBpsText : "",
        Start.FHaveResult ? Start.FFillrateText : "",
        ChecksumText(Start),
        EndText(O),
        O.FStarted ? FixedText(O.FUserSeconds + O.FSystemSeconds, 6) : "",
    };
    std::string Row;
    for (const std::string& Field : Fields) {
      // An empty Row marks the first field only because that field is the test number and has
      // text; later empty fields still get their comma.
      if (!Row.empty()) Row += ',';
      Row += CsvField(Field);
    }
    if (Baseline != nullptr) {
      const TBaselineCell* Cell = FindBaselineCell(Baseline, Start.FTest, Start.FMode);
      if (Cell == nullptr) {
        // Four commas make four empty columns, so the row stays as long as the header.
        Row += ",,,,";
      } else {
        // A NaN bound means there is no interval and leaves its column empty, while the ratio and
        // the verdict are still written.
        const TRatioEstimate& E = Cell->FEstimate;
        for (const std::string& Field :
             {FixedText(E.FRatio, 4), std::isnan(E.FLow) ? std::string() : FixedText(E.FLow, 4),
              std::isnan(E.FHigh) ? std::string() : FixedText(E.FHigh, 4), CsvField(BaselineVerdictText(E.FVerdict))}) {
          Row += ',';
          Row += Field;
        }
      }
    }
    Text += Row + "\r\n";
  }
  return Text;
}

// Writes a temporary file in the target's own directory and renames it over Path at the end.
// Rename replaces a name in one step within one file system, so a reader finds either the old
// content or the whole new one. Any failure throws and leaves an existing file at Path as it was.
void WriteFileAtomically(const std::string& Path, const std::string& Content) {
  const std::size_t Slash = Path.rfind('/');
  // "out/a.csv" gives "out", "a.csv" gives ".", and "/a.csv", with its slash at 0, keeps that one
  // character and gives "/".
  const std::string Dir = Slash == std::string::npos ? "." : Path.substr(0, Slash == 0 ? 1 : Slash);
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  if (Name.empty()) throw std::runtime_error("cannot write '" + Path + "': it names a directory");
  // mkstemp overwrites the six X's in place with a unique ending, so later steps must use
  // Temporary as it stands after the call.
  std::string Temporary = Dir + "/." + Name + ".XXXXXX";
  const int Fd = ::mkstemp(Temporary.data());
  if (Fd < 0) throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(errno));
  // For failures while Fd is open. The error number comes in as an argument because close and
  // unlink may change errno before the message is built.
  const auto Fail = [&](int Error) {
    ::close(Fd);
    ::unlink(Temporary.c_str());
    throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(Error));
  };
  // mkstemp makes the file private; the result gets the permissions any new file would.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  // The mask can be read only by setting it, hence the pair of calls above. With a mask of 022 the
  // file gets 0644.
  if (::fchmod(Fd, 0666 & ~Mask) != 0) Fail(errno);
  std::size_t Written = 0;
  // A write may take only part of the data: after 100 of 250 bytes the next one starts at offset
  // 100. An interrupted call is repeated with nothing lost.
  while (Written < Content.size()) {
    const ssize_t Count = ::write(Fd, Content.data() + Written, Content.size() - Written);
    if (Count < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    Written += static_cast<std::size_t>(Count);
  }
  // Comes before the rename so that Path does not name a file whose content has yet to reach the
  // disk; a delayed write error also shows up here.
  if (::fsync(Fd) != 0) Fail(errno);
  // Does not use Fail, which would close the descriptor a second time. errno is saved before
  // unlink can change it.
  if (::close(Fd) != 0) {
    const int Error = errno;
    ::unlink(Temporary.c_str());
    throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(Error));
  }
  if (::rename(Temporary.c_str(), Path.c_str()) != 0) {
    const int Error = errno;
    ::unlink(Temporary.c_str());
    throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(Error));
  }
}
