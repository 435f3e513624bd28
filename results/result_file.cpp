// The guarded reader of result files: the file's kind and size, the JSON's depth, the
// layout version, then every field by type and range into the run's record.
#include "result_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bounded_text.h"
#include "drawing_modes.h"
#include "processor_flags.h"
#include "record_limits.h"
#include "run_plan.h"
#include "saved_run.h"

namespace {

using nlohmann::json;

// The ranges a field of a run can take. Sides and counts are the children's own limits;
// a time is at least the resolution of the samples' twelve decimals (a child's seconds
// have four: 0.0001 is a time) and at most about four months.
constexpr int64_t LargestSide = 16384;
constexpr int64_t LargestCount = 1000000000;
constexpr int64_t LargestRepeat = MostRepeat;
constexpr double SmallestTime = 1e-12;
constexpr double LargestTime = 1e7;
constexpr int64_t LargestCpu = 1 << 20;
constexpr double LargestLoad = 1e6;
// A share of the processor over a start's wall time: one processor's worth, or more
// for a child with threads; no child has a thousand.
constexpr double LargestShare = 1000.0;
constexpr int64_t LargestInt = std::numeric_limits<int>::max();
// A comparison in rounds: at most a round per repetition, a time limit of a day, and a
// cell filter as long as a pattern given on a command line may be.
constexpr int64_t LargestRounds = MostRounds;
constexpr std::size_t LongestFilter = 200;

// The whole content of a regular file of at most MaxResultFileBytes. A device, a FIFO,
// a socket or a directory is refused before a byte is read, so that /dev/zero cannot
// grow memory and a FIFO without a writer cannot hang the run.
std::string ReadGuarded(const std::string& Path, const std::string& Name) {
  // Non-blocking, so that opening a FIFO returns at once; the check below refuses it.
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) throw TResultFileError(Name + ": cannot read it: " + std::strerror(errno));
  struct TCloser {
    int FFd;
    ~TCloser() { ::close(FFd); }
  } Closer{Fd};
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) throw TResultFileError(Name + ": cannot read it: " + std::strerror(errno));
  if (!S_ISREG(Info.st_mode)) {
    const char* Kind = S_ISDIR(Info.st_mode)    ? "a directory"
                       : S_ISFIFO(Info.st_mode) ? "a FIFO"
                       : S_ISCHR(Info.st_mode)  ? "a character device"
                       : S_ISBLK(Info.st_mode)  ? "a block device"
                                                : "a socket";
    throw TResultFileError(Name + ": " + Kind + ", not a regular file");
  }
  const std::string Limit = "a result file has at most " + std::to_string(MaxResultFileBytes / (1024 * 1024)) + " MiB";
  if (Info.st_size > MaxResultFileBytes)
    throw TResultFileError(Name + ": " + std::to_string(Info.st_size) + " bytes; " + Limit);
  constexpr auto Largest = static_cast<std::size_t>(MaxResultFileBytes);
  std::string Content;
  Content.resize(static_cast<std::size_t>(Info.st_size) + 1);
  std::size_t Got = 0;
  // The file may grow while it is read: one byte more than the limit tells.
  for (;;) {
    if (Got == Content.size()) {
      if (Content.size() > Largest) throw TResultFileError(Name + ": it grew while it was read; " + Limit);
      Content.resize(std::min(Content.size() * 2, Largest + 1));
    }
    const ssize_t Count = ::read(Fd, Content.data() + Got, Content.size() - Got);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) throw TResultFileError(Name + ": cannot read it: " + std::strerror(errno));
    if (Count == 0) break;
    Got += static_cast<std::size_t>(Count);
  }
  Content.resize(Got);
  return Content;
}

// The one pass over the text that builds the document: it stops at the first syntax
// error, at a number no double can hold (naming the field it was meant for), at nesting
// deeper than a result file has and at more values than one holds, so that the
// document stays within a few times the file's size.
class TShapeCheck {
public:
  explicit TShapeCheck(json& Document) : FDocument(Document, false) {}

  std::string FProblem;

  bool null() { return Value() && FDocument.null(); }
  bool boolean(bool Flag) { return Value() && FDocument.boolean(Flag); }
  bool number_integer(json::number_integer_t Number) { return Value() && FDocument.number_integer(Number); }
  bool number_unsigned(json::number_unsigned_t Number) { return Value() && FDocument.number_unsigned(Number); }
  bool number_float(json::number_float_t Number, const json::string_t& Text) {
    return Value() && FDocument.number_float(Number, Text);
  }
  bool string(json::string_t& Text) { return Value() && FDocument.string(Text); }
  bool binary(json::binary_t& Bytes) { return Value() && FDocument.binary(Bytes); }
  bool start_object(std::size_t Size) { return Open(false) && FDocument.start_object(Size); }
  bool key(json::string_t& Key) {
    FFrames.back().FKey = Key;
    return FDocument.key(Key);
  }
  bool end_object() { return Close() && FDocument.end_object(); }
  bool start_array(std::size_t Size) { return Open(true) && FDocument.start_array(Size); }
  bool end_array() { return Close() && FDocument.end_array(); }
  bool parse_error(std::size_t, const std::string& Token, const json::exception& Error) {
    // 406: a number beyond any double, 1e999 or -1e400.
    if (Error.id == 406) FProblem = Path() + " is " + Token + ", not a number a double can hold";
    else FProblem = std::string("not JSON (") + Error.what() + ")";
    return false;
  }

private:
  struct TFrame {
    bool FArray = false;
    std::size_t FIndex = 0;
    std::string FKey;
  };
  std::vector<TFrame> FFrames;
  nlohmann::detail::json_sax_dom_parser<json> FDocument;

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
  std::size_t FValues = 0;

  bool Value() {
    if (!FFrames.empty() && FFrames.back().FArray) ++FFrames.back().FIndex;
    if (++FValues > MaxResultFileValues) {
      FProblem = "more than " + std::to_string(MaxResultFileValues) + " values; a result file has fewer";
      return false;
    }
    return true;
  }
  bool Open(bool Array) {
    if (FFrames.size() >= static_cast<std::size_t>(MaxResultFileDepth)) {
      FProblem = Path() + " is nested deeper than the " + std::to_string(MaxResultFileDepth) +
                 " levels a result file has";
      return false;
    }
    FFrames.push_back({Array, 0, {}});
    return true;
  }
  bool Close() {
    FFrames.pop_back();
    return Value();
  }
};

// Reads a checked document into the record, each field by type and range. Where names
// the object a field is read from: "cells[3]"; the empty text is the document itself.
class TFieldReader {
public:
  explicit TFieldReader(std::string Name) : FName(std::move(Name)) {}

  [[noreturn]] void Fail(const std::string& Problem) const { throw TResultFileError(FName + ": " + Problem); }

  static std::string At(const std::string& Where, const std::string& Key) {
    return Where.empty() ? Key : Where + "." + Key;
  }
  static std::string Item(const std::string& Where, std::size_t Index) {
    return Where + "[" + std::to_string(Index) + "]";
  }

  [[noreturn]] void Missing(const std::string& Field) const { Fail("lacks " + Field + " or it has the wrong type"); }

  // The field Key of Object, or null when absent or null.
  static const json* Find(const json& Object, const char* Key) {
    const auto Found = Object.find(Key);
    return Found == Object.end() || Found->is_null() ? nullptr : &*Found;
  }
  const json& Need(const json& Object, const char* Key, const std::string& Where) const {
    const json* Found = Find(Object, Key);
    if (Found == nullptr) Missing(At(Where, Key));
    return *Found;
  }
  const json& Object(const json& Parent, const char* Key, const std::string& Where) const {
    const json& Found = Need(Parent, Key, Where);
    if (!Found.is_object()) Missing(At(Where, Key));
    return Found;
  }
  const json& Array(const json& Parent, const char* Key, const std::string& Where) const {
    const json& Found = Need(Parent, Key, Where);
    if (!Found.is_array()) Missing(At(Where, Key));
    return Found;
  }
  const json& ObjectItem(const json& List, std::size_t Index, const std::string& Where) const {
    if (!List[Index].is_object()) Missing(Item(Where, Index));
    return List[Index];
  }

  std::string Text(const json& Object, const char* Key, const std::string& Where) const {
    const json& Found = Need(Object, Key, Where);
    if (!Found.is_string()) Missing(At(Where, Key));
    return BoundedText(Found.get<std::string>(), LongestText);
  }
  std::string TextOr(const json& Object, const char* Key, const std::string& Where, std::string Default = {}) const {
    return Find(Object, Key) != nullptr ? Text(Object, Key, Where) : Default;
  }
  std::vector<std::string> Texts(const json& Object, const char* Key, const std::string& Where) const {
    std::vector<std::string> Result;
    if (Find(Object, Key) == nullptr) return Result;
    for (const json& Value : Array(Object, Key, Where)) {
      if (!Value.is_string()) Missing(At(Where, Key));
      Result.push_back(BoundedText(Value.get<std::string>(), LongestLine));
    }
    return Result;
  }
  bool FlagOr(const json& Object, const char* Key, const std::string& Where, bool Default) const {
    const json* Found = Find(Object, Key);
    if (Found == nullptr) return Default;
    if (!Found->is_boolean()) Missing(At(Where, Key));
    return Found->get<bool>();
  }

  // A whole number from Low to High: a JSON integer or a number with no fraction.
  int64_t Whole(const json& Value, int64_t Low, int64_t High, const std::string& Field) const {
    if (!Value.is_number()) Missing(Field);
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
      Fail(Field + " is " + Value.dump() + ", not a whole number from " + std::to_string(Low) + " to " +
           std::to_string(High));
    return Result;
  }
  int64_t Whole(const json& Object, const char* Key, int64_t Low, int64_t High, const std::string& Where) const {
    return Whole(Need(Object, Key, Where), Low, High, At(Where, Key));
  }
  int64_t WholeOr(const json& Object, const char* Key, int64_t Low, int64_t High, const std::string& Where,
                  int64_t Default) const {
    const json* Found = Find(Object, Key);
    return Found == nullptr ? Default : Whole(*Found, Low, High, At(Where, Key));
  }
  int Int(const json& Object, const char* Key, int64_t Low, int64_t High, const std::string& Where) const {
    return static_cast<int>(Whole(Object, Key, Low, High, Where));
  }
  int IntOr(const json& Object, const char* Key, int64_t Low, int64_t High, const std::string& Where,
            int Default) const {
    return static_cast<int>(WholeOr(Object, Key, Low, High, Where, Default));
  }

  // A number from Low to High.
  double Number(const json& Value, double Low, double High, const std::string& Field) const {
    if (!Value.is_number()) Missing(Field);
    const double Result = Value.get<double>();
    if (!(Result >= Low && Result <= High))
      Fail(Field + " is " + Value.dump() + ", not a number from " + json(Low).dump() + " to " + json(High).dump());
    return Result;
  }
  double NumberOr(const json& Object, const char* Key, double Low, double High, const std::string& Where,
                  double Default) const {
    const json* Found = Find(Object, Key);
    return Found == nullptr ? Default : Number(*Found, Low, High, At(Where, Key));
  }

  // A time a run can take; 0 where Zero allows it (nothing measured: a start that never
  // ran, a figure not taken). Holds: the field is a list and Value one of its items.
  double Time(const json& Value, const std::string& Field, bool Zero, bool Holds = false) const {
    if (!Value.is_number()) Missing(Field);
    const double Result = Value.get<double>();
    if (!(Zero && Result == 0.0) && !(Result >= SmallestTime && Result <= LargestTime))
      Fail(Field + (Holds ? " holds " : " is ") + Value.dump() + ", not a time a run can take");
    return Result;
  }
  double TimeOr(const json& Object, const char* Key, const std::string& Where, double Default) const {
    const json* Found = Find(Object, Key);
    return Found == nullptr ? Default : Time(*Found, At(Where, Key), true);
  }
  std::vector<double> Times(const json& Object, const char* Key, const std::string& Where) const {
    std::vector<double> Result;
    for (const json& Value : Array(Object, Key, Where)) Result.push_back(Time(Value, At(Where, Key), false, true));
    return Result;
  }

  // Hexadecimal digits, at most eight: a checksum or a processor signature.
  uint32_t Hex(const json& Object, const char* Key, const std::string& Where, const char* Prefix) const {
    const std::string Field = At(Where, Key);
    const std::string Value = Text(Object, Key, Where);
    const std::size_t Skip = std::strlen(Prefix);
    const std::string Digits = Value.rfind(Prefix, 0) == 0 ? Value.substr(Skip) : std::string();
    if (Digits.empty() || Digits.size() > 8 || Digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Fail(Field + " is " + json(Value).dump() + ", not " + (Skip > 0 ? "0x and " : "") + "up to 8 hexadecimal digits");
    return static_cast<uint32_t>(std::stoul(Digits, nullptr, 16));
  }

  // The reference workloads' times: each a time a measurement can take. A workload this
  // version does not know is left out.
  TReferenceTimes References(const json& Found, const std::string& Where) const {
    if (!Found.is_object()) Missing(Where);
    TReferenceTimes Result;
    Result.FVersion = Int(Found, "version", 1, LargestInt, Where);
    const std::string ListWhere = At(Where, "workloads");
    const json& Workloads = Array(Found, "workloads", Where);
    for (std::size_t I = 0; I < Workloads.size(); ++I) {
      const std::string Entry = Item(ListWhere, I);
      const json& Workload = ObjectItem(Workloads, I, ListWhere);
      const std::string Kind = Text(Workload, "name", Entry);
      std::vector<double> Values = Times(Workload, "seconds", Entry);
      std::vector<double> CpuValues;
      if (Find(Workload, "processor_seconds") != nullptr) CpuValues = Times(Workload, "processor_seconds", Entry);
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
    const auto Found = Document.find("schema_version");
    if (Found == Document.end() || !Found->is_number_integer()) Fail("not a result file (no schema_version)");
    if (*Found < OldestResultSchemaVersion || *Found > ResultSchemaVersion)
      Fail("schema_version " + Found->dump() + " is unknown; this version reads " +
           std::to_string(OldestResultSchemaVersion) +
           (OldestResultSchemaVersion == ResultSchemaVersion ? "" : " to " + std::to_string(ResultSchemaVersion)));
    return Found->get<int>();
  }

  void Processor(const json& Document, TRunRecord& Record) const {
    const json& Processor = Object(Document, "processor", "");
    const std::string Where = "processor";
    Record.FCpuName = Text(Processor, "name", Where);
    TCPUFacts& Facts = Record.FProcessor;
    if (const json* Vendor = Find(Processor, "vendor")) {
      if (!Vendor->is_object()) Missing("processor.vendor");
      Facts.FVendor = static_cast<uint8_t>(Whole(*Vendor, "id", 0, 255, "processor.vendor"));
    }
    Facts.FFamily = static_cast<uint8_t>(WholeOr(Processor, "family", 0, 255, Where, 0));
    Facts.FModel = static_cast<uint8_t>(WholeOr(Processor, "model", 0, 255, Where, 0));
    if (Find(Processor, "signature") != nullptr) Facts.FSignature = Hex(Processor, "signature", Where, "0x");
    if (const json* Caches = Find(Processor, "caches_kb")) {
      if (!Caches->is_object()) Missing("processor.caches_kb");
      const std::pair<const char*, uint16_t*> Sizes[] = {
          {"l1_code", &Facts.FL1CodeKB}, {"l1_data", &Facts.FL1DataKB}, {"l2", &Facts.FL2KB}, {"l3", &Facts.FL3KB}};
      for (const auto& [Key, Size] : Sizes)
        *Size = static_cast<uint16_t>(WholeOr(*Caches, Key, 0, 65535, "processor.caches_kb", 0));
    }
    const auto Join = [](const std::vector<std::string>& Items) {
      std::string List;
      for (const std::string& Text : Items) List += (List.empty() ? "" : ", ") + Text;
      return List;
    };
    Facts.FInfo.ExtensionList = BoundedText(Join(Texts(Processor, "extensions", Where)), LongestText);
    Facts.FInfo.FeatureList = BoundedText(Join(Texts(Processor, "features", Where)), LongestText);
    if (const json* Flags = Find(Processor, "flags")) {
      if (!Flags->is_object()) Missing("processor.flags");
      for (const TProcessorFlag& Flag : ProcessorFlags)
        Facts.FInfo.*Flag.FField = FlagOr(*Flags, Flag.FName, "processor.flags", false);
    }
    if (Find(Processor, "system_caches") != nullptr) {
      const json& Caches = Array(Processor, "system_caches", Where);
      for (std::size_t I = 0; I < Caches.size(); ++I) {
        const std::string Entry = Item("processor.system_caches", I);
        const json& Cache = ObjectItem(Caches, I, "processor.system_caches");
        Facts.FSystemCaches.push_back({Int(Cache, "level", 0, 15, Entry), Text(Cache, "type", Entry),
                                       static_cast<uint32_t>(Whole(Cache, "size_kb", 0, UINT32_MAX, Entry))});
      }
    }
  }

  void Machine(const json& Document, TRunRecord& Record) const {
    if (const json* Tool = Find(Document, "tool")) {
      if (!Tool->is_object()) Missing("tool");
      Record.FMachine.FToolVersion = TextOr(*Tool, "version", "tool");
    }
    if (Find(Document, "allocators") != nullptr) {
      const json& Allocators = Array(Document, "allocators", "");
      for (std::size_t I = 0; I < Allocators.size(); ++I) {
        const std::string Entry = Item("allocators", I);
        const json& Allocator = ObjectItem(Allocators, I, "allocators");
        Record.FMachine.FAllocators.emplace_back(Text(Allocator, "program", Entry), Text(Allocator, "version", Entry));
      }
    }
    const json* Found = Find(Document, "machine");
    if (Found == nullptr) return;
    if (!Found->is_object()) Missing("machine");
    const json& Machine = *Found;
    const std::string Where = "machine";
    Record.FMachine.FKernelRelease = TextOr(Machine, "kernel_release", Where);
    Record.FMachine.FCoreCount = IntOr(Machine, "core_count", 0, LargestCpu, Where, 0);
    Record.FProgramDir = TextOr(Machine, "program_dir", Where);
    Record.FPinnedBusySeconds = TimeOr(Machine, "pinned_busy_seconds", Where, -1.0);
    Record.FLauncherCpuSeconds = TimeOr(Machine, "launcher_cpu_seconds", Where, 0.0);
    Record.FBusySpanSeconds = TimeOr(Machine, "busy_span_seconds", Where, 0.0);
    Record.FLoadAtStart = NumberOr(Machine, "load_average_start", 0.0, LargestLoad, Where, 0.0);
    Record.FLoadAtEnd = NumberOr(Machine, "load_average_end", 0.0, LargestLoad, Where, 0.0);
    Record.FPinnedCpu = IntOr(Machine, "pinned_cpu", 0, LargestCpu, Where, -1);
    if (Find(Machine, "probes") != nullptr) {
      const json& Probes = Array(Machine, "probes", Where);
      for (std::size_t I = 0; I < Probes.size(); ++I) {
        const std::string Entry = Item("machine.probes", I);
        const json& Probe = ObjectItem(Probes, I, "machine.probes");
        Record.FProbes.push_back({Int(Probe, "cpu", 0, LargestCpu, Entry),
                                  Time(Need(Probe, "seconds", Entry), At(Entry, "seconds"), true)});
      }
    }
  }

  // What every start of a cell, of this build or the other, records of its figures and
  // of how it ended. Absent fields keep the defaults of a start that ran.
  void StartFields(const json& Run, const std::string& Where, TStartRecord& Start) const {
    Start.FCommand = CommandFromLine(TextOr(Run, "command", Where));
    Start.FOutput = Texts(Run, "output", Where);
    Start.FErrorOutput = Texts(Run, "error_output", Where);
    Start.FHaveResult = FlagOr(Run, "result", Where, false);
    Start.FSecondsText = TextOr(Run, "seconds_text", Where);
    Start.FBpsText = TextOr(Run, "bps_text", Where);
    Start.FFillrateText = TextOr(Run, "fillrate_text", Where);
    if (const json* Seconds = Find(Run, "seconds")) Start.FSeconds = Time(*Seconds, At(Where, "seconds"), false);
    Start.FSecondsUnreadable = FlagOr(Run, "seconds_unreadable", Where, false);
    if (Find(Run, "samples") != nullptr) Start.FSamples = Times(Run, "samples", Where);
    if (Find(Run, "processor_samples") != nullptr) Start.FCpuSamples = Times(Run, "processor_samples", Where);
    if (Find(Run, "checksum") != nullptr) Start.FChecksum = Hex(Run, "checksum", Where, "");
    TChildOutcome& O = Start.FOutcome;
    O.FStarted = FlagOr(Run, "started", Where, true);
    O.FStartError = TextOr(Run, "start_error", Where);
    O.FExited = Find(Run, "exit_status") != nullptr;
    O.FExitStatus = IntOr(Run, "exit_status", 0, 255, Where, 0);
    O.FSignal = IntOr(Run, "signal", 1, 255, Where, 0);
    O.FTimedOut = FlagOr(Run, "timed_out", Where, false);
    O.FOutputCut = FlagOr(Run, "output_cut", Where, false);
    O.FDescendantsEnded = FlagOr(Run, "descendants_ended", Where, false);
    O.FUserSeconds = TimeOr(Run, "cpu_user_seconds", Where, 0.0);
    O.FSystemSeconds = TimeOr(Run, "cpu_system_seconds", Where, 0.0);
    O.FInvoluntarySwitches =
        static_cast<long>(WholeOr(Run, "involuntary_switches", 0, std::numeric_limits<long>::max(), Where, 0));
    O.FWallSeconds = TimeOr(Run, "wall_seconds", Where, 0.0);
    Start.FProbeSeconds = TimeOr(Run, "probe_seconds", Where, 0.0);
    Start.FErrorLines = Texts(Run, "error_lines", Where);
  }

  // The cells: the plan's tests in order (a test's number is the next one or one seen),
  // each mode with its starts, in the order the run made them.
  void Cells(const json& Document, TRunRecord& Record) const {
    const json& Cells = Array(Document, "cells", "");
    std::vector<std::pair<int64_t, TStartRecord>> Starts;
    for (std::size_t C = 0; C < Cells.size(); ++C) {
      const std::string Where = Item("cells", C);
      const json& Cell = ObjectItem(Cells, C, "cells");
      TRunTest Plan;
      Plan.FCaption = TextOr(Cell, "caption", Where);
      Plan.FAllocator = Text(Cell, "allocator", Where);
      Plan.FProgram = TextOr(Cell, "program", Where);
      Plan.FWidth = Whole(Cell, "width", 1, LargestSide, Where);
      Plan.FHeight = Whole(Cell, "height", 1, LargestSide, Where);
      Plan.FCount = Whole(Cell, "count", 1, LargestCount, Where);
      std::size_t Test = Record.FTests.size();
      if (Find(Cell, "test") != nullptr) {
        Test = static_cast<std::size_t>(
                   Whole(Cell, "test", 1, static_cast<int64_t>(Record.FTests.size()) + 1, Where)) - 1;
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
      if (Test == Record.FTests.size()) Record.FTests.push_back(std::move(Plan));
      const std::string Switch = Text(Cell, "mode", Where);
      const TDrawingMode* Mode = FindModeBySwitch(Switch);
      if (Mode == nullptr) Fail(At(Where, "mode") + " is " + json(Switch).dump() + ", not a drawing mode");
      const int ModeIndex = ::ModeIndex(*Mode);
      std::vector<int>& Modes = Record.FTests[Test].FModes;
      if (std::find(Modes.begin(), Modes.end(), ModeIndex) != Modes.end())
        Fail(At(Where, "mode") + " is " + json(Switch).dump() + ", a second time for test " + std::to_string(Test + 1));
      Modes.push_back(ModeIndex);
      if (Find(Cell, "not_run_needs") != nullptr)
        Record.FUnsupported.push_back({static_cast<int>(Test), ModeIndex, Text(Cell, "not_run_needs", Where)});
      const std::string RunsWhere = At(Where, "runs");
      const json& Runs = Array(Cell, "runs", Where);
      for (std::size_t R = 0; R < Runs.size(); ++R) {
        const std::string RunWhere = Item(RunsWhere, R);
        const json& Run = ObjectItem(Runs, R, RunsWhere);
        // Every start says what it measured, a time or null.
        if (Run.find("seconds") == Run.end()) Missing(At(RunWhere, "seconds"));
        TStartRecord Start;
        Start.FTest = static_cast<int>(Test);
        Start.FMode = ModeIndex;
        Start.FRepetition = IntOr(Run, "repetition", 0, LargestRepeat - 1, RunWhere, static_cast<int>(R));
        StartFields(Run, RunWhere, Start);
        const int64_t Order =
            WholeOr(Run, "order", 0, LargestInt, RunWhere, static_cast<int64_t>(Starts.size()));
        Starts.emplace_back(Order, std::move(Start));
      }
    }
    // The plan's texts that the file does not carry (the window's progress lines).
    const std::vector<TRunTest> Plan = MakeTestPlan(Record.FPlan == "full");
    if (Plan.size() == Record.FTests.size())
      for (std::size_t I = 0; I < Plan.size(); ++I) {
        Record.FTests[I].FMemoLine = Plan[I].FMemoLine;
        Record.FTests[I].FSkipFill = Plan[I].FSkipFill;
      }
    std::stable_sort(Starts.begin(), Starts.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (auto& [Order, Start] : Starts) Record.FStarts.push_back(std::move(Start));
  }

  // The test and mode of a start of the other build: a cell the run has.
  std::pair<int, int> CellOf(const json& Run, const std::string& Where, const TRunRecord& Record) const {
    const int Test = Int(Run, "test", 1, static_cast<int64_t>(Record.FTests.size()), Where) - 1;
    const std::string Switch = Text(Run, "mode", Where);
    const TDrawingMode* Mode = FindModeBySwitch(Switch);
    const std::vector<int>& Modes = Record.FTests[static_cast<std::size_t>(Test)].FModes;
    if (Mode == nullptr || std::find(Modes.begin(), Modes.end(), ::ModeIndex(*Mode)) == Modes.end())
      Fail(At(Where, "mode") + " is " + json(Switch).dump() + ", not a mode of test " + std::to_string(Test + 1));
    return {Test, ::ModeIndex(*Mode)};
  }

  // How a comparison in rounds went: the rounds, why they ended, the time limit, the
  // cell filter and each cell pair's rounds, a pair of the run's plan. A run not in
  // rounds has none of them but perhaps the filter.
  void Rounds(const json& Document, TRunRecord& Record) const {
    if (Find(Document, "filter") != nullptr) {
      const std::string Filter = Text(Document, "filter", "");
      if (Filter.size() > LongestFilter)
        Fail("filter has " + std::to_string(Filter.size()) + " characters; a cell filter has at most " +
             std::to_string(LongestFilter));
      for (std::size_t I = 0; I < Filter.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(Filter[I]);
        // C0, DEL, and the C1 controls as UTF-8 (0xC2 0x80 to 0xC2 0x9F).
        const bool Control = Byte < 0x20 || Byte == 0x7F ||
                             (Byte == 0xC2 && I + 1 < Filter.size() &&
                              static_cast<unsigned char>(Filter[I + 1]) >= 0x80 &&
                              static_cast<unsigned char>(Filter[I + 1]) <= 0x9F);
        if (Control) Fail("filter is " + json(Filter).dump() + ", a pattern with a control character");
      }
      Record.FFilter = Filter;
    }
    Record.FRounds = IntOr(Document, "rounds", 0, LargestRounds, "", 0);
    if (const json* End = Find(Document, "ended_by")) {
      const std::pair<const char*, TRoundsEnd> Names[] = {
          {"settled", TRoundsEnd::Settled}, {"time", TRoundsEnd::TimeUp}, {"bound", TRoundsEnd::Bound}};
      const auto Named = std::find_if(std::begin(Names), std::end(Names),
                                      [&](const auto& Name) { return End->is_string() && *End == Name.first; });
      if (Named == std::end(Names))
        Fail("ended_by is " + End->dump() + ", not one of \"settled\", \"time\" or \"bound\"");
      Record.FEndedBy = Named->second;
    }
    Record.FMaxSeconds = NumberOr(Document, "max_time", 0.0, MostMaxSeconds, "", 0.0);
    // Absent from files of earlier versions: the judge takes today's defaults then.
    Record.FRoundRepetitions = IntOr(Document, "round_pairs", 1, LargestRounds, "", 0);
    Record.FMaxRepetitions = IntOr(Document, "max_pairs", 1, LargestRepeat, "", 0);
    if (Find(Document, "cell_rounds") == nullptr) return;
    const json& Cells = Array(Document, "cell_rounds", "");
    // Each pair by its mode and size, found once: a saved run may hold thousands.
    std::map<std::pair<int, std::string>, TCellPair> Pairs;
    for (const TCellPair& Pair : PairCells(Record))
      Pairs.emplace(std::make_pair(Pair.FMode, TestOf(Record, Pair.AnyTest()).SizeText()), Pair);
    for (std::size_t C = 0; C < Cells.size(); ++C) {
      const std::string Where = Item("cell_rounds", C);
      const json& Cell = ObjectItem(Cells, C, "cell_rounds");
      const std::string Switch = Text(Cell, "mode", Where);
      const TDrawingMode* Mode = FindModeBySwitch(Switch);
      if (Mode == nullptr) Fail(At(Where, "mode") + " is " + json(Switch).dump() + ", not a drawing mode");
      const std::string Size = SizeText(Whole(Cell, "width", 1, LargestSide, Where),
                                        Whole(Cell, "height", 1, LargestSide, Where),
                                        Whole(Cell, "count", 1, LargestCount, Where));
      const auto Pair = Pairs.find({::ModeIndex(*Mode), Size});
      if (Pair == Pairs.end()) Fail(Where + " is " + Switch + " at " + Size + ", no cell of the run");
      for (const TCellRounds& Seen : Record.FCellRounds)
        if (Seen.FCell == Pair->second) Fail(Where + " is " + Switch + " at " + Size + " a second time");
      TCellRounds Rounds;
      Rounds.FCell = Pair->second;
      Rounds.FRounds = Int(Cell, "last_round", 0, Record.FRounds, Where);
      Rounds.FRepetitions = Int(Cell, "repetitions", 0, LargestRepeat, Where);
      Rounds.FSettled = FlagOr(Cell, "settled", Where, false);
      // Pairs are run in rounds: a cell with pairs ran in one, and one settled in one.
      if (Rounds.FRounds == 0 && (Rounds.FRepetitions > 0 || Rounds.FSettled))
        Fail(At(Where, "last_round") + " is 0 beside " +
             (Rounds.FSettled ? std::string("a settled cell") : std::to_string(Rounds.FRepetitions) + " repetitions"));
      Record.FCellRounds.push_back(Rounds);
    }
    // Rounds end settled only once no cell is left undecided.
    if (Record.FEndedBy == TRoundsEnd::Settled)
      for (std::size_t C = 0; C < Record.FCellRounds.size(); ++C)
        if (!Record.FCellRounds[C].FSettled)
          Fail("ended_by is \"settled\", but " + Item("cell_rounds", C) + " is not settled");
  }

  // The other build's directory and starts, when the run compared itself with one.
  void Against(const json& Document, TRunRecord& Record) const {
    const json* Found = Find(Document, "against");
    if (Found == nullptr) return;
    if (!Found->is_object()) Missing("against");
    Record.FAgainstDir = Text(*Found, "programs_dir", "against");
    if (Record.FAgainstDir.empty()) Fail("against.programs_dir is empty");
    // The other build ran each repetition this build did: the repeat, or over rounds
    // as many as a cell pair reached.
    int Repetitions = Record.FRepeat;
    for (const TCellRounds& Rounds : Record.FCellRounds) Repetitions = std::max(Repetitions, Rounds.FRepetitions);
    const json& Runs = Array(*Found, "runs", "against");
    for (std::size_t R = 0; R < Runs.size(); ++R) {
      const std::string Where = Item("against.runs", R);
      const json& Run = ObjectItem(Runs, R, "against.runs");
      TStartRecord Start;
      std::tie(Start.FTest, Start.FMode) = CellOf(Run, Where, Record);
      Start.FRepetition = Int(Run, "repetition", 0, Repetitions - 1, Where);
      StartFields(Run, Where, Start);
      Record.FAgainstStarts.push_back(std::move(Start));
    }
  }

  // The saved run the run was compared with, as the run read it.
  std::optional<TSavedRun> Baseline(const json& Document) const {
    const json* Found = Find(Document, "baseline");
    if (Found == nullptr || !Found->is_object() || Find(*Found, "saved") == nullptr) return std::nullopt;
    const std::string Where = "baseline.saved";
    const json& Block = Object(*Found, "saved", "baseline");
    TSavedRun Saved;
    Saved.FFile = Text(Block, "file", Where);
    Saved.FCpuName = Text(Block, "processor", Where);
    Saved.FPlan = Text(Block, "plan", Where);
    Saved.FRepeat = Int(Block, "repeat", 1, LargestRepeat, Where);
    const std::string CellsWhere = At(Where, "cells");
    const json& Cells = Array(Block, "cells", Where);
    for (std::size_t C = 0; C < Cells.size(); ++C) {
      const std::string Entry = Item(CellsWhere, C);
      const json& Cell = ObjectItem(Cells, C, CellsWhere);
      TSavedCell Saving;
      Saving.FAllocator = Text(Cell, "allocator", Entry);
      Saving.FMode = Text(Cell, "mode", Entry);
      Saving.FWidth = Whole(Cell, "width", 1, LargestSide, Entry);
      Saving.FHeight = Whole(Cell, "height", 1, LargestSide, Entry);
      Saving.FCount = Whole(Cell, "count", 1, LargestCount, Entry);
      Saving.FSeconds = Times(Cell, "seconds", Entry);
      const json& Samples = Array(Cell, "samples", Entry);
      if (Samples.size() != Saving.FSeconds.size())
        Fail(At(Entry, "samples") + " has " + std::to_string(Samples.size()) + " lists for " +
             std::to_string(Saving.FSeconds.size()) + " times");
      for (std::size_t S = 0; S < Samples.size(); ++S) {
        const std::string Field = Item(At(Entry, "samples"), S);
        if (!Samples[S].is_array()) Missing(Field);
        std::vector<double>& Values = Saving.FSamples.emplace_back();
        for (const json& Value : Samples[S]) Values.push_back(Time(Value, Field, false, true));
      }
      // The processor times, saved since version 3: one per run, or none.
      if (Find(Cell, "processor_seconds") != nullptr) {
        Saving.FCpuSeconds = Times(Cell, "processor_seconds", Entry);
        const json& CpuSamples = Array(Cell, "processor_samples", Entry);
        if (Saving.FCpuSeconds.size() != Saving.FSeconds.size() || CpuSamples.size() != Saving.FSeconds.size())
          Fail(At(Entry, "processor_seconds") + " and " + At(Entry, "processor_samples") + " have " +
               std::to_string(Saving.FCpuSeconds.size()) + " and " + std::to_string(CpuSamples.size()) +
               " entries for " + std::to_string(Saving.FSeconds.size()) + " times");
        for (std::size_t S = 0; S < CpuSamples.size(); ++S) {
          const std::string Field = Item(At(Entry, "processor_samples"), S);
          if (!CpuSamples[S].is_array()) Missing(Field);
          std::vector<double>& Values = Saving.FCpuSamples.emplace_back();
          for (const json& Value : CpuSamples[S]) Values.push_back(Time(Value, Field, false, true));
        }
      }
      Saved.FCells.push_back(std::move(Saving));
    }
    if (const json* References = Find(Block, "references"))
      Saved.FReferences = this->References(*References, At(Where, "references"));
    for (const json& Share : Array(Block, "shares", Where))
      Saved.FShares.push_back(Number(Share, 0.0, LargestShare, At(Where, "shares")));
    return Saved;
  }

  TResultFile Read(const json& Document) const {
    Version(Document);
    TResultFile File;
    TRunRecord& Record = File.FRecord;
    Processor(Document, Record);
    Machine(Document, Record);
    Record.FPlan = Text(Document, "plan", "");
    Record.FRepeat = Int(Document, "repeat", 1, LargestRepeat, "");
    Record.FStartTime = TextOr(Document, "time", "");
    Record.FWallSeconds = TimeOr(Document, "wall_seconds", "", 0.0);
    Record.FEndError = TextOr(Document, "end_error", "");
    // A file saved before runs measured the reference workloads holds none.
    Record.FReferences.FVersion = 0;
    if (const json* References = Find(Document, "references"))
      Record.FReferences = this->References(*References, "references");
    Cells(Document, Record);
    Rounds(Document, Record);
    Against(Document, Record);
    File.FBaseline = Baseline(Document);
    if (Find(Document, "min_effect") != nullptr)
      File.FMinEffect = Number(*Find(Document, "min_effect"), LeastMinEffect, MostMinEffect, "min_effect");
    if (const json* Clock = Find(Document, "clock")) {
      if (Clock->is_string()) File.FClock = ClockNamed(Clock->get<std::string>());
      if (!File.FClock) Fail("clock is " + Clock->dump() + ", not \"cpu\" or \"wall\"");
    }
    return File;
  }

private:
  std::string FName;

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

json ParseChecked(const std::string& Text, const std::string& Name) {
  json Document;
  TShapeCheck Shape(Document);
  if (!json::sax_parse(Text, &Shape)) throw TResultFileError(Name + ": " + Shape.FProblem);
  return Document;
}

}  // namespace

TResultFile ReadResultText(const std::string& Text, const std::string& Name) {
  return TFieldReader(Name).Read(ParseChecked(Text, Name));
}

TResultFile ReadResultFile(const std::string& Path, const std::string& Name) {
  // The file's text goes once the document is built, before the record is.
  json Document = ParseChecked(ReadGuarded(Path, Name), Name);
  return TFieldReader(Name).Read(Document);
}

namespace {

std::string BaselineName(const std::string& Path) { return "baseline '" + Path + "'"; }

}  // namespace

TSavedRun ReadBaselineText(const std::string& Text, const std::string& Path) {
  try {
    return SavedRunOf(ReadResultText(Text, BaselineName(Path)).FRecord, Path);
  } catch (const TResultFileError& Error) {
    throw TBaselineError(Error.what());
  }
}

TSavedRun ReadBaseline(const std::string& Path) {
  try {
    return ReadBaselineText(ReadGuarded(Path, BaselineName(Path)), Path);
  } catch (const TBaselineError&) {
    throw;
  } catch (const TResultFileError& Error) {
    throw TBaselineError(Error.what());
  }
}
