// The filter's pattern, its globs and the plan cut down by it.
#include "cell_filter.h"

#include <algorithm>
#include <array>

#include "drawing_modes.h"
#include "run_plan.h"

namespace {

// Turns a comma-separated pattern into globs and cuts a plan down to the modes they select.
// FilterPlan first gathers the names the plan itself holds, uses them to decide which kind each
// term belongs to, and only then tests the cells, so a term can fit one plan and be an error for
// another. Errors travel as text: ParseCellFilter stores one in FError, FilterPlan hands it on,
// and an empty string means success. KeepCells needs no pattern and compares whole cells instead.
char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// The cast matters where char is signed: a UTF-8 byte from 0x80 up would be negative there, and so
// below 0x20 and refused.
bool IsControl(char C) {
  const auto Byte = static_cast<unsigned char>(C);
  return Byte < 0x20 || Byte == 0x7f;
}

// The result is a view into the caller's text, so it must not outlive it.
std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

// The values index KindNames and the arrays CellNames returns, so all three must keep the same
// order, with KindCount last.
enum TNameKind { ModeKind, SizeKind, AllocatorKind, KindCount };

constexpr std::array<const char*, KindCount> KindNames = {"modes", "sizes", "allocators"};

// A cell's names of each kind: a mode has two, its switch and its label.
std::array<std::vector<std::string>, KindCount> CellNames(const TRunTest& Test, int Mode) {
  return {{{ModeAt(Mode).FSwitch, ModeAt(Mode).FLabel}, {Test.Dimensions()}, {Test.FAllocator}}};
}

bool AnyMatches(const std::string& Term, const std::vector<std::string>& Names) {
  return std::any_of(Names.begin(), Names.end(), [&Term](const std::string& Name) { return GlobMatches(Term, Name); });
}

}  // namespace

TCellFilter ParseCellFilter(std::string_view Pattern) {
  TCellFilter Filter;
  if (Pattern.size() > MaxFilterLength) {
    Filter.FError = "the pattern is longer than " + std::to_string(MaxFilterLength) + " characters";
    return Filter;
  }
  // The empty-term message below quotes the pattern; checking length and control characters first
  // keeps that message short and on one line.
  if (std::any_of(Pattern.begin(), Pattern.end(), IsControl)) {
    Filter.FError = "the pattern holds a control character";
    return Filter;
  }
  // Without this check a blank pattern would be reported as having an empty term.
  if (Trimmed(Pattern).empty()) {
    Filter.FError = "the pattern is empty";
    return Filter;
  }
  std::size_t From = 0;
  while (true) {
    const std::size_t Comma = Pattern.find(',', From);
    // After the last comma the count is npos, which takes the rest. For "a," the second round
    // starts at 2, the text's size, which substr still accepts, and gives the empty term refused
    // below.
    const std::string_view Term = Trimmed(Pattern.substr(From, Comma == std::string_view::npos ? Comma : Comma - From));
    if (Term.empty()) {
      Filter.FTerms.clear();
      Filter.FError = "the pattern '" + std::string(Pattern) + "' has an empty term";
      return Filter;
    }
    Filter.FTerms.emplace_back(Term);
    if (Comma == std::string_view::npos) break;
    From = Comma + 1;
  }
  return Filter;
}

bool GlobMatches(std::string_view Glob, std::string_view Name) {
  // The last "*" seen and the name position it stands for so far: on a mismatch the
  // star takes one character more, which needs no deeper backtracking than that.
  std::size_t G = 0;
  std::size_t N = 0;
  std::size_t Star = std::string_view::npos;
  std::size_t StarName = 0;
  while (N < Name.size()) {
    // The star is tested before the literal comparison, so a "*" in the glob is a wildcard even
    // where the name holds a "*" too.
    if (G < Glob.size() && Glob[G] == '*') {
      Star = G++;
      StarName = N;
    } else if (G < Glob.size() && (Glob[G] == '?' || Lower(Glob[G]) == Lower(Name[N]))) {
      ++G;
      ++N;
    } else if (Star != std::string_view::npos) {
      // For "a*c" on "abbc" the star first stands for nothing; "b" fails against "c" twice,
      // StarName goes from 1 to 3, and then "c" matches.
      G = Star + 1;
      N = ++StarName;
    } else {
      return false;
    }
  }
  while (G < Glob.size() && Glob[G] == '*') ++G;
  // Glob characters left over mean the name ended too early: "alpha?" does not match "alpha".
  return G == Glob.size();
}

std::string FilterPlan(const TCellFilter& Filter, std::vector<TRunTest>& Plan) {
  if (!Filter.FError.empty()) return Filter.FError;
  // Every name of each kind the plan has, to learn the kind of each term.
  std::array<std::vector<std::string>, KindCount> PlanNames;
  for (const TRunTest& Test : Plan)
    for (const int Mode : Test.FModes) {
      // Names repeat here for every cell that shares them, which does no harm: they are only asked
      // whether any matches.
      const auto Names = CellNames(Test, Mode);
      for (std::size_t Kind = 0; Kind < KindCount; ++Kind)
        PlanNames[Kind].insert(PlanNames[Kind].end(), Names[Kind].begin(), Names[Kind].end());
    }
  std::array<std::vector<std::string>, KindCount> Terms;
  for (const std::string& Term : Filter.FTerms) {
    std::vector<std::size_t> Kinds;
    for (std::size_t Kind = 0; Kind < KindCount; ++Kind)
      if (AnyMatches(Term, PlanNames[Kind])) Kinds.push_back(Kind);
    if (Kinds.empty()) return "'" + Term + "' names no mode, size or allocator of the plan";
    // A bare "*" ends here, as it matches names of every kind; the message tells the first two.
    if (Kinds.size() > 1)
      return "'" + Term + "' names both " + KindNames[Kinds[0]] + " and " + KindNames[Kinds[1]] +
             "; a term names one kind";
    Terms[Kinds[0]].push_back(Term);
  }
  std::vector<TRunTest> Kept;
  for (const TRunTest& Test : Plan) {
    // The copy carries the test's other fields along; only its modes are chosen anew.
    TRunTest Cut = Test;
    Cut.FModes.clear();
    for (const int Mode : Test.FModes) {
      const auto Names = CellNames(Test, Mode);
      bool Selected = true;
      // A kind without terms rules nothing out, so a filter with no terms at all keeps every mode.
      for (std::size_t Kind = 0; Kind < KindCount; ++Kind)
        if (!Terms[Kind].empty() &&
            std::none_of(Terms[Kind].begin(), Terms[Kind].end(),
                         [&](const std::string& Term) { return AnyMatches(Term, Names[Kind]); }))
          Selected = false;
      if (Selected) Cut.FModes.push_back(Mode);
    }
    if (!Cut.FModes.empty()) Kept.push_back(std::move(Cut));
  }
  // Each term matched some name of the plan, yet no single cell may match all kinds at once, such
  // as a mode and a size that never occur together.
  if (Kept.empty()) {
    std::string Pattern;
    for (const std::string& Term : Filter.FTerms) Pattern += (Pattern.empty() ? "" : ",") + Term;
    return "'" + Pattern + "' selects no cell of the plan";
  }
  Plan = std::move(Kept);
  return {};
}

std::vector<TPlanCell> KeepCells(const std::vector<TPlanCell>& Cells, std::vector<TRunTest>& Plan) {
  std::vector<TPlanCell> LeftOut;
  std::vector<TRunTest> Kept;
  for (const TRunTest& Test : Plan) {
    TRunTest Cut = Test;
    Cut.FModes.clear();
    for (const int Mode : Test.FModes) {
      // All five fields must be equal, so a cell that differs only in its frame count is left out.
      const TPlanCell Cell{Test.FAllocator, ModeAt(Mode).FSwitch, Test.FWidth, Test.FHeight, Test.FCount};
      if (std::find(Cells.begin(), Cells.end(), Cell) != Cells.end()) Cut.FModes.push_back(Mode);
      else LeftOut.push_back(Cell);
    }
    if (!Cut.FModes.empty()) Kept.push_back(std::move(Cut));
  }
  Plan = std::move(Kept);
  return LeftOut;
}

std::string CellFilterError(std::string_view Pattern, bool FullPlan) {
  std::vector<TRunTest> Plan = MakeTestPlan(FullPlan);
  return FilterPlan(ParseCellFilter(Pattern), Plan);
}

// Comparing with the first test's allocator is enough: one that differs proves that both were
// kept.
bool KeepsBothAllocators(std::string_view Pattern, bool FullPlan) {
  std::vector<TRunTest> Plan = MakeTestPlan(FullPlan);
  if (!FilterPlan(ParseCellFilter(Pattern), Plan).empty()) return false;
  // The plan has two allocators: a selection keeps both or one.
  return std::any_of(Plan.begin(), Plan.end(),
                     [&Plan](const TRunTest& Test) { return Test.FAllocator != Plan.front().FAllocator; });
}
