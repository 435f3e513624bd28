// The run's warnings worded from their kinds and facts.
#include "warning_text.h"

#include <set>

#include "answer_text.h"
#include "bench_protocol.h"
#include "child_fate.h"
#include "fixed_text.h"
#include "report_text.h"

namespace {

// Texts joined by ", ", in first-seen order without repeats.
std::string JoinUnique(const std::vector<std::string>& Names) {
  // The set only answers whether a name was seen before; the order comes from walking the vector,
  // so "b", "a", "b" gives "b, a". An empty list gives an empty text.
  std::string Text;
  std::set<std::string> Seen;
  for (const std::string& Name : Names) {
    if (!Seen.insert(Name).second) continue;
    if (!Text.empty()) Text += ", ";
    Text += Name;
  }
  return Text;
}

// The index is checked: at() throws std::out_of_range past the end, and a negative Start, turned
// into a huge unsigned number by the cast, throws too. The reference points into Record, so it
// must not outlive Record's list of starts.
const TStartRecord& StartAt(const TRunRecord& Record, int Start) {
  return Record.FStarts.at(static_cast<std::size_t>(Start));
}

// Any comparison kind other than Allocators gets the wording for two builds, in the ratio's name
// as well as in the opening words.
std::string SetAsideText(const TRunRecord& Record, const TRunWarning& Warning) {
  const bool Allocators = Warning.FComparison == TComparisonKind::Allocators;
  const std::string Ratio = Allocators ? "FastMM/Default" : "this/other";
  std::vector<std::string> Pairs;
  // Repetitions count from 0 in the record and from 1 in the text, so a stored 2 reads "repetition
  // 3". An empty allocator name is left out together with its space.
  for (const TSetAsidePair& Pair : Warning.FSetAside)
    Pairs.push_back((Pair.FCell.FAllocator.empty() ? "" : Pair.FCell.FAllocator + " ") +
                    CellName(Record, Pair.FCell.FTest, Pair.FCell.FMode) + " repetition " +
                    std::to_string(Pair.FRepetition + 1) + " (" + Ratio + " " + FormatFixed(Pair.FRatio, 2) + ")");
  // JoinUnique compares whole texts, so two pairs merge only when allocator, cell, repetition and
  // printed ratio all agree.
  return (Allocators ? "Pairs set aside as caught by a step in the machine's speed: "
                     : "Pairs of the two builds set aside as caught by a step in the machine's speed: ") +
         JoinUnique(Pairs);
}

}  // namespace

// Every kind returns from inside the switch except PairsSetAside, which breaks out to the last
// return. A new kind without a case of its own would end there too and be worded as set-aside
// pairs.
std::string WarningText(const TRunRecord& Record, const TRunWarning& Warning) {
  switch (Warning.FKind) {
    case TWarningKind::UnlikeProcessors:
      // Processor 0 counts as pinned; only a negative FPinnedCpu selects "not pinned".
      return "The processors differ: processor " + std::to_string(Warning.FCpu) + " took " +
             FormatFixed(Warning.FRatio, 2) + " times as long as processor " + std::to_string(Warning.FOtherCpu) +
             " in the memory probe" +
             (Warning.FPinnedCpu >= 0 ? "; every child ran on processor " + std::to_string(Warning.FPinnedCpu)
                                      : "; the children were not pinned");
    // The braces give Names a scope of its own; without them the later case labels would jump past
    // its initialisation, which C++ rejects.
    case TWarningKind::ProcessorTaken: {
      std::vector<std::string> Names;
      // The allocator is part of the name, so one cell disturbed under two allocators is listed
      // twice.
      for (const TCellRef& Cell : Warning.FCells)
        Names.push_back(CellName(Record, Cell.FTest, Cell.FMode) + " (" + Cell.FAllocator + ")");
      return "Other programs took the processor from: " + JoinUnique(Names) + "; those figures are too slow";
    }
    case TWarningKind::BusyMachine:
      return "The machine was busy: " + BusyText(Warning.FBusy) + " during the run (" +
             FormatFixed(Warning.FBusy.FOtherSeconds, 1) + " s of " + FormatFixed(Warning.FBusy.FSpanSeconds, 1) +
             " s)";
    case TWarningKind::SpeedChanged: {
      std::vector<std::string> Names;
      // No allocator here, so a cell recorded under several allocators collapses to one name in
      // JoinUnique.
      for (const TCellRef& Cell : Warning.FCells) Names.push_back(CellName(Record, Cell.FTest, Cell.FMode));
      // The factor 1e3 turns seconds into the milliseconds named in the text: 0.0125 becomes 12.5.
      return "Processor " + std::to_string(Warning.FCpu) + " changed speed during the run (memory probe " +
             FormatFixed(Warning.FLow * 1e3, 3) + " to " + FormatFixed(Warning.FHigh * 1e3, 3) +
             " ms); affected: " + JoinUnique(Names);
    }
    case TWarningKind::OddSeconds: {
      const TStartRecord& Start = StartAt(Record, Warning.FStart);
      return "The seconds text \"" + Start.FSecondsText + "\" of " + ChildCaption(Start.FCommand) + " was read as " +
             FormatFixed(Warning.FValue, 4) + ": only its digits and its first decimal mark count";
    }
    case TWarningKind::PairsSetAside: break;
  }
  return SetAsideText(Record, Warning);
}

std::vector<std::string> WarningTexts(const TRunRecord& Record, const TRunSummary& Summary) {
  std::vector<std::string> Lines;
  for (const TRunWarning& Warning : Summary.FWarnings) Lines.push_back(WarningText(Record, Warning));
  return Lines;
}

// Groups allocators by the checksum they produced: two sums read "... A from x, y; B from z". The
// prefix is cut from the formatted checksum line by length alone, so FormatChecksumLine must begin
// with ChecksumLinePrefix.
std::string ChecksumMismatchText(const TRunRecord& Record, const TChecksumMismatch& Mismatch) {
  std::string Line = "Checksums differ for " + CellName(Record, Mismatch.FTest, Mismatch.FMode) + ":";
  const char* Separator = " ";
  for (const auto& [Sum, Allocators] : Mismatch.FSums) {
    Line += Separator + FormatChecksumLine(Sum).substr(ChecksumLinePrefix.size()) + " from " + JoinUnique(Allocators);
    Separator = "; ";
  }
  return Line;
}

std::string SilentStartText(const TRunRecord& Record, int Start) {
  return ChildCaption(StartAt(Record, Start).FCommand) + ": printed no result";
}

std::string ChecksumGapText(const TRunRecord& Record, int Start) {
  const TStartRecord& Gap = StartAt(Record, Start);
  return ChildCaption(Gap.FCommand) + ": no checksum line; the pictures of " + CellName(Record, Gap.FTest, Gap.FMode) +
         " were not compared";
}

// Appends to what WarningTexts returns, so the run's own warnings come first, then mismatches,
// silent starts, checksum gaps and failed starts. Nothing is merged across the groups, and a
// summary with none of these gives an empty list.
std::vector<std::string> RunWarningTexts(const TRunRecord& Record, const TRunSummary& Summary) {
  std::vector<std::string> Lines = WarningTexts(Record, Summary);
  for (const TChecksumMismatch& Mismatch : Summary.FChecksumMismatches)
    Lines.push_back(ChecksumMismatchText(Record, Mismatch));
  for (const int Start : Summary.FSilentStarts) Lines.push_back(SilentStartText(Record, Start));
  for (const int Start : Summary.FChecksumGaps) Lines.push_back(ChecksumGapText(Record, Start));
  for (const auto& [Program, Why] : Summary.FStartFailures) Lines.push_back(StartFailureText(Program, Why));
  return Lines;
}

// NotInBaseline breaks out of the switch because its text needs the loop below; the other kinds
// return at once.
std::string BaselineWarningText(const TRunRecord& Record, const TBaselineWarning& Warning) {
  switch (Warning.FKind) {
    case TBaselineWarningKind::OtherProcessor: return "The baseline ran on another processor: " + Warning.FSaved;
    case TBaselineWarningKind::OtherPlan:
      return "The baseline ran the " + Warning.FSaved + " plan, this run the " + Warning.FThis + " plan";
    case TBaselineWarningKind::NotInBaseline: break;
    case TBaselineWarningKind::UnusedSavedCells:
      return std::to_string(Warning.FCount) + " cell(s) of the baseline have no counterpart in this run";
  }
  std::string Line = "Not in the baseline:";
  // The first cell follows the colon after a space, later ones after a comma. Unlike JoinUnique,
  // this loop keeps repeated cells.
  for (std::size_t I = 0; I < Warning.FCells.size(); ++I) {
    const TCellRef& Cell = Warning.FCells[I];
    Line += (I == 0 ? " " : ", ") + Cell.FAllocator + " " + CellName(Record, Cell.FTest, Cell.FMode);
  }
  return Line;
}

// RenderBaselineTable puts "Baseline: " before each of these lines, so the texts carry no such
// prefix themselves.
std::vector<std::string> BaselineWarningTexts(const TRunRecord& Record, const TComparison& Comparison) {
  std::vector<std::string> Lines;
  for (const TBaselineWarning& Warning : Comparison.FWarnings) Lines.push_back(BaselineWarningText(Record, Warning));
  return Lines;
}
