// Reading a saved result and comparing a run with it cell by cell.
#include "baseline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "drawing_modes.h"
#include "start_index.h"

namespace {

using nlohmann::json;

// The value at Key of Object, which must have the given type; Where names it for the
// message.
const json& Field(const json& Object, const char* Key, json::value_t Type, const std::string& Where) {
  const auto Found = Object.find(Key);
  const bool NumberWanted = Type == json::value_t::number_float;
  if (Found == Object.end() || !(NumberWanted ? Found->is_number() : Found->type() == Type))
    throw std::invalid_argument(Where + "." + Key);
  return *Found;
}

// An integer field: a JSON integer, or a number with no fraction, within Low to High.
// Anything else is a bad baseline; converting 1e300 to an integer would be undefined.
int64_t IntegerField(const json& Object, const char* Key, int64_t Low, int64_t High, const std::string& Where) {
  const json& Value = Field(Object, Key, json::value_t::number_float, Where);
  bool InRange = false;
  int64_t Result = 0;
  if (Value.is_number_unsigned()) {
    const uint64_t Unsigned = Value.get<uint64_t>();
    InRange = Unsigned <= static_cast<uint64_t>(High) && static_cast<int64_t>(Unsigned) >= Low;
    if (InRange) Result = static_cast<int64_t>(Unsigned);
  } else if (Value.is_number_integer()) {
    Result = Value.get<int64_t>();
    InRange = Result >= Low && Result <= High;
  } else {
    const double Number = Value.get<double>();
    // 2^63 is the first double beyond the 64-bit range; the bounds are checked as doubles.
    InRange = std::isfinite(Number) && Number == std::floor(Number) && Number >= static_cast<double>(Low) &&
              Number <= static_cast<double>(High) && Number < 9223372036854775808.0;
    if (InRange) Result = static_cast<int64_t>(Number);
  }
  if (!InRange)
    throw std::range_error(Where + "." + Key + " is " + Value.dump() + ", not a whole number from " +
                           std::to_string(Low) + " to " + std::to_string(High));
  return Result;
}

// A result file is a few hundred kilobytes even for a long repeated run; anything
// far beyond is not one, and reading it whole would cost several times its size.
constexpr off_t MaxBaselineBytes = 64 * 1024 * 1024;

// The whole content of a regular file of at most MaxBaselineBytes. A device, a FIFO
// or a directory is refused before a byte is read, so that /dev/zero cannot grow
// memory and a FIFO without a writer cannot hang the run.
std::string ReadBaselineFile(const std::string& Path, const std::string& Name) {
  // Non-blocking, so that opening a FIFO returns at once; the check below refuses it.
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) throw TBaselineError(Name + ": cannot read it: " + std::strerror(errno));
  struct TCloser {
    int FFd;
    ~TCloser() { ::close(FFd); }
  } Closer{Fd};
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) throw TBaselineError(Name + ": cannot read it: " + std::strerror(errno));
  if (!S_ISREG(Info.st_mode)) {
    const char* Kind = S_ISDIR(Info.st_mode)    ? "a directory"
                       : S_ISFIFO(Info.st_mode) ? "a FIFO"
                       : S_ISCHR(Info.st_mode)  ? "a character device"
                       : S_ISBLK(Info.st_mode)  ? "a block device"
                                                : "a socket";
    throw TBaselineError(Name + ": " + Kind + ", not a regular file");
  }
  const std::string Limit = "a result file has at most " + std::to_string(MaxBaselineBytes / (1024 * 1024)) + " MiB";
  if (Info.st_size > MaxBaselineBytes)
    throw TBaselineError(Name + ": " + std::to_string(Info.st_size) + " bytes; " + Limit);
  std::string Content;
  Content.resize(static_cast<std::size_t>(Info.st_size) + 1);
  std::size_t Got = 0;
  // The file may grow while it is read: one byte more than the limit tells.
  for (;;) {
    if (Got == Content.size()) {
      if (Content.size() > static_cast<std::size_t>(MaxBaselineBytes))
        throw TBaselineError(Name + ": it grew while it was read; " + Limit);
      Content.resize(std::min(Content.size() * 2, static_cast<std::size_t>(MaxBaselineBytes) + 1));
    }
    const ssize_t Count = ::read(Fd, Content.data() + Got, Content.size() - Got);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) throw TBaselineError(Name + ": cannot read it: " + std::strerror(errno));
    if (Count == 0) break;
    Got += static_cast<std::size_t>(Count);
  }
  Content.resize(Got);
  return Content;
}

struct TLogSide {
  std::vector<double> FLogs;
};

// One value per run when there are two runs or more, otherwise the one run's samples.
TLogSide Observations(const std::vector<double>& RunSeconds, const std::vector<std::vector<double>>& Samples) {
  TLogSide Side;
  if (RunSeconds.size() >= 2) {
    for (const double Seconds : RunSeconds)
      if (Seconds > 0) Side.FLogs.push_back(std::log(Seconds));
    return Side;
  }
  for (const std::vector<double>& Run : Samples)
    for (const double Sample : Run)
      if (Sample > 0) Side.FLogs.push_back(std::log(Sample));
  if (Side.FLogs.empty() && RunSeconds.size() == 1 && RunSeconds[0] > 0) Side.FLogs.push_back(std::log(RunSeconds[0]));
  return Side;
}

// The ratio of the medians, this run over the baseline; the interval follows once the
// family's size is known.
TRatioEstimate MedianRatio(const std::vector<double>& BaseRuns, const std::vector<double>& Runs) {
  TRatioEstimate Result;
  const double BaseMedian = Median(BaseRuns);
  Result.FRatio = BaseMedian > 0 ? Median(Runs) / BaseMedian : std::nan("");
  return Result;
}

// The reference workloads' times of a saved run: each must be a time a measurement can
// take, or no drift can be judged from them.
TReferenceTimes SavedReferences(const json& References, const std::string& Name) {
  using V = json::value_t;
  if (!References.is_object()) throw std::invalid_argument("references");
  TReferenceTimes Times;
  Times.FVersion = static_cast<int>(IntegerField(References, "version", 0, std::numeric_limits<int>::max(), "references"));
  const json& Workloads = Field(References, "workloads", V::array, "references");
  for (std::size_t I = 0; I < Workloads.size(); ++I) {
    const std::string Where = "references.workloads[" + std::to_string(I) + "]";
    if (!Workloads[I].is_object()) throw std::invalid_argument(Where);
    const std::string Kind = Field(Workloads[I], "name", V::string, Where).get<std::string>();
    const json& Seconds = Field(Workloads[I], "seconds", V::array, Where);
    std::vector<double> Values;
    for (const json& Value : Seconds) {
      if (!Value.is_number()) throw std::invalid_argument(Where + ".seconds");
      const double Number = Value.get<double>();
      if (!(Number > 0.0) || !std::isfinite(Number))
        throw TBaselineError(Name + ": " + Where + ".seconds holds " + Value.dump() + ", not a time a run can take");
      Values.push_back(Number);
    }
    // A workload this version does not know is left out; of a known one, the times.
    for (const TReferenceKind Known : ReferenceKinds)
      if (Kind == ReferenceName(Known)) Times.Of(Known) = std::move(Values);
  }
  return Times;
}

// The processor seconds and the wall seconds of a saved start, when the file has all
// three (a file of a version that did not record them has none).
std::optional<TStartRecord> SavedUse(const json& Run, const std::string& Name, const std::string& Where) {
  TStartRecord Start;
  TChildOutcome& O = Start.FOutcome;
  O.FStarted = true;
  const std::pair<const char*, double*> Fields[] = {
      {"wall_seconds", &O.FWallSeconds}, {"cpu_user_seconds", &O.FUserSeconds}, {"cpu_system_seconds", &O.FSystemSeconds}};
  for (const auto& [Key, Value] : Fields) {
    const auto Found = Run.find(Key);
    if (Found == Run.end()) return std::nullopt;
    if (!Found->is_number()) throw std::invalid_argument(Where + "." + Key);
    *Value = Found->get<double>();
    if (!(*Value >= 0.0) || !std::isfinite(*Value))
      throw TBaselineError(Name + ": " + Where + "." + Key + " is " + Found->dump() + ", not a time a run can take");
  }
  if (const auto Started = Run.find("started"); Started != Run.end() && Started->is_boolean())
    O.FStarted = Started->get<bool>();
  return Start;
}

}  // namespace

std::string ReadableVersionsText() {
  std::string Text = "this version reads";
  for (int Version = OldestResultSchemaVersion; Version <= ResultSchemaVersion; ++Version)
    Text += (Version == OldestResultSchemaVersion ? " " : Version == ResultSchemaVersion ? " and " : ", ") +
            std::to_string(Version);
  return Text;
}

TSavedRun ReadBaseline(const std::string& Path) {
  const std::string Name = "baseline '" + Path + "'";
  json Document;
  try {
    Document = json::parse(ReadBaselineFile(Path, Name));
  } catch (const json::exception& Error) {
    // A number beyond any double (1e999) is as unreadable as a syntax error.
    throw TBaselineError(Name + ": not JSON (" + Error.what() + ")");
  }
  if (!Document.is_object()) throw TBaselineError(Name + ": not a result file (no JSON object)");
  const auto Version = Document.find("schema_version");
  if (Version == Document.end() || !Version->is_number_integer())
    throw TBaselineError(Name + ": not a result file (no schema_version)");
  if (*Version < OldestResultSchemaVersion || *Version > ResultSchemaVersion)
    throw TBaselineError(Name + ": schema_version " + Version->dump() + " is unknown; " + ReadableVersionsText());
  TSavedRun Saved;
  Saved.FFile = Path;
  // What each start used of the processor, for the share the children had.
  std::vector<TStartRecord> Uses;
  try {
    using V = json::value_t;
    Saved.FCpuName = Field(Field(Document, "processor", V::object, "root"), "name", V::string, "processor")
                         .get<std::string>();
    Saved.FPlan = Field(Document, "plan", V::string, "root").get<std::string>();
    Saved.FRepeat = static_cast<int>(IntegerField(Document, "repeat", 0, std::numeric_limits<int>::max(), "root"));
    const json& Cells = Field(Document, "cells", V::array, "root");
    for (std::size_t I = 0; I < Cells.size(); ++I) {
      const std::string Where = "cells[" + std::to_string(I) + "]";
      const json& Cell = Cells[I];
      if (!Cell.is_object()) throw std::invalid_argument(Where);
      TSavedCell Entry;
      Entry.FAllocator = Field(Cell, "allocator", V::string, Where).get<std::string>();
      Entry.FMode = Field(Cell, "mode", V::string, Where).get<std::string>();
      constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
      Entry.FWidth = IntegerField(Cell, "width", 0, Largest, Where);
      Entry.FHeight = IntegerField(Cell, "height", 0, Largest, Where);
      Entry.FCount = IntegerField(Cell, "count", 0, Largest, Where);
      const json& Runs = Field(Cell, "runs", V::array, Where);
      for (std::size_t R = 0; R < Runs.size(); ++R) {
        const std::string RunWhere = Where + ".runs[" + std::to_string(R) + "]";
        if (!Runs[R].is_object()) throw std::invalid_argument(RunWhere);
        if (const std::optional<TStartRecord> Used = SavedUse(Runs[R], Name, RunWhere)) Uses.push_back(*Used);
        const auto Seconds = Runs[R].find("seconds");
        if (Seconds == Runs[R].end()) throw std::invalid_argument(RunWhere + ".seconds");
        if (Seconds->is_null()) continue;  // a run without a readable result
        if (!Seconds->is_number()) throw std::invalid_argument(RunWhere + ".seconds");
        std::vector<double> Samples;
        const auto SampleList = Runs[R].find("samples");
        if (SampleList != Runs[R].end()) {
          if (!SampleList->is_array()) throw std::invalid_argument(RunWhere + ".samples");
          for (const json& Sample : *SampleList) {
            if (!Sample.is_number()) throw std::invalid_argument(RunWhere + ".samples");
            Samples.push_back(Sample.get<double>());
          }
        }
        // Times that no run can take would make every ratio meaningless.
        const double Value = Seconds->get<double>();
        if (!(Value > 0.0) || !std::isfinite(Value))
          throw TBaselineError(Name + ": " + RunWhere + ".seconds is " + Seconds->dump() + ", not a time a run can take");
        for (const double Sample : Samples)
          if (!(Sample > 0.0) || !std::isfinite(Sample))
            throw TBaselineError(Name + ": " + RunWhere + ".samples holds " + json(Sample).dump() +
                                 ", not a time a run can take");
        Entry.FSeconds.push_back(PreciseSeconds(Value, Samples));
        Entry.FSamples.push_back(std::move(Samples));
      }
      Saved.FCells.push_back(std::move(Entry));
    }
    if (const auto Found = Document.find("references"); Found != Document.end())
      Saved.FReferences = SavedReferences(*Found, Name);
    Saved.FShares = ProcessorShares(Uses);
  } catch (const std::invalid_argument& Missing) {
    throw TBaselineError(Name + ": lacks " + Missing.what() + " or it has the wrong type");
  } catch (const std::range_error& Error) {
    throw TBaselineError(Name + ": " + Error.what());
  } catch (const json::exception& Error) {
    throw TBaselineError(Name + ": unusable (" + std::string(Error.what()) + ")");
  }
  return Saved;
}

namespace {

// The saved cell of each allocator, mode and size; where the file holds one twice,
// the last counts.
struct TSavedKey {
  std::string FAllocator;
  std::string FMode;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  int64_t FCount = 0;
  auto operator<=>(const TSavedKey&) const = default;
};

TSavedKey KeyOf(const TSavedCell& Cell) {
  return {Cell.FAllocator, Cell.FMode, Cell.FWidth, Cell.FHeight, Cell.FCount};
}

// One line naming what Names holds, or nothing.
void AddListWarning(std::vector<std::string>& Warnings, const char* Lead, const std::vector<std::string>& Names) {
  if (Names.empty()) return;
  std::string Line = Lead;
  for (std::size_t I = 0; I < Names.size(); ++I) Line += (I == 0 ? " " : ", ") + Names[I];
  Warnings.push_back(Line);
}

}  // namespace

TComparison CompareWithBaseline(const TRunRecord& Record, const TSavedRun& Saved, double MinEffect) {
  TComparison Comparison;
  Comparison.FKind = TComparisonKind::Baseline;
  Comparison.FRule.FMinEffect = MinEffect;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> Logs;
  Comparison.FSource = Saved.FFile;
  if (const std::size_t Slash = Saved.FFile.rfind('/'); Slash != std::string::npos && !Record.FAgainstDir.empty())
    Comparison.FSetsExitStatus = Saved.FFile.substr(0, Slash + 1) != Record.FAgainstDir;
  if (Saved.FCpuName != Record.FCpuName)
    Comparison.FWarnings.push_back("The baseline ran on another processor: " + Saved.FCpuName);
  if (Saved.FPlan != Record.FPlan)
    Comparison.FWarnings.push_back("The baseline ran the " + Saved.FPlan + " plan, this run the " + Record.FPlan + " plan");
  std::map<TSavedKey, std::vector<std::size_t>> SavedCells;
  for (std::size_t I = 0; I < Saved.FCells.size(); ++I) SavedCells[KeyOf(Saved.FCells[I])].push_back(I);
  std::vector<bool> Used(Saved.FCells.size(), false);
  std::vector<std::string> Unmatched;
  const TStartIndex Starts(Record.FStarts);
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    for (const int Mode : Plan.FModes) {
      const TDrawingMode& DrawingMode = ModeAt(Mode);
      std::vector<double> Seconds;
      std::vector<std::vector<double>> Samples;
      for (const TStartRecord* Start : Starts.Of(static_cast<int>(Test), Mode)) {
        if (!Start->FSeconds) continue;
        Seconds.push_back(PreciseSeconds(*Start->FSeconds, Start->FSamples));
        Samples.push_back(Start->FSamples);
      }
      if (Seconds.empty()) continue;
      const TSavedCell* Match = nullptr;
      const auto Found = SavedCells.find({Plan.FAllocator, DrawingMode.FSwitch, Plan.FWidth, Plan.FHeight, Plan.FCount});
      if (Found != SavedCells.end()) {
        for (const std::size_t I : Found->second) Used[I] = true;
        Match = &Saved.FCells[Found->second.back()];
      }
      if (Match == nullptr || Match->FSeconds.empty()) {
        Unmatched.push_back(Plan.FAllocator + " " + DrawingMode.FLabel + " " + Plan.Dimensions());
        continue;
      }
      TComparisonCell Cell;
      Cell.FTest = static_cast<int>(Test);
      Cell.FMode = Mode;
      Cell.FAllocator = Plan.FAllocator;
      Cell.FWidth = Plan.FWidth;
      Cell.FHeight = Plan.FHeight;
      Cell.FCount = Plan.FCount;
      Cell.FBaseSeconds = Median(Match->FSeconds);
      Cell.FSeconds = Median(Seconds);
      Cell.FEstimate = MedianRatio(Match->FSeconds, Seconds);
      Comparison.FCells.push_back(Cell);
      Logs.emplace_back(Observations(Match->FSeconds, Match->FSamples).FLogs, Observations(Seconds, Samples).FLogs);
    }
  }
  Comparison.FRule.FCells = FamilySize(Logs);
  for (std::size_t I = 0; I < Logs.size(); ++I)
    SetWelchInterval(Comparison.FCells[I].FEstimate, Logs[I].first, Logs[I].second, Comparison.FRule);
  Comparison.FDrift = JudgeDrift({&Record.FReferences, ProcessorShares(Record.FStarts)},
                                 {Saved.FReferences ? &*Saved.FReferences : nullptr, Saved.FShares}, MinEffect);
  for (TComparisonCell& Cell : Comparison.FCells) ApplyDriftGuard(Cell.FEstimate, Comparison.FDrift, MinEffect);
  AddListWarning(Comparison.FWarnings, "Not in the baseline:", Unmatched);
  std::size_t Unused = 0;
  for (const bool Taken : Used) Unused += Taken ? 0 : 1;
  if (Unused > 0)
    Comparison.FWarnings.push_back(std::to_string(Unused) + " cell(s) of the baseline have no counterpart in this run");
  return Comparison;
}
