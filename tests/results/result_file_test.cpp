// A run saved as JSON and read back draws every view exactly as the run itself did, its
// comparisons with another build and with a saved run included; files that cannot be
// read back are refused in one line that names them and the field.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baseline.h"
#include "bounded_text.h"
#include "fixture_dir.h"
#include "child_run.h"
#include "comparison_columns.h"
#include "golden_record.h"
#include "golden_rounds.h"
#include "reporters.h"
#include "result_file.h"
#include "run_codec.h"
#include "run_summary.h"
#include "saved_run.h"

namespace {

using nlohmann::json;

std::string Write(const TReporter& Reporter, const TRunRecord& Record, const TRunSummary& Summary) {
  TStringSink Sink;
  Reporter.FWrite(Record, Summary, Sink);
  return Sink.FText;
}

// The golden record with what the plain golden run lacks: a start that could not be
// started, one ended by a signal, one whose seconds ended the run, a cell not run for
// want of an instruction set, and starts out of cell order.
TRunRecord Awkward() {
  TRunRecord Record = GoldenRecord(2);
  Record.FPlan = "fixed";
  Record.FUnsupported.push_back({1, 4, "SSE"});
  TChildOutcome& Missing = Record.FStarts[1].FOutcome;
  Missing = TChildOutcome();
  Missing.FStartError = "not found";
  Record.FStarts[1].FHaveResult = false;
  Record.FStarts[1].FSeconds.reset();
  Record.FStarts[2].FOutcome.FExited = false;
  Record.FStarts[2].FOutcome.FSignal = 11;
  Record.FStarts[2].FOutcome.FDescendantsEnded = true;
  Record.FStarts[2].FErrorLines = {"bench_std.exe /mode=alphammx: ended by signal 11"};
  std::swap(Record.FStarts[5], Record.FStarts[6]);
  TStartRecord& Last = Record.FStarts.back();
  Last.FSeconds.reset();
  Last.FSecondsText = "zz";
  Last.FSecondsUnreadable = true;
  Last.FErrorLines = {"a line that the unreadable start never added"};
  Record.FEndError = "'zz' is not a valid floating point value.";
  return Record;
}

// A repeated run beside another build that is faster in every cell but one (on the
// wall clock; by processor time in the second test only), whose program could not be
// started once. Its children report their kernels' code: the
// first mode's changed, every other mode's is the same in both builds at another place.
TRunRecord AgainstOtherBuild() {
  TRunRecord Record = GoldenRecord(3);
  Record.FAgainstDir = "/opt/other build/";
  for (TStartRecord& Start : Record.FStarts)
    Start.FCode = TKernelCode{"00000000000000a" + std::to_string(Start.FMode), 0x1000u + 0x100u * Start.FMode, 96};
  for (const TStartRecord& Start : Record.FStarts) {
    TStartRecord Other = Start;
    Other.FCode->FStart += 0x40;
    if (Other.FMode == Record.FStarts.front().FMode) Other.FCode->FFingerprint[14] = 'b';
    Other.FCommand.FProgram = Record.FAgainstDir + Start.FCommand.FProgram;
    const double Factor = 0.8 + 0.01 * Other.FRepetition;
    Other.FSeconds = *Start.FSeconds * Factor;
    for (double& Sample : Other.FSamples) Sample *= Factor;
    // The other build spends a little less of its wall time on the processor: its
    // wall clock tells otherwise than its processor time.
    for (double& Sample : Other.FCpuSamples) Sample *= Factor * 0.7;
    Record.FAgainstStarts.push_back(Other);
  }
  TStartRecord& Failed = Record.FAgainstStarts[4];
  Failed.FOutcome = TChildOutcome();
  Failed.FOutcome.FStartError = "Permission denied";
  Failed.FSeconds.reset();
  Failed.FErrorLines = {"cannot start the other build's bench_fmm.exe"};
  return Record;
}

// The golden run's figures, Factor times as long, saved under Name.
TSavedRun SavedGolden(double Factor, const std::string& Name) {
  TRunRecord Record = GoldenRecord(3);
  for (TStartRecord& Start : Record.FStarts) {
    Start.FSeconds = *Start.FSeconds * Factor;
    for (double& Sample : Start.FSamples) Sample *= Factor;
  }
  return SavedRunOf(Record, Name);
}

TEST(ResultFile, EveryViewOfTheRunReadBackIsTheRunsOwn) {
  const struct {
    const char* FName;
    TRunRecord FRecord;
    std::optional<TSavedRun> FBaseline;
    double FMinEffect;
  } Cases[] = {
      {"single", GoldenRecord(1), std::nullopt, DefaultMinEffect},
      {"repeated", GoldenRecord(3), std::nullopt, 0.07},
      {"awkward", Awkward(), std::nullopt, DefaultMinEffect},
      {"against another build", AgainstOtherBuild(), std::nullopt, DefaultMinEffect},
      {"against a saved run", GoldenRecord(3), SavedGolden(0.5, "/saved/nightly.json"), 0.05},
      {"against a saved run, beside its programs", AgainstOtherBuild(), SavedGolden(2.0, "/opt/other build/run.json"),
       DefaultMinEffect},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TRunSummary Summary = Summarize(Case.FRecord, Case.FBaseline ? &*Case.FBaseline : nullptr, Case.FMinEffect);
    const TResultFile Read = ReadResultText(Write(*FindReporter("json"), Case.FRecord, Summary), "run file 'x'");
    EXPECT_EQ(Read.FRecord.FProcessor, Case.FRecord.FProcessor);
    EXPECT_EQ(Read.FBaseline.has_value(), Case.FBaseline.has_value());
    const TRunSummary Again = Summarize(Read.FRecord, Read.FBaseline ? &*Read.FBaseline : nullptr, Read.FMinEffect);
    for (const TReporter& Reporter : Reporters())
      EXPECT_EQ(Write(Reporter, Read.FRecord, Again), Write(Reporter, Case.FRecord, Summary)) << Reporter.FName;
  }
}

// A run in rounds comes back with its rounds, so that its comparisons are judged at the
// same looks: every view of it read back is the run's own.
TEST(ResultFile, ARunInRoundsIsDrawnAgain) {
  TRunRecord Filtered = GoldenRoundsRecord();
  Filtered.FFilter = "alpha";
  Filtered.FEndedBy = TRoundsEnd::Bound;
  Filtered.FMaxSeconds = 0.0;
  // A file of an earlier version keeps no plan of its rounds.
  Filtered.FRoundRepetitions = 0;
  Filtered.FMaxRepetitions = 0;
  TRunRecord Failed = GoldenRoundsRecord();
  Failed.FEndedBy = TRoundsEnd::None;
  Failed.FEndError = "the run was interrupted";
  // ... and is read with the plan those versions ran with.
  TRunRecord FilteredRead = Filtered;
  FilteredRead.FRoundRepetitions = 2;
  FilteredRead.FMaxRepetitions = 1000;
  const struct {
    const char* FName;
    TRunRecord FWritten;
    TRunRecord FRecord;
  } Cases[] = {{"ended by the time", GoldenRoundsRecord(), GoldenRoundsRecord()},
               {"filtered, ended by the bound, of an earlier version", Filtered, FilteredRead},
               {"ended by an error", Failed, Failed}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TRunRecord& Record = Case.FRecord;
    const TRunSummary Summary = GoldenRoundsSummary(Record);
    const TResultFile Read =
        ReadResultText(Write(*FindReporter("json"), Case.FWritten, GoldenRoundsSummary(Case.FWritten)), "run file 'x'");
    EXPECT_EQ(Read.FRecord.FRounds, Record.FRounds);
    EXPECT_EQ(Read.FRecord.FEndedBy, Record.FEndedBy);
    EXPECT_EQ(Read.FRecord.FMaxSeconds, Record.FMaxSeconds);
    EXPECT_EQ(Read.FRecord.FRoundRepetitions, Record.FRoundRepetitions);
    EXPECT_EQ(Read.FRecord.FMaxRepetitions, Record.FMaxRepetitions);
    EXPECT_EQ(Read.FRecord.FFilter, Record.FFilter);
    ASSERT_EQ(Read.FRecord.FCellRounds.size(), Record.FCellRounds.size());
    for (std::size_t I = 0; I < Record.FCellRounds.size(); ++I) {
      const TCellRounds& A = Read.FRecord.FCellRounds[I];
      const TCellRounds& B = Record.FCellRounds[I];
      EXPECT_EQ(A.FCell, B.FCell) << I;
      EXPECT_EQ(A.FRounds, B.FRounds) << I;
      EXPECT_EQ(A.FRepetitions, B.FRepetitions) << I;
      EXPECT_EQ(A.FSettled, B.FSettled) << I;
    }
    EXPECT_EQ(Read.FRecord.FAgainstStarts.size(), Record.FAgainstStarts.size());
    const TRunSummary Again = GoldenRoundsSummary(Read.FRecord);
    for (const TReporter& Reporter : Reporters())
      EXPECT_EQ(Write(Reporter, Read.FRecord, Again), Write(Reporter, Record, Summary)) << Reporter.FName;
  }
}

// A saved run in rounds is valid against the published schema, and the schema knows
// every key it adds.
TEST(ResultFile, ARunInRoundsKeepsToTheSchema) {
  TFixtureDir Dir;
  TRunRecord Record = GoldenRoundsRecord();
  Record.FFilter = "alpha";
  const std::string Path = Dir.WriteFile("rounds.json", Write(*FindReporter("json"), Record, GoldenRoundsSummary(Record)));
  const char* const Validate = R"(
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
validator = jsonschema.Draft202012Validator(schema)
document = json.load(open(sys.argv[2]))
bad = 0
for error in validator.iter_errors(document):
    print(list(error.absolute_path), error.message)
    bad = 1
for key in ("answer", "rounds", "ended_by", "max_time", "round_pairs", "max_pairs", "filter", "cell_rounds"):
    if key not in document: print("no", key); bad = 1
kinds = [c["kind"] for c in document["comparisons"]]
if kinds != ["allocators", "against"]: print("kinds", kinds); bad = 1
if "look" not in document["comparisons"][0]["cells"][0] or "pairs_to_settle" not in document["comparisons"][1]["cells"][0]:
    print("no look"); bad = 1
sys.exit(bad)
)";
  const TChildRun Run = RunChild("/usr/bin/python3", {"-c", Validate, SCHEMA_PATH, Path});
  EXPECT_EQ(Run.FExitCode, 0) << Run.FStdout << Run.FStderr;
}

// The schema defines the comparison cell once, and it is the codec's: every key of the
// column table is in the schema's cell with the type the table's values take, and the
// schema's cell has no other key.
TEST(ResultFile, TheSchemasComparisonCellIsTheColumnTable) {
  // The JSON types each key's values take in the cells of every kind, over rounds too.
  std::map<std::string, std::set<std::string>> Types;
  for (const TCellColumnDef& Column : ComparisonColumns)
    if (Column.FKey != nullptr) Types[Column.FKey];
  const auto Collect = [&](const TRunRecord& Record, const TComparison& Comparison) {
    for (const json& Cell : EncodeComparisonCells(Record, Comparison))
      for (const auto& [Key, Value] : Cell.items()) {
        ASSERT_TRUE(Types.contains(Key)) << Key;
        Types[Key].insert(Value.is_number_integer() ? "integer" : std::string(Value.type_name()));
      }
  };
  const TRunRecord Against = AgainstOtherBuild();
  const TSavedRun Saved = SavedGolden(0.5, "/saved/nightly.json");
  const TRunSummary Summary = Summarize(Against, &Saved);
  Collect(Against, Summary.FAllocators);
  Collect(Against, *Summary.FAgainst);
  Collect(Against, *Summary.FBaseline);
  const TRunRecord Rounds = GoldenRoundsRecord();
  const TRunSummary RoundsSummary = GoldenRoundsSummary(Rounds);
  Collect(Rounds, RoundsSummary.FAllocators);
  Collect(Rounds, *RoundsSummary.FAgainst);
  json Table = json::object();
  for (const auto& [Key, Seen] : Types) Table[Key] = Seen;
  TFixtureDir Dir;
  const std::string Path = Dir.WriteFile("columns.json", Table.dump());
  const char* const Compare = R"(
import json, sys
cell = json.load(open(sys.argv[1]))["$defs"]["comparison_cell"]
table = json.load(open(sys.argv[2]))
bad = 0
for key in sorted(set(cell["properties"]) ^ set(table)):
    print("in", "the schema" if key in cell["properties"] else "the table", "only:", key); bad = 1
for key, seen in table.items():
    if key not in cell["properties"]: continue
    allowed = cell["properties"][key].get("type")
    if allowed is None: allowed = ["string"] if "enum" in cell["properties"][key] else []
    allowed = [allowed] if isinstance(allowed, str) else allowed
    for kind in seen:
        fits = kind in allowed or (kind == "integer" and "number" in allowed) or (kind == "integer" and "integer" in allowed)
        if not seen or not fits: print(key, "takes", kind, "where the schema has", allowed); bad = 1
    if not seen: print(key, "took no value in any cell"); bad = 1
sys.exit(bad)
)";
  const TChildRun Run = RunChild("/usr/bin/python3", {"-c", Compare, SCHEMA_PATH, Path});
  EXPECT_EQ(Run.FExitCode, 0) << Run.FStdout << Run.FStderr;
}

// The document of the golden run, saved.
json GoldenDocument() {
  const TRunRecord Record = AgainstOtherBuild();
  const TSavedRun Saved = SavedGolden(0.5, "/saved/nightly.json");
  return json::parse(Write(*FindReporter("json"), Record, Summarize(Record, &Saved)));
}

// Text of Document with the value at Pointer written as Raw, a number JSON's grammar
// allows but no double holds, say.
std::string WithRaw(json Document, const std::string& Pointer, const std::string& Raw) {
  Document[json::json_pointer(Pointer)] = "@raw@";
  std::string Text = Document.dump();
  Text.replace(Text.find("\"@raw@\""), 7, Raw);
  return Text;
}

// A cell pair's rounds in a result file: Mode at Side x Side and Count, its last round.
json RoundsOf(const char* Mode, int Side, int Count, int LastRound) {
  return {{"mode", Mode},       {"size", "x"},         {"width", Side},    {"height", Side},
          {"count", Count},     {"last_round", LastRound}, {"repetitions", 3}, {"settled", true}};
}

TEST(ResultFile, AFileThatCannotServeIsRefusedInOneLineNamingTheField) {
  const json Golden = GoldenDocument();
  const auto With = [&](const std::string& Pointer, const json& Value) {
    json Document = Golden;
    Document[json::json_pointer(Pointer)] = Value;
    return Document.dump();
  };
  const auto Without = [&](const std::string& Pointer, const std::string& Key) {
    json Document = Golden;
    Document[json::json_pointer(Pointer)].erase(Key);
    return Document.dump();
  };
  // Three rounds that ended as EndedBy, with these cell pairs.
  const auto WithRounds = [&](const char* EndedBy, const json& Cells) {
    json Document = Golden;
    Document["rounds"] = 3;
    Document["ended_by"] = EndedBy;
    Document["cell_rounds"] = Cells;
    return Document.dump();
  };
  const auto Rounds = [](int LastRound, int Repetitions, bool Settled) {
    json Cell = RoundsOf("draw", 256, 2000, LastRound);
    Cell["repetitions"] = Repetitions;
    Cell["settled"] = Settled;
    return Cell;
  };
  const std::string Nested = std::string(100, '[') + std::string(100, ']');
  std::string ManyValues = "[";
  for (std::size_t I = 0; I < MaxResultFileValues; ++I) ManyValues += "0,";
  ManyValues += "0]";
  const std::string Time = ", not a time a run can take";
  const struct {
    const char* FName;
    std::string FText;
    std::string FMessage;
  } Cases[] = {
      {"not JSON", "a table", "not JSON ("},
      {"a list", "[1]", "not a result file (no JSON object)"},
      {"no version", "{\"cells\": []}", "not a result file (no schema_version)"},
      {"version 0", With("/schema_version", 0), "schema_version 0 is unknown; this version reads 1 to 4"},
      {"version 5", With("/schema_version", 5), "schema_version 5 is unknown; this version reads 1 to 4"},
      {"version as text", With("/schema_version", "2"), "schema_version is \"2\", not a whole number"},
      {"too many values", ManyValues, "more than 4000000 values; a result file has fewer"},
      {"nested too deep", Nested,
       "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0] is nested deeper than the 16 levels a result file has"},
      {"a huge number", WithRaw(Golden, "/cells/3/width", "1e999999999"),
       "cells[3].width is 1e999999999, not a number a double can hold"},
      {"a huge negative number", WithRaw(Golden, "/cells/0/runs/1/samples/1", "-1e400"),
       "cells[0].runs[1].samples[1] is -1e400, not a number a double can hold"},
      {"width 1e300", With("/cells/3/width", 1e300), "cells[3].width is 1e+300, not a whole number from 1 to 16384"},
      {"width -1", With("/cells/3/width", -1), "cells[3].width is -1, not a whole number from 1 to 16384"},
      {"height 0", With("/cells/3/height", 0), "cells[3].height is 0, not a whole number from 1 to 16384"},
      {"count -5", With("/cells/2/count", -5), "cells[2].count is -5, not a whole number from 1 to 1000000000"},
      {"count with a fraction", With("/cells/2/count", 2000.5),
       "cells[2].count is 2000.5, not a whole number from 1 to 1000000000"},
      {"repeat 0", With("/repeat", 0), "repeat is 0, not a whole number from 1 to 1000"},
      {"repeat 1001", With("/repeat", 1001), "repeat is 1001, not a whole number from 1 to 1000"},
      {"test -1", With("/cells/0/test", -1), "cells[0].test is -1, not 1, the first cell's test"},
      {"a test out of order", With("/cells/0/test", 3), "cells[0].test is 3, not 1, the first cell's test"},
      {"seconds 5e-324", With("/cells/1/runs/0/seconds", 5e-324), "cells[1].runs[0].seconds is 5e-324" + Time},
      {"seconds negative", With("/cells/1/runs/0/seconds", -0.5), "cells[1].runs[0].seconds is -0.5" + Time},
      {"seconds as text", With("/cells/1/runs/0/seconds", "NaN"),
       "lacks cells[1].runs[0].seconds or it has the wrong type"},
      {"no seconds", Without("/cells/1/runs/0", "seconds"), "lacks cells[1].runs[0].seconds or it has the wrong type"},
      {"a sample of 0", With("/cells/1/runs/0/samples/0", 0), "cells[1].runs[0].samples holds 0" + Time},
      {"a list among the samples", With("/cells/1/runs/0/samples/0", json::array({0.005})),
       "lacks cells[1].runs[0].samples or it has the wrong type"},
      {"a start that is no object", With("/cells/1/runs/0", 5), "lacks cells[1].runs[0] or it has the wrong type"},
      // The file names the cells before the repeat; the repeat is read first all the same.
      {"a fault in a start and one in the repeat",
       [&] {
         json Document = Golden;
         Document["cells"][1]["runs"][0]["samples"][0] = 0;
         Document["repeat"] = 0;
         return Document.dump();
       }(),
       "repeat is 0, not a whole number from 1 to 1000"},
      {"a repetition beyond the repeat", With("/cells/1/runs/0/repetition", 1000),
       "cells[1].runs[0].repetition is 1000, not a whole number from 0 to 999"},
      {"seconds NaN", WithRaw(Golden, "/cells/1/runs/0/seconds", "NaN"), "not JSON ("},
      {"wall seconds 1e300", With("/cells/1/runs/0/wall_seconds", 1e300),
       "cells[1].runs[0].wall_seconds is 1e+300" + Time},
      {"exit status 256", With("/cells/1/runs/0/exit_status", 256),
       "cells[1].runs[0].exit_status is 256, not a whole number from 0 to 255"},
      {"a checksum that is not hexadecimal", With("/cells/1/runs/0/checksum", "0000000g"),
       "cells[1].runs[0].checksum is \"0000000g\", not up to 8 hexadecimal digits"},
      {"an unknown mode", With("/cells/0/mode", "warp"), "cells[0].mode is \"warp\", not a drawing mode"},
      {"a mode twice", With("/cells/1/mode", Golden["cells"][0]["mode"]),
       "cells[1].mode is \"draw\", a second time for test 1"},
      {"a negative load", With("/machine/load_average_end", -1),
       "machine.load_average_end is -1, not a number from 0.0 to 1000000.0"},
      {"a processor family beyond a byte", With("/processor/family", 256),
       "processor.family is 256, not a whole number from 0 to 255"},
      {"a negative reference", With("/references/workloads/1/seconds/2", -0.0001),
       "references.workloads[1].seconds holds -0.0001" + Time},
      {"the other build's start of no cell", With("/comparisons/1/runs/0/test", 9),
       "comparisons[1].runs[0].test is 9, not a whole number from 1 to 4"},
      {"the other build's repetition beyond the run's", With("/comparisons/1/runs/0/repetition", 3),
       "comparisons[1].runs[0].repetition is 3, not a whole number from 0 to 2"},
      {"the other build's seconds of 5e-324", With("/comparisons/1/runs/0/seconds", 5e-324),
       "comparisons[1].runs[0].seconds is 5e-324" + Time},
      {"the other build without its directory", Without("/comparisons/1", "programs_dir"),
       "lacks comparisons[1].programs_dir or it has the wrong type"},
      {"a saved cell's seconds of 0", With("/comparisons/2/saved/cells/0/seconds/0", 0),
       "comparisons[2].saved.cells[0].seconds holds 0" + Time},
      {"a saved cell of width 1e300", With("/comparisons/2/saved/cells/0/width", 1e300),
       "comparisons[2].saved.cells[0].width is 1e+300, not a whole number from 1 to 16384"},
      {"a saved cell with fewer sample lists", With("/comparisons/2/saved/cells/0/samples", json::array()),
       "comparisons[2].saved.cells[0].samples has 0 lists for 3 times"},
      {"a negative share", With("/comparisons/2/saved/shares/0", -1),
       "comparisons[2].saved.shares is -1, not a number from 0.0 to 1000.0"},
      {"a comparison of no kind", With("/comparisons/0/kind", "sideways"),
       "comparisons[0].kind is \"sideways\", not one of \"allocators\", \"against\" or \"baseline\""},
      {"a comparison without its kind", Without("/comparisons/0", "kind"),
       "lacks comparisons[0].kind or it has the wrong type"},
      {"two comparisons of one kind", With("/comparisons/0", Golden["comparisons"][2]),
       "comparisons[2] is a second comparison of kind \"baseline\""},
      {"a min effect of 0", With("/min_effect", 0), "min_effect is 0, not a number from 0.001 to 0.5"},
      {"rounds 1001", With("/rounds", 1001), "rounds is 1001, not a whole number from 0 to 1000"},
      {"a time limit beyond a day", With("/max_time", 86401), "max_time is 86401, not a number from 0.0 to 86400.0"},
      {"an unknown end of the rounds", With("/ended_by", "late"),
       "ended_by is \"late\", not one of \"settled\", \"time\", \"bound\" or \"stopped\""},
      {"a filter of 201 characters", With("/filter", std::string(201, 'a')),
       "filter has 201 characters; a cell filter has at most 200"},
      {"a filter with a control character", With("/filter", "al\x1bpha"),
       "filter is \"al\\u001bpha\", a pattern with a control character"},
      {"a filter with a C1 control", With("/filter", "al\xC2\x9Bpha"),
       "filter is \"al\u009bpha\", a pattern with a control character"},
      {"a cell pair's round beyond the rounds", With("/cell_rounds", json::array({RoundsOf("draw", 256, 2000, 1)})),
       "cell_rounds[0].last_round is 1, not 0"},
      {"a cell pair of no cell", With("/cell_rounds", json::array({RoundsOf("draw", 64, 10, 0)})),
       "cell_rounds[0] is draw at 64x64@10, no cell of the run"},
      {"a cell pair of no mode", With("/cell_rounds", json::array({RoundsOf("warp", 256, 2000, 0)})),
       "cell_rounds[0].mode is \"warp\", not a drawing mode"},
      // Fields that each hold but contradict one another.
      {"rounds settled beside an undecided cell", WithRounds("settled", json::array({Rounds(3, 14, false)})),
       "ended_by is \"settled\", but cell_rounds[0] is not settled"},
      {"a cell's last round 0 beside its pairs", WithRounds("time", json::array({Rounds(0, 44, false)})),
       "cell_rounds[0].last_round is 0 beside 44 repetitions"},
      {"a cell settled in no round", WithRounds("time", json::array({Rounds(0, 0, true)})),
       "cell_rounds[0].last_round is 0 beside a settled cell"},
      {"a cell listed twice", WithRounds("time", json::array({Rounds(2, 10, true), Rounds(3, 12, false)})),
       "cell_rounds[1] is draw at 256x256@2000 a second time"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    try {
      ReadResultText(Case.FText, "run file 'r.json'");
      EXPECT_EQ(Case.FMessage, "") << "read";
    } catch (const TResultFileError& Error) {
      const std::string Message = Error.what();
      // A syntax error's own words come from the JSON parser: only the start is ours.
      if (Case.FMessage.ends_with('('))
        EXPECT_EQ(Message.rfind("run file 'r.json': " + Case.FMessage, 0), 0u) << Message;
      else
        EXPECT_EQ(Message, "run file 'r.json': " + Case.FMessage);
      EXPECT_EQ(Message.find('\n'), std::string::npos) << Message;
    }
  }
}

// A text of megabytes in a file reaches the record cut to its bound, saying so: a name
// or a path to LongestText, a child's line to LongestLine.
TEST(ResultFile, TextsAreCutToTheirBound) {
  const std::string Huge(8 << 20, 'n');
  const std::string Cut = " [cut: " + std::to_string(Huge.size()) + " bytes in all]";
  json Document = GoldenDocument();
  Document["processor"]["name"] = Huge;
  Document["machine"]["program_dir"] = Huge;
  Document["cells"][0]["runs"][0]["error_lines"] = json::array({Huge});
  // The run's error lines are its starts', the first start's first.
  Document["errors"].insert(Document["errors"].begin(), Huge);
  Document["cells"][0]["runs"][0]["output"].push_back(Huge);
  const TRunRecord Record = ReadResultText(Document.dump(), "run file 'r.json'").FRecord;
  const struct {
    const char* FName;
    std::string FRead;
    std::size_t FLongest;
  } Cases[] = {
      {"processor name", Record.FCpuName, LongestText},
      {"program directory", Record.FProgramDir, LongestText},
      {"an error line", Record.FStarts[0].FErrorLines.at(0), LongestLine},
      {"an output line", Record.FStarts[0].FOutput.back(), LongestLine},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(Case.FRead, std::string(Case.FLongest, 'n') + Cut);
  }
}

// Files of every layout version read: the run, what its comparisons were made from as
// far as the version kept it, and the same every view again once written anew; a
// baseline is the same whether read from the file or from the bytes a caller holds.
TEST(ResultFile, VersionsAndBytesInMemory) {
  TFixtureDir Dir;
  const struct {
    int FVersion;
    std::string FText;
    bool FSaved;
    // The clock its comparisons are judged on again: the one saved, or the wall clock
    // of the files before runs chose one.
    TClock FClock;
  } Cases[] = {
      {1, ReadFile(RESULT_FILES "/result_v1.json"), false, TClock::Wall},
      {2, ReadFile(RESULT_FILES "/result_v2.json"), true, TClock::Wall},
      {3, ReadFile(RESULT_FILES "/result_v3.json"), true, TClock::Processor},
      {4, ReadFile(RESULT_FILES "/../../../docs/result-example.json"), true, TClock::Processor},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FVersion);
    ASSERT_EQ(json::parse(Case.FText).at("schema_version"), Case.FVersion);
    const TResultFile Read = ReadResultText(Case.FText, "run file 'v.json'");
    EXPECT_EQ(Read.FRecord.FStarts.size(), 4u);
    EXPECT_EQ(Read.FBaseline.has_value(), Case.FSaved);
    if (Read.FBaseline) {
      EXPECT_EQ(Read.FBaseline->FCells.size(), 2u);
    }
    EXPECT_EQ(Read.FMinEffect, 0.03);
    EXPECT_EQ(Read.FClock, Case.FClock);
    const TRunSummary Summary =
        Summarize(Read.FRecord, Read.FBaseline ? &*Read.FBaseline : nullptr, Read.FMinEffect, Read.FClock);
    const std::string Json = Write(*FindReporter("json"), Read.FRecord, Summary);
    EXPECT_EQ(json::parse(Json).at("schema_version"), 4);
    const TResultFile Again = ReadResultText(Json, "run file 'again.json'");
    const TRunSummary Resummed =
        Summarize(Again.FRecord, Again.FBaseline ? &*Again.FBaseline : nullptr, Again.FMinEffect, Again.FClock);
    for (const TReporter& Reporter : Reporters())
      EXPECT_EQ(Write(Reporter, Again.FRecord, Resummed), Write(Reporter, Read.FRecord, Summary)) << Reporter.FName;

    const std::string Path = Dir.WriteFile("v.json", Case.FText);
    const TSavedRun FromFile = ReadBaseline(Path);
    const TSavedRun FromBytes = ReadBaselineText(Case.FText, Path);
    EXPECT_EQ(FromFile.FFile, Path);
    ASSERT_EQ(FromFile.FCells.size(), FromBytes.FCells.size());
    ASSERT_EQ(FromFile.FCells.size(), 2u);
    for (std::size_t I = 0; I < FromFile.FCells.size(); ++I) {
      EXPECT_EQ(FromFile.FCells[I].FSeconds, FromBytes.FCells[I].FSeconds);
      EXPECT_EQ(FromFile.FCells[I].FSeconds.size(), 2u);
    }
    EXPECT_EQ(FromFile.FShares, FromBytes.FShares);
    EXPECT_TRUE(FromFile.FReferences);
  }
  try {
    ReadBaseline((Dir.Path() / "missing.json").string());
    ADD_FAILURE() << "read";
  } catch (const TBaselineError& Error) {
    EXPECT_EQ(std::string(Error.what()),
              "baseline '" + (Dir.Path() / "missing.json").string() + "': cannot read it: No such file or directory");
  }
}

}  // namespace
