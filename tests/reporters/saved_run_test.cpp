// A run saved as JSON and read back draws every view exactly as the run itself did;
// files that cannot be read back are refused in one line that names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baseline.h"
#include "fixture_dir.h"
#include "golden_record.h"
#include "json_report.h"
#include "reporters.h"
#include "run_summary.h"

namespace {

using nlohmann::json;

std::string Write(const TReporter& Reporter, const TRunRecord& Record) {
  TStringSink Sink;
  Reporter.FWrite(Record, Summarize(Record), Sink);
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

TEST(SavedRun, EveryViewOfTheRunReadBackIsTheRunsOwn) {
  const struct {
    const char* FName;
    TRunRecord FRecord;
  } Cases[] = {{"single", GoldenRecord(1)}, {"repeated", GoldenRecord(3)}, {"awkward", Awkward()}};
  for (const auto& Case : Cases) {
    const json Saved = json::parse(Write(*FindReporter("json"), Case.FRecord));
    const TRunRecord Read = RunFromJson(Saved);
    EXPECT_EQ(Read.FProcessor, Case.FRecord.FProcessor) << Case.FName;
    for (const TReporter& Reporter : Reporters())
      EXPECT_EQ(Write(Reporter, Read), Write(Reporter, Case.FRecord)) << Case.FName << ", " << Reporter.FName;
  }
}

TEST(SavedRun, UnreadableFilesAreRefusedInOneLine) {
  TFixtureDir Dir;
  json Broken = json::parse(Write(*FindReporter("json"), GoldenRecord(1)));
  Broken["cells"][3]["runs"][0].erase("samples");
  json WrongType = Broken;
  WrongType["cells"][0]["width"] = "wide";
  json UnknownMode = json::parse(Write(*FindReporter("json"), GoldenRecord(1)));
  UnknownMode["cells"][0]["mode"] = "warp";
  json NegativeReference = json::parse(Write(*FindReporter("json"), GoldenRecord(1)));
  NegativeReference["references"]["workloads"][1]["seconds"][2] = -0.0001;
  const struct {
    const char* FName;
    std::string FContent;  // empty: no file
    const char* FMessage;
  } Cases[] = {
      {"missing.json", "", "cannot read it: No such file or directory"},
      {"text.json", "a table", "not JSON"},
      {"list.json", "[1]", "not a result file (no schema_version)"},
      {"future.json", "{\"schema_version\": 3}", "schema_version 3 is unknown; this version reads 1 and 2"},
      {"broken.json", Broken.dump(), "broken ("},
      {"wrongtype.json", WrongType.dump(), "broken ("},
      {"mode.json", UnknownMode.dump(), "broken (cells: unknown mode 'warp')"},
      {"reference.json", NegativeReference.dump(), "broken (references: -0.0001 is not a time a run can take)"},
  };
  for (const auto& Case : Cases) {
    const std::string Path = (Dir.Path() / Case.FName).string();
    if (!Case.FContent.empty()) Dir.WriteFile(Case.FName, Case.FContent);
    try {
      ReadRunFile(Path);
      ADD_FAILURE() << Case.FName << " was read";
    } catch (const TRunFileError& Error) {
      const std::string Message = Error.what();
      EXPECT_EQ(Message.rfind("run file '" + Path + "': " + Case.FMessage, 0), 0u) << Message;
      EXPECT_EQ(Message.find('\n'), std::string::npos) << Message;
    }
  }
}

}  // namespace
