// The result file read back into the record as it is parsed: the long lists go straight
// into the form the record holds them in and each start is read as soon as its object
// ends, so that a file never stands in memory as a whole document; then the layout
// version and field by field, each by its row of the field table for its type and range.
#include "run_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "bounded_text.h"
#include "drawing_modes.h"
#include "processor_flags.h"
#include "run_fields.h"
#include "run_plan.h"

namespace {

using nlohmann::json;
namespace F = Field;

// What the parser keeps outside the document. A long list (a start's samples and output
// lines, a saved cell's times, the error lines) is kept in the form the record holds it,
// with the first item that fails the check its field will be read with: the reader
// raises that item's own message when it takes the list. A start is read as soon as
// its object ends; what its cell or comparison still asks of it is kept beside it, and
// the problem its fields had is raised only when the reader takes it, so that a file is
// refused for the same field, whatever order its parts came in, as when it was read whole.
enum class TItemCheck { Time, Share, Text };

struct TKeptList {
  TItemCheck FCheck = TItemCheck::Time;
  std::vector<double> FNumbers;
  std::vector<std::string> FTexts;
  // The first item that fails the check, as parsed.
  std::optional<json> FFault;
};

struct TKeptStart {
  // Apart, so that the start leaves nothing behind when the record takes it.
  std::unique_ptr<TStartRecord> FStart;
  std::exception_ptr FError;
  // The keys of the start its cell or comparison reads.
  json FPlace;
};

struct TKeptParts {
  std::vector<TKeptList> FLists;
  std::vector<TKeptStart> FStarts;
};

// The document holds a kept list or start as a binary value, which no JSON text can
// hold: its one byte says which, its subtype which one.
enum class TKeptKind : std::uint8_t { List = 1, Start = 2 };

json KeptMark(TKeptKind Kind, std::size_t Index) {
  return json::binary(json::binary_t::container_type{static_cast<std::uint8_t>(Kind)}, Index);
}

bool IsKept(const json& Value, TKeptKind Kind) {
  return Value.is_binary() && Value.get_binary().size() == 1 &&
         Value.get_binary()[0] == static_cast<std::uint8_t>(Kind);
}

// Whether an item of a kept list passes the check its field is read with.
bool Fits(TItemCheck Check, const json& Item) {
  if (Check == TItemCheck::Text) return Item.is_string();
  if (!Item.is_number()) return false;
  const double Value = Item.get<double>();
  if (Check == TItemCheck::Share) return Value >= F::Shares.FLowNumber && Value <= F::Shares.FHighNumber;
  return Value >= SmallestTime && Value <= LargestTime;
}

// Reads a checked document into the record, each field by its row's type and range.
// Where names the object a field is read from: "cells[3]"; the empty text is the
// document itself.
class TFieldReader {
public:
  TFieldReader(std::string Name, TKeptParts& Kept) : FName(std::move(Name)), FKept(&Kept) {}

  [[noreturn]] void Fail(const std::string& Problem) const { throw TResultFileError(FName + ": " + Problem); }

  static std::string At(const std::string& Where, const std::string& Key) {
    return Where.empty() ? Key : Where + "." + Key;
  }
  static std::string At(const std::string& Where, const TField& Field) { return At(Where, std::string(Field.FKey)); }
  static std::string Item(const std::string& Where, std::size_t Index) {
    return Where + "[" + std::to_string(Index) + "]";
  }

  [[noreturn]] void Missing(const std::string& Field) const { Fail("lacks " + Field + " or it has the wrong type"); }

  // The field of Object, or null when absent or null.
  static const json* Find(const json& Object, const TField& Field) {
    const auto Found = Object.find(Field.FKey);
    return Found == Object.end() || Found->is_null() ? nullptr : &*Found;
  }
  const json& Need(const json& Object, const TField& Field, const std::string& Where) const {
    const json* Found = Find(Object, Field);
    if (Found == nullptr) Missing(At(Where, Field));
    return *Found;
  }
  const json& Object(const json& Parent, const TField& Field, const std::string& Where) const {
    const json& Found = Need(Parent, Field, Where);
    if (!Found.is_object()) Missing(At(Where, Field));
    return Found;
  }
  // The object of Field when present; null when absent.
  const json* ObjectOr(const json& Parent, const TField& Field, const std::string& Where) const {
    return Find(Parent, Field) == nullptr ? nullptr : &Object(Parent, Field, Where);
  }
  const json& Array(const json& Parent, const TField& Field, const std::string& Where) const {
    const json& Found = Need(Parent, Field, Where);
    if (!Found.is_array()) Missing(At(Where, Field));
    return Found;
  }
  const json& ObjectItem(const json& List, std::size_t Index, const std::string& Where) const {
    if (!List[Index].is_object()) Missing(Item(Where, Index));
    return List[Index];
  }

  std::string Text(const json& Object, const TField& Field, const std::string& Where) const {
    const json& Found = Need(Object, Field, Where);
    if (!Found.is_string()) Missing(At(Where, Field));
    return BoundedText(Found.get<std::string>(), LongestText);
  }
  std::string TextOr(const json& Object, const TField& Field, const std::string& Where,
                     std::string Default = {}) const {
    return Find(Object, Field) != nullptr ? Text(Object, Field, Where) : Default;
  }
  std::vector<std::string> Texts(const json& Object, const TField& Field, const std::string& Where) const {
    std::vector<std::string> Result;
    const json* Found = Find(Object, Field);
    if (Found == nullptr) return Result;
    if (TKeptList* List = KeptList(*Found)) {
      if (List->FFault) Missing(At(Where, Field));
      return std::move(List->FTexts);
    }
    for (const json& Value : Array(Object, Field, Where)) {
      if (!Value.is_string()) Missing(At(Where, Field));
      Result.push_back(BoundedText(Value.get<std::string>(), LongestLine));
    }
    return Result;
  }
  bool FlagOr(const json& Object, const TField& Field, const std::string& Where, bool Default) const {
    const json* Found = Find(Object, Field);
    if (Found == nullptr) return Default;
    if (!Found->is_boolean()) Missing(At(Where, Field));
    return Found->get<bool>();
  }

  // A whole number from Low to High: a JSON integer or a number with no fraction.
  int64_t Whole(const json& Value, int64_t Low, int64_t High, const std::string& Name) const {
    if (!Value.is_number()) Missing(Name);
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
      // Converting 1e300 to an integer would be undefined: the bounds are checked as doubles.
      InRange = std::isfinite(Number) && Number == std::floor(Number) && Number >= static_cast<double>(Low) &&
                Number <= static_cast<double>(High);
      if (InRange) Result = static_cast<int64_t>(Number);
    }
    if (!InRange)
      Fail(Name + " is " + Value.dump() + ", not " +
           (Low == High ? std::to_string(Low)
                        : "a whole number from " + std::to_string(Low) + " to " + std::to_string(High)));
    return Result;
  }
  // Field's own bounds, or High in place of its upper one where the file sets it.
  int64_t Whole(const json& Object, const TField& Field, const std::string& Where,
                std::optional<int64_t> High = std::nullopt) const {
    return Whole(Need(Object, Field, Where), Field.FLow, High.value_or(Field.FHigh), At(Where, Field));
  }
  int64_t WholeOr(const json& Object, const TField& Field, const std::string& Where, int64_t Default) const {
    const json* Found = Find(Object, Field);
    return Found == nullptr ? Default : Whole(*Found, Field.FLow, Field.FHigh, At(Where, Field));
  }
  int Int(const json& Object, const TField& Field, const std::string& Where,
          std::optional<int64_t> High = std::nullopt) const {
    return static_cast<int>(Whole(Object, Field, Where, High));
  }
  int IntOr(const json& Object, const TField& Field, const std::string& Where, int Default) const {
    return static_cast<int>(WholeOr(Object, Field, Where, Default));
  }

  // A number within the field's bounds.
  double Number(const json& Value, const TField& Field, const std::string& Name) const {
    if (!Value.is_number()) Missing(Name);
    const double Result = Value.get<double>();
    if (!(Result >= Field.FLowNumber && Result <= Field.FHighNumber))
      Fail(Name + " is " + Value.dump() + ", not a number from " + json(Field.FLowNumber).dump() + " to " +
           json(Field.FHighNumber).dump());
    return Result;
  }
  double NumberOr(const json& Object, const TField& Field, const std::string& Where, double Default) const {
    const json* Found = Find(Object, Field);
    return Found == nullptr ? Default : Number(*Found, Field, At(Where, Field));
  }

  // A time a run can take; 0 where the field allows it (nothing measured: a start that
  // never ran, a figure not taken). Holds: the field is a list and Value one of its items.
  double Time(const json& Value, const std::string& Name, bool Zero, bool Holds = false) const {
    if (!Value.is_number()) Missing(Name);
    const double Result = Value.get<double>();
    if (!(Zero && Result == 0.0) && !(Result >= SmallestTime && Result <= LargestTime))
      Fail(Name + (Holds ? " holds " : " is ") + Value.dump() + ", not a time a run can take");
    return Result;
  }
  double TimeOr(const json& Object, const TField& Field, const std::string& Where, double Default) const {
    const json* Found = Find(Object, Field);
    return Found == nullptr ? Default : Time(*Found, At(Where, Field), Field.FZero);
  }
  std::vector<double> Times(const json& Object, const TField& Field, const std::string& Where) const {
    if (TKeptList* List = KeptList(Need(Object, Field, Where))) return TakeTimes(*List, At(Where, Field));
    std::vector<double> Result;
    for (const json& Value : Array(Object, Field, Where)) Result.push_back(Time(Value, At(Where, Field), false, true));
    return Result;
  }
  std::vector<double> TakeTimes(TKeptList& List, const std::string& Name) const {
    // The fault fails the check, which says so in its own words.
    if (List.FFault) Time(*List.FFault, Name, false, true);
    return std::move(List.FNumbers);
  }
  // A list of lists of times: one list per run.
  std::vector<std::vector<double>> TimeLists(const json& Object, const TField& Field, const std::string& Where) const {
    std::vector<std::vector<double>> Result;
    const json& Lists = Array(Object, Field, Where);
    for (std::size_t S = 0; S < Lists.size(); ++S) {
      const std::string Name = Item(At(Where, Field), S);
      if (TKeptList* List = KeptList(Lists[S])) {
        Result.push_back(TakeTimes(*List, Name));
        continue;
      }
      if (!Lists[S].is_array()) Missing(Name);
      std::vector<double>& Values = Result.emplace_back();
      for (const json& Value : Lists[S]) Values.push_back(Time(Value, Name, false, true));
    }
    return Result;
  }

  // Hexadecimal digits, at most eight: a checksum or a processor signature.
  uint32_t Hex(const json& Object, const TField& Field, const std::string& Where) const {
    const std::string Name = At(Where, Field);
    const std::string Value = Text(Object, Field, Where);
    const std::string Prefix = Field.FPrefixed ? "0x" : "";
    const std::string Digits = Value.rfind(Prefix, 0) == 0 ? Value.substr(Prefix.size()) : std::string();
    if (Digits.empty() || Digits.size() > 8 || Digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Fail(Name + " is " + json(Value).dump() + ", not " + (Field.FPrefixed ? "0x and " : "") +
           "up to 8 hexadecimal digits");
    return static_cast<uint32_t>(std::stoul(Digits, nullptr, 16));
  }

  // A drawing mode by its switch.
  int ModeOf(const json& Object, const std::string& Where) const {
    const std::string Switch = Text(Object, F::Mode, Where);
    const TDrawingMode* Mode = FindModeBySwitch(Switch);
    if (Mode == nullptr) Fail(At(Where, F::Mode) + " is " + json(Switch).dump() + ", not a drawing mode");
    return ::ModeIndex(*Mode);
  }

  // The reference workloads' times: each a time a measurement can take. A workload this
  // version does not know is left out.
  TReferenceTimes References(const json& Found, const std::string& Where) const {
    if (!Found.is_object()) Missing(Where);
    TReferenceTimes Result;
    Result.FVersion = Int(Found, F::ReferenceVersion, Where);
    const std::string ListWhere = At(Where, F::Workloads);
    const json& Workloads = Array(Found, F::Workloads, Where);
    for (std::size_t I = 0; I < Workloads.size(); ++I) {
      const std::string Entry = Item(ListWhere, I);
      const json& Workload = ObjectItem(Workloads, I, ListWhere);
      const std::string Kind = Text(Workload, F::WorkloadName, Entry);
      std::vector<double> Values = Times(Workload, F::WorkloadSeconds, Entry);
      std::vector<double> CpuValues;
      if (Find(Workload, F::WorkloadCpuSeconds) != nullptr) CpuValues = Times(Workload, F::WorkloadCpuSeconds, Entry);
      for (const TReferenceKind Known : ReferenceKinds)
        if (Kind == ReferenceName(Known)) {
          Result.Of(Known, TClock::Wall) = std::move(Values);
          Result.Of(Known, TClock::Processor) = std::move(CpuValues);
        }
    }
    return Result;
  }

  int Version(const json& Document) const {
    if (!Document.is_object()) Fail("not a result file (no JSON object)");
    const auto Found = Document.find(F::SchemaVersion.FKey);
    if (Found == Document.end()) Fail(std::string("not a result file (no ") + F::SchemaVersion.FKey + ")");
    if (!Found->is_number_integer())
      Fail(std::string(F::SchemaVersion.FKey) + " is " + Found->dump() + ", not a whole number");
    if (*Found < F::SchemaVersion.FLow || *Found > F::SchemaVersion.FHigh)
      Fail(std::string(F::SchemaVersion.FKey) + " " + Found->dump() + " is unknown; this version reads " +
           std::to_string(F::SchemaVersion.FLow) +
           (F::SchemaVersion.FLow == F::SchemaVersion.FHigh ? "" : " to " + std::to_string(F::SchemaVersion.FHigh)));
    return Found->get<int>();
  }

  void Processor(const json& Document, TRunRecord& Record) const {
    const json& Processor = Object(Document, F::Processor, "");
    const std::string Where = F::Processor.FKey;
    Record.FCpuName = Text(Processor, F::CpuName, Where);
    TCPUFacts& Facts = Record.FProcessor;
    if (const json* Vendor = ObjectOr(Processor, F::Vendor, Where))
      Facts.FVendor = static_cast<uint8_t>(Whole(*Vendor, F::VendorId, At(Where, F::Vendor)));
    Facts.FFamily = static_cast<uint8_t>(WholeOr(Processor, F::Family, Where, 0));
    Facts.FModel = static_cast<uint8_t>(WholeOr(Processor, F::Model, Where, 0));
    if (Find(Processor, F::Signature) != nullptr) Facts.FSignature = Hex(Processor, F::Signature, Where);
    if (const json* Caches = ObjectOr(Processor, F::CachesKb, Where)) {
      const std::pair<const TField*, uint16_t*> Sizes[] = {{&F::L1Code, &Facts.FL1CodeKB},
                                                           {&F::L1Data, &Facts.FL1DataKB},
                                                           {&F::L2, &Facts.FL2KB},
                                                           {&F::L3, &Facts.FL3KB}};
      for (const auto& [Size, Into] : Sizes)
        *Into = static_cast<uint16_t>(WholeOr(*Caches, *Size, At(Where, F::CachesKb), 0));
    }
    const auto Join = [](const std::vector<std::string>& Items) {
      std::string List;
      for (const std::string& Text : Items) List += (List.empty() ? "" : ", ") + Text;
      return List;
    };
    Facts.FInfo.ExtensionList = BoundedText(Join(Texts(Processor, F::Extensions, Where)), LongestText);
    Facts.FInfo.FeatureList = BoundedText(Join(Texts(Processor, F::Features, Where)), LongestText);
    if (const json* Flags = ObjectOr(Processor, F::Flags, Where))
      for (const TProcessorFlag& Flag : ProcessorFlags)
        Facts.FInfo.*Flag.FField =
            FlagOr(*Flags, FieldRows::Of(Flag.FName, TFieldType::Flag), At(Where, F::Flags), false);
    if (Find(Processor, F::SystemCaches) != nullptr) {
      const std::string ListWhere = At(Where, F::SystemCaches);
      const json& Caches = Array(Processor, F::SystemCaches, Where);
      for (std::size_t I = 0; I < Caches.size(); ++I) {
        const std::string Entry = Item(ListWhere, I);
        const json& Cache = ObjectItem(Caches, I, ListWhere);
        Facts.FSystemCaches.push_back({Int(Cache, F::CacheLevel, Entry), Text(Cache, F::CacheType, Entry),
                                       static_cast<uint32_t>(Whole(Cache, F::CacheSize, Entry))});
      }
    }
  }

  void Machine(const json& Document, TRunRecord& Record) const {
    if (const json* Tool = ObjectOr(Document, F::Tool, ""))
      Record.FMachine.FToolVersion = TextOr(*Tool, F::ToolVersion, F::Tool.FKey);
    if (Find(Document, F::Allocators) != nullptr) {
      const json& Allocators = Array(Document, F::Allocators, "");
      for (std::size_t I = 0; I < Allocators.size(); ++I) {
        const std::string Entry = Item(F::Allocators.FKey, I);
        const json& Allocator = ObjectItem(Allocators, I, F::Allocators.FKey);
        Record.FMachine.FAllocators.emplace_back(Text(Allocator, F::AllocatorProgram, Entry),
                                                 Text(Allocator, F::AllocatorVersion, Entry));
      }
    }
    const json* Found = ObjectOr(Document, F::Machine, "");
    if (Found == nullptr) return;
    const json& Machine = *Found;
    const std::string Where = F::Machine.FKey;
    Record.FMachine.FKernelRelease = TextOr(Machine, F::KernelRelease, Where);
    Record.FMachine.FCoreCount = IntOr(Machine, F::CoreCount, Where, 0);
    Record.FProgramDir = TextOr(Machine, F::ProgramDir, Where);
    Record.FPinnedBusySeconds = TimeOr(Machine, F::PinnedBusySeconds, Where, -1.0);
    Record.FLauncherCpuSeconds = TimeOr(Machine, F::LauncherCpuSeconds, Where, 0.0);
    Record.FBusySpanSeconds = TimeOr(Machine, F::BusySpanSeconds, Where, 0.0);
    Record.FLoadAtStart = NumberOr(Machine, F::LoadAtStart, Where, 0.0);
    Record.FLoadAtEnd = NumberOr(Machine, F::LoadAtEnd, Where, 0.0);
    Record.FPinnedCpu = IntOr(Machine, F::PinnedCpu, Where, -1);
    if (Find(Machine, F::Probes) != nullptr) {
      const std::string ListWhere = At(Where, F::Probes);
      const json& Probes = Array(Machine, F::Probes, Where);
      for (std::size_t I = 0; I < Probes.size(); ++I) {
        const std::string Entry = Item(ListWhere, I);
        const json& Probe = ObjectItem(Probes, I, ListWhere);
        Record.FProbes.push_back({Int(Probe, F::ProbeCpu, Entry),
                                  Time(Need(Probe, F::ProbeSeconds, Entry), At(Entry, F::ProbeSeconds), true)});
      }
    }
  }

  // What every start of a cell, of this build or the other, records of its figures and
  // of how it ended. Absent fields keep the defaults of a start that ran.
  void StartFields(const json& Run, const std::string& Where, TStartRecord& Start) const {
    Start.FCommand = CommandFromLine(TextOr(Run, F::Command, Where));
    Start.FOutput = Texts(Run, F::Output, Where);
    Start.FErrorOutput = Texts(Run, F::ErrorOutput, Where);
    Start.FHaveResult = FlagOr(Run, F::Result, Where, false);
    Start.FSecondsText = TextOr(Run, F::SecondsText, Where);
    Start.FBpsText = TextOr(Run, F::BpsText, Where);
    Start.FFillrateText = TextOr(Run, F::FillrateText, Where);
    if (const json* Seconds = Find(Run, F::Seconds)) Start.FSeconds = Time(*Seconds, At(Where, F::Seconds), false);
    Start.FSecondsUnreadable = FlagOr(Run, F::SecondsUnreadable, Where, false);
    if (Find(Run, F::Samples) != nullptr) Start.FSamples = Times(Run, F::Samples, Where);
    if (Find(Run, F::CpuSamples) != nullptr) Start.FCpuSamples = Times(Run, F::CpuSamples, Where);
    if (Find(Run, F::Checksum) != nullptr) Start.FChecksum = Hex(Run, F::Checksum, Where);
    if (Find(Run, F::CodeFingerprint) != nullptr) {
      // Read back by the child's own line, so that the file holds what a child may print.
      const int64_t Begin = Whole(Run, F::CodeStart, Where);
      const std::string Line = std::string(CodeLinePrefix) + Text(Run, F::CodeFingerprint, Where) + " " +
                               CodeAddressText(static_cast<uint64_t>(Begin)) + " " +
                               std::to_string(Whole(Run, F::CodeBytes, Where));
      Start.FCode = ParseCodeLine(Line);
      if (!Start.FCode) Fail(At(Where, F::CodeFingerprint) + " is not 16 lower-case hexadecimal digits");
    }
    TChildOutcome& O = Start.FOutcome;
    O.FStarted = FlagOr(Run, F::Started, Where, true);
    O.FStartError = TextOr(Run, F::StartError, Where);
    O.FExited = Find(Run, F::ExitStatus) != nullptr;
    O.FExitStatus = IntOr(Run, F::ExitStatus, Where, 0);
    O.FSignal = IntOr(Run, F::Signal, Where, 0);
    O.FTimedOut = FlagOr(Run, F::TimedOut, Where, false);
    O.FOutputCut = FlagOr(Run, F::OutputCut, Where, false);
    O.FDescendantsEnded = FlagOr(Run, F::DescendantsEnded, Where, false);
    O.FUserSeconds = TimeOr(Run, F::UserSeconds, Where, 0.0);
    O.FSystemSeconds = TimeOr(Run, F::SystemSeconds, Where, 0.0);
    O.FInvoluntarySwitches = static_cast<long>(WholeOr(Run, F::InvoluntarySwitches, Where, 0));
    O.FWallSeconds = TimeOr(Run, F::StartWallSeconds, Where, 0.0);
    Start.FProbeSeconds = TimeOr(Run, F::StartProbeSeconds, Where, 0.0);
    Start.FErrorLines = Texts(Run, F::ErrorLines, Where);
    Figures(Start, Where);
  }

  // A start's figures hold together as the launcher took them from the child: the
  // seconds are their samples' median, the processor samples as many as the wall ones,
  // none beyond what one thread spends in its batch. (What the system counted for the
  // child is checked where its figures come in; files of hand-made figures carry none.)
  void Figures(const TStartRecord& Start, const std::string& Where) const {
    if (Start.FSeconds && !SecondsAgree(*Start.FSeconds, Start.FSamples))
      Fail(At(Where, F::Seconds) + " is " + json(*Start.FSeconds).dump() + ", not the median of its " +
           F::Samples.FKey);
    const std::vector<double>& Cpu = Start.FCpuSamples;
    if (Cpu.empty()) return;
    if (Cpu.size() != Start.FSamples.size())
      Fail(At(Where, F::CpuSamples) + " has " + std::to_string(Cpu.size()) + " values for the " +
           std::to_string(Start.FSamples.size()) + " of " + F::Samples.FKey);
    if (const std::optional<std::size_t> Batch = OverspentBatch(Start.FSamples, Cpu))
      Fail(Item(At(Where, F::CpuSamples), *Batch) + " is " + json(Cpu[*Batch]).dump() + ", more than one thread " +
           "spends in the " + json(Start.FSamples[*Batch]).dump() + " s of " + Item(F::Samples.FKey, *Batch));
  }

  // A start kept with its seconds alone (a file written by hand, or cut to the fields
  // a reader needs) printed its result line: the line is rebuilt from the seconds, as
  // the child would have printed it, so the start is not taken for a silent one.
  static void ResultFromSeconds(TStartRecord& Start, const TRunTest& Plan) {
    if (!Start.FSeconds || !Start.FOutput.empty() || !Start.FSecondsText.empty()) return;
    const TResultTexts Texts = ResultTexts(*Start.FSeconds, Plan.FWidth, Plan.FHeight, Plan.FCount);
    Start.FHaveResult = true;
    Start.FSecondsText = Texts.FSeconds;
    Start.FBpsText = Texts.FBps;
    Start.FFillrateText = Texts.FFillrate;
    Start.FOutput = {FormatResultLine(*Start.FSeconds, Plan.FWidth, Plan.FHeight, Plan.FCount)};
  }

  // The cells: the plan's tests in order (a test's number is the next one or one seen),
  // each mode with its starts, in the order the run made them.
  void Cells(const json& Document, TRunRecord& Record) const {
    const json& Cells = Array(Document, F::Cells, "");
    const std::vector<TRunTest> Planned = MakeTestPlan(Record.FPlan == "full");
    // Each start's order and where it stands in the record: they go there as they are
    // read and are put in order at the end, so that no second list of them is made.
    std::vector<std::pair<int64_t, std::size_t>> Orders;
    Record.FStarts.reserve(FKept->FStarts.size());
    for (std::size_t C = 0; C < Cells.size(); ++C) {
      const std::string Where = Item(F::Cells.FKey, C);
      const json& Cell = ObjectItem(Cells, C, F::Cells.FKey);
      TRunTest Plan;
      Plan.FAllocator = Text(Cell, F::Allocator, Where);
      if (std::none_of(Planned.begin(), Planned.end(),
                       [&](const TRunTest& Test) { return Test.FAllocator == Plan.FAllocator; }))
        Fail(At(Where, F::Allocator) + " is " + json(Plan.FAllocator).dump() + ", not an allocator of the " +
             Record.FPlan + " plan");
      Plan.FWidth = Whole(Cell, F::Width, Where);
      Plan.FHeight = Whole(Cell, F::Height, Where);
      Plan.FCount = Whole(Cell, F::Count, Where);
      // A cell without its program is the plan's program of its allocator.
      std::string Program;
      for (const TRunTest& Test : Planned)
        if (Test.FAllocator == Plan.FAllocator) Program = Test.FProgram;
      Plan.FProgram = TextOr(Cell, F::Program, Where, Program);
      std::size_t Test = Record.FTests.size();
      if (const json* Number = Find(Cell, F::Test)) {
        // A cell's test is one seen before it or the next.
        const auto Next = static_cast<int64_t>(Record.FTests.size()) + 1;
        if (!Number->is_number()) Missing(At(Where, F::Test));
        const bool Known = (Number->is_number_integer() || Number->is_number_unsigned())
                               ? Number->get<int64_t>() >= 1 && Number->get<int64_t>() <= Next
                               : false;
        if (!Known)
          Fail(At(Where, F::Test) + " is " + Number->dump() + ", not " +
               (Next == 1 ? std::string("1, the first cell's test")
                          : "a test number from 1 to " + std::to_string(Next) + " (a test before it or the next)"));
        Test = static_cast<std::size_t>(Number->get<int64_t>()) - 1;
        if (Test < Record.FTests.size() && Record.FTests[Test].FAllocator != Plan.FAllocator)
          Fail(At(Where, F::Allocator) + " is " + json(Plan.FAllocator).dump() + ", but test " +
               std::to_string(Test + 1) + " is " + Record.FTests[Test].FAllocator + "'s");
      } else {
        // A file written by hand may leave the number out: the test of the same program
        // at the same size.
        for (std::size_t I = 0; I < Record.FTests.size(); ++I) {
          const TRunTest& Seen = Record.FTests[I];
          if (Seen.FAllocator == Plan.FAllocator && Seen.FProgram == Plan.FProgram && Seen.FWidth == Plan.FWidth &&
              Seen.FHeight == Plan.FHeight && Seen.FCount == Plan.FCount)
            Test = I;
        }
      }
      // ... and without its caption is named as the plan names its tests.
      Plan.FCaption = TextOr(Cell, F::Caption, Where,
                             "Test " + std::to_string(Test + 1) + ", " + Plan.FAllocator + ": noise, " +
                                 Plan.Dimensions() + ", x" + std::to_string(Plan.FCount));
      if (Test == Record.FTests.size()) Record.FTests.push_back(std::move(Plan));
      const int ModeIndex = ModeOf(Cell, Where);
      std::vector<int>& Modes = Record.FTests[Test].FModes;
      if (std::find(Modes.begin(), Modes.end(), ModeIndex) != Modes.end())
        Fail(At(Where, F::Mode) + " is " + json(ModeAt(ModeIndex).FSwitch).dump() + ", a second time for test " +
             std::to_string(Test + 1));
      Modes.push_back(ModeIndex);
      if (Find(Cell, F::NotRunNeeds) != nullptr)
        Record.FUnsupported.push_back({static_cast<int>(Test), ModeIndex, Text(Cell, F::NotRunNeeds, Where)});
      const TRunTest& Of = Record.FTests[Test];
      const std::string RunsWhere = At(Where, F::Runs);
      const json& Runs = Array(Cell, F::Runs, Where);
      for (std::size_t R = 0; R < Runs.size(); ++R) {
        const std::string RunWhere = Item(RunsWhere, R);
        TKeptStart& Kept = StartItem(Runs, R, RunsWhere);
        const json& Run = Kept.FPlace;
        // Every start says what it measured, a time or null.
        if (Run.find(F::Seconds.FKey) == Run.end()) Missing(At(RunWhere, F::Seconds));
        const int Repetition = IntOr(Run, F::Repetition, RunWhere, static_cast<int>(R));
        TStartRecord Start = Take(Kept);
        Start.FTest = static_cast<int>(Test);
        Start.FMode = ModeIndex;
        Start.FRepetition = Repetition;
        if (Find(Run, F::Command) == nullptr)
          Start.FCommand = BuildChildCommand(Record.FProgramDir, Of.FProgram, ModeAt(ModeIndex).FSwitch, Of.SizeText());
        ResultFromSeconds(Start, Of);
        Orders.emplace_back(WholeOr(Run, F::Order, RunWhere, static_cast<int64_t>(Orders.size())),
                            Record.FStarts.size());
        Record.FStarts.push_back(std::move(Start));
        Kept.FPlace = json();
      }
    }
    // The plan's texts that the file does not carry (the window's progress lines).
    if (Planned.size() == Record.FTests.size())
      for (std::size_t I = 0; I < Planned.size(); ++I) {
        Record.FTests[I].FMemoLine = Planned[I].FMemoLine;
        Record.FTests[I].FSkipFill = Planned[I].FSkipFill;
      }
    std::stable_sort(Orders.begin(), Orders.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    PutInOrder(Record.FStarts, Orders);
  }

  // The test and mode of a start of the other build: a cell the run has.
  std::pair<int, int> CellOf(const json& Run, const std::string& Where, const TRunRecord& Record) const {
    const int Test = Int(Run, F::Test, Where, static_cast<int64_t>(Record.FTests.size())) - 1;
    const std::string Switch = Text(Run, F::Mode, Where);
    const TDrawingMode* Mode = FindModeBySwitch(Switch);
    const std::vector<int>& Modes = Record.FTests[static_cast<std::size_t>(Test)].FModes;
    if (Mode == nullptr || std::find(Modes.begin(), Modes.end(), ::ModeIndex(*Mode)) == Modes.end())
      Fail(At(Where, F::Mode) + " is " + json(Switch).dump() + ", not a mode of test " + std::to_string(Test + 1));
    return {Test, ::ModeIndex(*Mode)};
  }

  // The cell filter: a pattern as the command line takes it.
  void Filter(const json& Document, TRunRecord& Record) const {
    if (Find(Document, F::Filter) == nullptr) return;
    const std::string Filter = Text(Document, F::Filter, "");
    if (Filter.size() > static_cast<std::size_t>(LongestFilter))
      Fail(std::string(F::Filter.FKey) + " has " + std::to_string(Filter.size()) +
           " characters; a cell filter has at most " + std::to_string(LongestFilter));
    for (std::size_t I = 0; I < Filter.size(); ++I) {
      const auto Byte = static_cast<unsigned char>(Filter[I]);
      // C0, DEL, and the C1 controls as UTF-8 (0xC2 0x80 to 0xC2 0x9F).
      const bool Control =
          Byte < 0x20 || Byte == 0x7F ||
          (Byte == 0xC2 && I + 1 < Filter.size() && static_cast<unsigned char>(Filter[I + 1]) >= 0x80 &&
           static_cast<unsigned char>(Filter[I + 1]) <= 0x9F);
      if (Control)
        Fail(std::string(F::Filter.FKey) + " is " + json(Filter).dump() + ", a pattern with a control character");
    }
    Record.FFilter = Filter;
  }

  // How a comparison in rounds went: the rounds, why they ended, the time limit, the
  // plan the looks followed and each cell pair's rounds, a pair of the run's plan. A
  // run not in rounds has none of them but perhaps the filter.
  void Rounds(const json& Document, TRunRecord& Record) const {
    Filter(Document, Record);
    Record.FRounds = IntOr(Document, F::Rounds, "", 0);
    if (const json* End = Find(Document, F::EndedBy)) {
      const std::pair<const char*, TRoundsEnd> Names[] = {
          {"settled", TRoundsEnd::Settled},
          {"time", TRoundsEnd::TimeUp},
          {"bound", TRoundsEnd::Bound},
          {"stopped", TRoundsEnd::Stopped}};
      const auto Named = std::find_if(std::begin(Names), std::end(Names),
                                      [&](const auto& Name) { return End->is_string() && *End == Name.first; });
      if (Named == std::end(Names))
        Fail(std::string(F::EndedBy.FKey) + " is " + End->dump() + ", not one of \"settled\", \"time\", \"bound\" or \"stopped\"");
      Record.FEndedBy = Named->second;
    }
    Record.FMaxSeconds = NumberOr(Document, F::MaxTime, "", 0.0);
    // A file saved before the plan of the rounds was kept ran with the plan of then.
    const bool InRounds = Record.FRounds > 0;
    Record.FRoundRepetitions = IntOr(Document, F::RoundPairs, "", InRounds ? OldRoundPairs : 0);
    Record.FMaxRepetitions = IntOr(Document, F::MaxPairs, "", InRounds ? OldMaxPairs : 0);
    if (Find(Document, F::CellRounds) == nullptr) return;
    const json& Cells = Array(Document, F::CellRounds, "");
    // Each pair by its mode and size, found once: a saved run may hold thousands.
    std::map<std::pair<int, std::string>, TCellPair> Pairs;
    for (const TCellPair& Pair : PairCells(Record))
      Pairs.emplace(std::make_pair(Pair.FMode, TestOf(Record, Pair.AnyTest()).SizeText()), Pair);
    for (std::size_t C = 0; C < Cells.size(); ++C) {
      const std::string Where = Item(F::CellRounds.FKey, C);
      const json& Cell = ObjectItem(Cells, C, F::CellRounds.FKey);
      const int Mode = ModeOf(Cell, Where);
      const std::string Switch = ModeAt(Mode).FSwitch;
      const std::string Size = SizeText(Whole(Cell, F::Width, Where), Whole(Cell, F::Height, Where),
                                        Whole(Cell, F::Count, Where));
      const auto Pair = Pairs.find({Mode, Size});
      if (Pair == Pairs.end()) Fail(Where + " is " + Switch + " at " + Size + ", no cell of the run");
      for (const TCellRounds& Seen : Record.FCellRounds)
        if (Seen.FCell == Pair->second) Fail(Where + " is " + Switch + " at " + Size + " a second time");
      TCellRounds Rounds;
      Rounds.FCell = Pair->second;
      Rounds.FRounds = Int(Cell, F::LastRound, Where, Record.FRounds);
      Rounds.FRepetitions = Int(Cell, F::Repetitions, Where);
      Rounds.FSettled = FlagOr(Cell, F::Settled, Where, false);
      Rounds.FRunCorrelation = NumberOr(Cell, F::RunCorrelation, Where, -1.0);
      // Pairs are run in rounds: a cell with pairs ran in one, and one settled in one.
      if (Rounds.FRounds == 0 && (Rounds.FRepetitions > 0 || Rounds.FSettled))
        Fail(At(Where, F::LastRound) + " is 0 beside " +
             (Rounds.FSettled ? std::string("a settled cell") : std::to_string(Rounds.FRepetitions) + " repetitions"));
      Record.FCellRounds.push_back(Rounds);
    }
    // Rounds end settled only once no cell is left undecided.
    if (Record.FEndedBy == TRoundsEnd::Settled)
      for (std::size_t C = 0; C < Record.FCellRounds.size(); ++C)
        if (!Record.FCellRounds[C].FSettled)
          Fail(std::string(F::EndedBy.FKey) + " is \"settled\", but " + Item(F::CellRounds.FKey, C) +
               " is not settled");
  }

  // The comparisons a file keeps, by kind, with where each stands: before version 4
  // each at the top level in its own shape, since then each an entry of one list.
  struct TKept {
    const json* FAgainst = nullptr;
    std::string FAgainstWhere;
    const json* FBaseline = nullptr;
    std::string FBaselineWhere;
  };
  TKept Kept(const json& Document, int Version) const {
    TKept Result;
    if (Version < F::Comparisons.FSince) {
      Result.FAgainst = ObjectOr(Document, F::OldAgainst, "");
      Result.FAgainstWhere = F::OldAgainst.FKey;
      Result.FBaseline = ObjectOr(Document, F::OldBaseline, "");
      Result.FBaselineWhere = F::OldBaseline.FKey;
      return Result;
    }
    if (Find(Document, F::Comparisons) == nullptr) return Result;
    const json& List = Array(Document, F::Comparisons, "");
    for (std::size_t I = 0; I < List.size(); ++I) {
      const std::string Where = Item(F::Comparisons.FKey, I);
      const json& Entry = ObjectItem(List, I, F::Comparisons.FKey);
      const std::string Kind = Text(Entry, F::Kind, Where);
      const json** Slot = nullptr;
      std::string* SlotWhere = nullptr;
      if (Kind == ComparisonKindName(TComparisonKind::Build)) {
        Slot = &Result.FAgainst;
        SlotWhere = &Result.FAgainstWhere;
      } else if (Kind == ComparisonKindName(TComparisonKind::Baseline)) {
        Slot = &Result.FBaseline;
        SlotWhere = &Result.FBaselineWhere;
      } else if (Kind != ComparisonKindName(TComparisonKind::Allocators)) {
        Fail(At(Where, F::Kind) + " is " + json(Kind).dump() +
             ", not one of \"allocators\", \"against\" or \"baseline\"");
      }
      if (Slot == nullptr) continue;
      if (*Slot != nullptr) Fail(Where + " is a second comparison of kind " + json(Kind).dump());
      *Slot = &Entry;
      *SlotWhere = Where;
    }
    return Result;
  }

  // The other build's directory and starts, when the run compared itself with one.
  void Against(const json* Found, const std::string& Where, TRunRecord& Record) const {
    if (Found == nullptr) return;
    Record.FAgainstDir = Text(*Found, F::ProgramsDir, Where);
    if (Record.FAgainstDir.empty()) Fail(At(Where, F::ProgramsDir) + " is empty");
    // The other build ran each repetition this build did: the repeat, or over rounds
    // as many as a cell pair reached.
    int Repetitions = Record.FRepeat;
    for (const TCellRounds& Rounds : Record.FCellRounds) Repetitions = std::max(Repetitions, Rounds.FRepetitions);
    const std::string RunsWhere = At(Where, F::AgainstRuns);
    const json& Runs = Array(*Found, F::AgainstRuns, Where);
    for (std::size_t R = 0; R < Runs.size(); ++R) {
      const std::string RunWhere = Item(RunsWhere, R);
      TKeptStart& Kept = StartItem(Runs, R, RunsWhere);
      const json& Run = Kept.FPlace;
      const auto [Test, Mode] = CellOf(Run, RunWhere, Record);
      const int Repetition = Int(Run, F::Repetition, RunWhere, Repetitions - 1);
      TStartRecord Start = Take(Kept);
      Start.FTest = Test;
      Start.FMode = Mode;
      Start.FRepetition = Repetition;
      Record.FAgainstStarts.push_back(std::move(Start));
      Kept.FPlace = json();
    }
  }

  // The saved run the run was compared with, as the run read it.
  std::optional<TSavedRun> Baseline(const json* Found, const std::string& BaselineWhere) const {
    if (Found == nullptr || Find(*Found, F::Saved) == nullptr) return std::nullopt;
    const std::string Where = At(BaselineWhere, F::Saved);
    const json& Block = Object(*Found, F::Saved, BaselineWhere);
    TSavedRun Saved;
    Saved.FFile = Text(Block, F::SavedFile, Where);
    Saved.FCpuName = Text(Block, F::SavedProcessor, Where);
    Saved.FPlan = Text(Block, F::SavedPlan, Where);
    Saved.FRepeat = Int(Block, F::SavedRepeat, Where);
    const std::string CellsWhere = At(Where, F::SavedCells);
    const json& Cells = Array(Block, F::SavedCells, Where);
    for (std::size_t C = 0; C < Cells.size(); ++C) {
      const std::string Entry = Item(CellsWhere, C);
      const json& Cell = ObjectItem(Cells, C, CellsWhere);
      TSavedCell Saving;
      Saving.FAllocator = Text(Cell, F::Allocator, Entry);
      Saving.FMode = Text(Cell, F::Mode, Entry);
      Saving.FWidth = Whole(Cell, F::Width, Entry);
      Saving.FHeight = Whole(Cell, F::Height, Entry);
      Saving.FCount = Whole(Cell, F::Count, Entry);
      Saving.FSeconds = Times(Cell, F::SavedSeconds, Entry);
      Saving.FSamples = TimeLists(Cell, F::SavedSamples, Entry);
      if (Saving.FSamples.size() != Saving.FSeconds.size())
        Fail(At(Entry, F::SavedSamples) + " has " + std::to_string(Saving.FSamples.size()) + " lists for " +
             std::to_string(Saving.FSeconds.size()) + " times");
      // The processor times, saved since version 3: one per run, or none.
      if (Find(Cell, F::SavedCpuSeconds) != nullptr) {
        Saving.FCpuSeconds = Times(Cell, F::SavedCpuSeconds, Entry);
        const std::size_t Lists = Array(Cell, F::SavedCpuSamples, Entry).size();
        if (Saving.FCpuSeconds.size() != Saving.FSeconds.size() || Lists != Saving.FSeconds.size())
          Fail(At(Entry, F::SavedCpuSeconds) + " and " + At(Entry, F::SavedCpuSamples) + " have " +
               std::to_string(Saving.FCpuSeconds.size()) + " and " + std::to_string(Lists) + " entries for " +
               std::to_string(Saving.FSeconds.size()) + " times");
        Saving.FCpuSamples = TimeLists(Cell, F::SavedCpuSamples, Entry);
      }
      Saved.FCells.push_back(std::move(Saving));
    }
    if (const json* References = Find(Block, F::SavedReferences))
      Saved.FReferences = this->References(*References, At(Where, F::SavedReferences));
    if (TKeptList* Shares = KeptList(Need(Block, F::Shares, Where))) {
      if (Shares->FFault) Number(*Shares->FFault, F::Shares, At(Where, F::Shares));
      Saved.FShares = std::move(Shares->FNumbers);
    } else {
      for (const json& Share : Array(Block, F::Shares, Where))
        Saved.FShares.push_back(Number(Share, F::Shares, At(Where, F::Shares)));
    }
    return Saved;
  }

  TResultFile Read(const json& Document) const {
    const int FileVersion = Version(Document);
    TResultFile File;
    TRunRecord& Record = File.FRecord;
    Processor(Document, Record);
    Machine(Document, Record);
    Record.FPlan = Text(Document, F::Plan, "");
    if (Record.FPlan != "fixed" && Record.FPlan != "full")
      Fail(std::string(F::Plan.FKey) + " is " + json(Record.FPlan).dump() + ", not \"fixed\" or \"full\"");
    Record.FRepeat = Int(Document, F::Repeat, "");
    Record.FStartTime = TextOr(Document, F::StartTime, "");
    Record.FWallSeconds = TimeOr(Document, F::WallSeconds, "", 0.0);
    Record.FEndError = TextOr(Document, F::EndError, "");
    // A file saved before runs measured the reference workloads holds none.
    Record.FReferences.FVersion = 0;
    if (const json* References = Find(Document, F::References))
      Record.FReferences = this->References(*References, F::References.FKey);
    Cells(Document, Record);
    Rounds(Document, Record);
    const TKept Comparisons = Kept(Document, FileVersion);
    Against(Comparisons.FAgainst, Comparisons.FAgainstWhere, Record);
    File.FBaseline = Baseline(Comparisons.FBaseline, Comparisons.FBaselineWhere);
    File.FMinEffect = OldMinEffect;
    if (const json* MinEffect = Find(Document, F::MinEffect))
      File.FMinEffect = Number(*MinEffect, F::MinEffect, F::MinEffect.FKey);
    File.FClock = OldClock;
    // Every file since the clock was chosen names it: a run judged on one clock is not
    // redrawn on another in silence.
    if (FileVersion >= F::Clock.FSince) Need(Document, F::Clock, "");
    if (const json* Clock = Find(Document, F::Clock)) {
      const std::optional<TClock> Named = Clock->is_string() ? ClockNamed(Clock->get<std::string>()) : std::nullopt;
      if (!Named) Fail(std::string(F::Clock.FKey) + " is " + Clock->dump() + ", not \"cpu\" or \"wall\"");
      File.FClock = *Named;
    }
    // The error lines the file lists are those of its runs: a list of other lines, or
    // of lines that are no texts, would draw a run with errors as clean.
    if (Find(Document, F::Errors) != nullptr && Texts(Document, F::Errors, "") != RunErrorLines(Record))
      Fail(std::string(F::Errors.FKey) + " does not hold the error_lines of its runs");
    Texts(Document, F::Warnings, "");
    return File;
  }

  // A start's object read as soon as it ends: its fields now, with the problem they
  // have kept for when the start is taken, and the keys its cell or comparison reads.
  TKeptStart ReadStart(json& Run, const std::string& Where) const {
    TKeptStart Kept;
    Kept.FStart = std::make_unique<TStartRecord>();
    try {
      StartFields(Run, Where, *Kept.FStart);
    } catch (const TResultFileError&) {
      Kept.FError = std::current_exception();
    }
    Kept.FPlace = json::object();
    for (const TField* Field : {&F::Test, &F::Mode, &F::Repetition, &F::Order, &F::Seconds, &F::Command})
      if (const auto Found = Run.find(Field->FKey); Found != Run.end()) Kept.FPlace[Field->FKey] = std::move(*Found);
    return Kept;
  }

private:
  std::string FName;
  TKeptParts* FKept;

  TKeptList* KeptList(const json& Value) const {
    return IsKept(Value, TKeptKind::List) ? &FKept->FLists[Value.get_binary().subtype()] : nullptr;
  }
  // The start at Index of a list of starts; an item that was no object is none.
  TKeptStart& StartItem(const json& List, std::size_t Index, const std::string& Where) const {
    if (!IsKept(List[Index], TKeptKind::Start)) Missing(Item(Where, Index));
    return FKept->FStarts[List[Index].get_binary().subtype()];
  }
  static TStartRecord Take(TKeptStart& Kept) {
    if (Kept.FError) std::rethrow_exception(Kept.FError);
    TStartRecord Start = std::move(*Kept.FStart);
    Kept.FStart.reset();
    return Start;
  }
  // Puts the start Orders[I] names at I, one cycle of the permutation at a time.
  static void PutInOrder(std::vector<TStartRecord>& Starts, const std::vector<std::pair<int64_t, std::size_t>>& Orders) {
    std::vector<bool> Placed(Starts.size(), false);
    for (std::size_t First = 0; First < Starts.size(); ++First) {
      if (Placed[First]) continue;
      TStartRecord Held = std::move(Starts[First]);
      for (std::size_t To = First;;) {
        Placed[To] = true;
        const std::size_t From = Orders[To].second;
        if (From == First) {
          Starts[To] = std::move(Held);
          break;
        }
        Starts[To] = std::move(Starts[From]);
        To = From;
      }
    }
  }

  // "\"/dir/bench_std.exe\" /mode=draw /size=256x256@2000" back into its parts.
  static TChildCommand CommandFromLine(const std::string& Line) {
    TChildCommand Command;
    std::size_t Rest = 0;
    if (Line.size() >= 2 && Line[0] == '"') {
      const std::size_t Quote = Line.find('"', 1);
      Command.FProgram = Line.substr(1, Quote == std::string::npos ? std::string::npos : Quote - 1);
      Rest = Quote == std::string::npos ? Line.size() : Quote + 1;
    }
    std::istringstream Arguments(Line.substr(Rest));
    for (std::string Argument; Arguments >> Argument;) Command.FArguments.push_back(Argument);
    return Command;
  }
};

}  // namespace

namespace {

// A result file's bytes one at a time for the parser, read a piece at a time.
class TByteStream {
public:
  explicit TByteStream(const TResultBytes& Bytes) : FBytes(Bytes), FBuffer(64 * 1024) {}

  bool AtEnd() {
    if (FAt < FEnd) return false;
    if (!FDone) Fill();
    return FAt >= FEnd;
  }
  const char& Current() const { return FBuffer[FAt]; }
  void Advance() { ++FAt; }
  // The bytes not read yet of those the file had when it was opened.
  std::size_t Left() const {
    const std::size_t Read = FBefore + FAt;
    return FBytes.FExpected > Read ? FBytes.FExpected - Read : 0;
  }

private:
  void Fill() {
    FBefore += FEnd;
    FAt = 0;
    FEnd = FBytes.FRead(FBuffer.data(), FBuffer.size());
    FDone = FEnd == 0;
  }

  const TResultBytes& FBytes;
  std::vector<char> FBuffer;
  std::size_t FAt = 0;
  std::size_t FEnd = 0;
  std::size_t FBefore = 0;
  bool FDone = false;
};

// The stream as the parser takes its input: a pair of iterators, the second the end.
class TByteIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TByteIterator() = default;
  explicit TByteIterator(TByteStream& Stream) : FStream(&Stream) {}

  const char& operator*() const { return FStream->Current(); }
  TByteIterator& operator++() {
    FStream->Advance();
    return *this;
  }
  bool operator==(const TByteIterator& Other) const { return Done() == Other.Done(); }
  bool operator!=(const TByteIterator& Other) const { return !(*this == Other); }

private:
  bool Done() const { return FStream == nullptr || FStream->AtEnd(); }
  TByteStream* FStream = nullptr;
};

// The one pass over the text. It stops at the first syntax error, at a number no
// double can hold (naming the field it was meant for), at a key given twice, at
// nesting deeper than a result file has and at more values than one holds. What the
// reader reads is kept: the long lists and the starts as TKeptParts keeps them, the rest
// (the header, the processor, each cell without its starts, the comparisons' saved
// runs) as a document. What it does not read is checked as it passes and never
// kept: the run's warnings and answer, and each comparison's cells, rule and drift,
// which the views word anew from the record.
class TRunParser {
public:
  TRunParser(const TFieldReader& Reader, TKeptParts& Kept, TByteStream& Bytes)
      : FReader(Reader), FKept(Kept), FBytes(Bytes) {}

  std::string FProblem;
  // The document as kept; null when the file holds no object.
  json FDocument;

  bool null() { return Scalar(json(nullptr)); }
  bool boolean(bool Flag) { return Scalar(json(Flag)); }
  bool number_integer(json::number_integer_t Number) { return Scalar(json(Number)); }
  bool number_unsigned(json::number_unsigned_t Number) { return Scalar(json(Number)); }
  bool number_float(json::number_float_t Number, const json::string_t&) { return Scalar(json(Number)); }
  bool string(json::string_t& Text) {
    if (FPassing == TPassing::Lines) return Value();
    return Scalar(json(std::move(Text)));
  }
  bool binary(json::binary_t&) { return Scalar(json()); }
  bool start_object(std::size_t) { return Passing() && Open(false); }
  bool key(json::string_t& Key) {
    TFrame& Frame = FFrames.back();
    // The parser would keep the last of two equal keys: a file that says two things of
    // one field says neither.
    if (!Frame.FKeys.insert(Key).second) {
      Frame.FKey = Key;
      FProblem = Path() + " is given twice";
      return false;
    }
    Frame.FKey = std::move(Key);
    Frame.FPassed = Passed(Frame);
    // The run's warnings are the views' words, written for the reader of the file and
    // worded anew from the record when it is drawn: checked as they pass, never kept.
    if (FFrames.size() == 1 && Frame.FKey == PassedLines) FPassing = TPassing::Awaited;
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) {
    if (FPassing == TPassing::Awaited) {
      FPassing = TPassing::Lines;
      return Open(true);
    }
    return Passing() && Open(true);
  }
  bool end_array() {
    if (FPassing == TPassing::Lines) FPassing = TPassing::None;
    return Close();
  }
  bool parse_error(std::size_t, const std::string& Token, const json::exception& Error) {
    // 406: a number beyond any double, 1e999 or -1e400.
    if (Error.id == 406) FProblem = Path() + " is " + Token + ", not a number a double can hold";
    else FProblem = std::string("not JSON (") + Error.what() + ")";
    return false;
  }

private:
  // The key whose lines pass unkept, and where the pass stands: none, its value
  // awaited (a list), within the list (texts only).
  static constexpr const char* PassedLines = "warnings";
  enum class TPassing { None, Awaited, Lines };
  TPassing FPassing = TPassing::None;
  // Any value but the list of texts expected where lines pass is refused.
  bool Passing() {
    if (FPassing == TPassing::None) return true;
    FProblem = std::string("lacks ") + PassedLines + " or it has the wrong type";
    return false;
  }

  struct TFrame {
    bool FArray = false;
    std::size_t FIndex = 0;
    std::string FKey;
    std::set<std::string> FKeys;
    // The key it stands under; an item of a list has the list's.
    std::string FName;
    bool FItem = false;
    // Where its values go: the container kept, a kept list, or nowhere.
    json* FInto = nullptr;
    std::optional<std::size_t> FList;
    // The value of the key now read passes unkept.
    bool FPassed = false;
    // A list of starts, or a start's object.
    bool FStarts = false;
    bool FStart = false;
  };
  std::vector<TFrame> FFrames;
  const TFieldReader& FReader;
  TKeptParts& FKept;
  TByteStream& FBytes;
  std::size_t FValues = 0;
  // The start being read, where it stands, and the kept lists before it.
  json FStartObject;
  std::string FStartWhere;
  std::size_t FListsBefore = 0;

  // Where the value being read goes: "cells[3].width".
  std::string Path() const {
    std::string Where;
    for (const TFrame& Frame : FFrames) {
      if (Frame.FArray) {
        Where.append(1, '[').append(std::to_string(Frame.FIndex)).append(1, ']');
      } else {
        if (!Where.empty()) Where.append(1, '.');
        Where.append(Frame.FKey);
      }
    }
    return Where.empty() ? "the document" : Where;
  }

  bool Value() {
    if (!FFrames.empty() && FFrames.back().FArray) ++FFrames.back().FIndex;
    if (++FValues > MaxResultFileValues) {
      FProblem = "more than " + std::to_string(MaxResultFileValues) + " values; a result file has fewer";
      return false;
    }
    return true;
  }

  // What the reader never reads: the warnings, the answer and the old allocator
  // comparison at the top, and a comparison's cells, rule, drift and warnings.
  bool Passed(const TFrame& Object) const {
    const std::string& Key = Object.FKey;
    if (FFrames.size() == 1)
      return Key == PassedLines || Key == F::Answer.FKey || Key == F::AnswerFigures.FKey || Key == F::OldAllocators.FKey ||
             Key == F::OldAllocatorRule.FKey;
    const bool Comparison = (FFrames.size() == 3 && Object.FItem && Object.FName == F::Comparisons.FKey) ||
                            (FFrames.size() == 2 && (Object.FName == F::OldAgainst.FKey ||
                                                     Object.FName == F::OldBaseline.FKey));
    return Comparison && (Key == F::ComparisonCells.FKey || Key == F::Rule.FKey || Key == F::Drift.FKey ||
                          Key == F::BaselineWarnings.FKey);
  }

  // The check of the list that starts under Parent, when it is one kept as a list.
  std::optional<TItemCheck> ListCheck(const TFrame& Parent) const {
    const auto Is = [](const std::string& Name, const TField& Field) { return Name == Field.FKey; };
    if (Parent.FArray) {
      // A saved cell's samples: a list of lists, one per run.
      const TFrame* Cell = FFrames.size() >= 2 ? &FFrames[FFrames.size() - 2] : nullptr;
      if ((Is(Parent.FName, F::SavedSamples) || Is(Parent.FName, F::SavedCpuSamples)) && Cell != nullptr &&
          Cell->FItem && Is(Cell->FName, F::SavedCells))
        return TItemCheck::Time;
      return std::nullopt;
    }
    const std::string& Key = Parent.FKey;
    if (Parent.FStart) {
      if (Is(Key, F::Samples) || Is(Key, F::CpuSamples)) return TItemCheck::Time;
      if (Is(Key, F::Output) || Is(Key, F::ErrorOutput) || Is(Key, F::ErrorLines)) return TItemCheck::Text;
    }
    if (Parent.FItem && Is(Parent.FName, F::SavedCells) && (Is(Key, F::SavedSeconds) || Is(Key, F::SavedCpuSeconds)))
      return TItemCheck::Time;
    if (Parent.FItem && Is(Parent.FName, F::Workloads) &&
        (Is(Key, F::WorkloadSeconds) || Is(Key, F::WorkloadCpuSeconds)))
      return TItemCheck::Time;
    if (!Parent.FItem && Is(Parent.FName, F::Saved) && Is(Key, F::Shares)) return TItemCheck::Share;
    if (FFrames.size() == 1 && Is(Key, F::Errors)) return TItemCheck::Text;
    return std::nullopt;
  }

  // Puts a value kept where Parent holds its values; returns it.
  static json& Attach(TFrame& Parent, json&& Value) {
    if (Parent.FArray) {
      Parent.FInto->push_back(std::move(Value));
      return Parent.FInto->back();
    }
    json& Slot = (*Parent.FInto)[Parent.FKey];
    Slot = std::move(Value);
    return Slot;
  }

  bool Scalar(json&& Item) {
    if (!Passing() || !Value()) return false;
    if (FFrames.empty()) {
      FDocument = std::move(Item);
      return true;
    }
    TFrame& Top = FFrames.back();
    if (Top.FList) {
      Keep(FKept.FLists[*Top.FList], std::move(Item));
      return true;
    }
    if (Top.FInto != nullptr && !Top.FPassed) Attach(Top, std::move(Item));
    return true;
  }

  // A list past a few thousand numbers is given room at once for as many as the rest
  // of the file can hold (a number and its comma take two bytes at least), so that it
  // is not copied each time it doubles; room it did not take is given back at its end.
  static constexpr std::size_t FewItems = 65536;

  void Keep(TKeptList& List, json&& Item) {
    if (!Fits(List.FCheck, Item)) {
      if (!List.FFault) List.FFault = std::move(Item);
      return;
    }
    if (List.FCheck == TItemCheck::Text) {
      List.FTexts.push_back(BoundedText(std::move(Item.get_ref<std::string&>()), LongestLine));
      return;
    }
    if (List.FNumbers.size() == FewItems) List.FNumbers.reserve(FewItems + FBytes.Left() / 2 + 1);
    List.FNumbers.push_back(Item.get<double>());
  }

  bool Open(bool Array) {
    if (FFrames.size() >= static_cast<std::size_t>(MaxResultFileDepth)) {
      FProblem = Path() + " is nested deeper than the " + std::to_string(MaxResultFileDepth) +
                 " levels a result file has";
      return false;
    }
    TFrame Frame;
    Frame.FArray = Array;
    Place(Frame);
    FFrames.push_back(std::move(Frame));
    return true;
  }

  // Where the values of a new object or list go.
  void Place(TFrame& Frame) {
    if (FFrames.empty()) {
      // A document that is no object is no result file, which the reader says.
      if (!Frame.FArray) {
        FDocument = json::object();
        Frame.FInto = &FDocument;
      }
      return;
    }
    TFrame& Parent = FFrames.back();
    if (Parent.FList) {
      // A list of numbers or texts holds no list or object: the first is its fault.
      TKeptList& List = FKept.FLists[*Parent.FList];
      if (!List.FFault) List.FFault = Frame.FArray ? json::array() : json::object();
      return;
    }
    if (Parent.FInto == nullptr || Parent.FPassed) return;
    Frame.FItem = Parent.FArray;
    Frame.FName = Parent.FArray ? Parent.FName : Parent.FKey;
    if (Frame.FArray) {
      if (const std::optional<TItemCheck> Check = ListCheck(Parent)) {
        Frame.FList = FKept.FLists.size();
        FKept.FLists.push_back(TKeptList{*Check, {}, {}, {}});
        Attach(Parent, KeptMark(TKeptKind::List, *Frame.FList));
        return;
      }
    } else if (Parent.FStarts) {
      // A start, read when its object ends; the path names it as the reader does.
      FStartWhere = Path();
      FListsBefore = FKept.FLists.size();
      FStartObject = json::object();
      Frame.FInto = &FStartObject;
      Frame.FStart = true;
      return;
    }
    Frame.FInto = &Attach(Parent, Frame.FArray ? json::array() : json::object());
    Frame.FStarts = Frame.FArray && !Parent.FArray && Parent.FKey == F::Runs.FKey &&
                    std::none_of(FFrames.begin(), FFrames.end(), [](const TFrame& Open) { return Open.FStart; });
  }

  bool Close() {
    TFrame& Top = FFrames.back();
    if (Top.FList) {
      std::vector<double>& Numbers = FKept.FLists[*Top.FList].FNumbers;
      if (Numbers.capacity() > FewItems && Numbers.capacity() - Numbers.size() > Numbers.size() / 2)
        Numbers.shrink_to_fit();
    }
    if (Top.FStart) {
      TKeptStart Start = FReader.ReadStart(FStartObject, FStartWhere);
      // Its lists are in the start now, or not needed.
      FKept.FLists.resize(FListsBefore);
      FStartObject = json();
      FFrames[FFrames.size() - 2].FInto->push_back(KeptMark(TKeptKind::Start, FKept.FStarts.size()));
      FKept.FStarts.push_back(std::move(Start));
    }
    FFrames.pop_back();
    return Value();
  }
};

}  // namespace

TResultFile DecodeRun(const TResultBytes& Bytes, const std::string& Name) {
  TKeptParts Kept;
  const TFieldReader Reader(Name, Kept);
  TByteStream Stream(Bytes);
  TRunParser Parser(Reader, Kept, Stream);
  if (!json::sax_parse(TByteIterator(Stream), TByteIterator(), &Parser)) Reader.Fail(Parser.FProblem);
  return Reader.Read(Parser.FDocument);
}
