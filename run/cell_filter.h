// Cutting a plan down to some of its cells, so that someone working on one kernel
// runs only its cells: "alpha,256x256" runs Draw alpha at 256x256, Default and FastMM.
//
// The pattern: terms separated by commas, spaces around a term ignored. A term is a
// glob matched against a whole name, letters of either case alike, "*" standing for
// any run of characters and "?" for any one. Each term names one kind of name of the
// plan's cells:
//   a mode, by its switch ("alpha") or its row label ("Draw alpha"),
//   a size ("256x256"),
//   an allocator ("Default", "FastMM").
// A cell is selected when, for each kind the pattern has terms of, one of those terms
// matches the cell's name of that kind: terms of one kind widen the selection, terms
// of different kinds narrow it. "alpha*" selects every alpha mode at both sizes and
// for both allocators; "alpha*,800x600" only those at 800x600.
//
// A selection keeps both allocators' tests of a mode and size, so the allocator
// comparison keeps its pairs, unless the pattern names an allocator: then only that
// allocator's tests run, and its cells have no partner to be compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run_record.h"

// The longest pattern taken, in bytes.
inline constexpr std::size_t MaxFilterLength = 200;

struct TCellFilter {
  // The terms, spaces around them removed, in the order given.
  std::vector<std::string> FTerms;
  // Why the pattern cannot be used (one line, without the option's name), or empty.
  std::string FError;
};

// The terms of Pattern, or why it is not one: empty, an empty term, a control
// character, longer than MaxFilterLength.
TCellFilter ParseCellFilter(std::string_view Pattern);

// Whether Glob ("*" any run, "?" any one character) matches the whole of Name, letters
// of either case alike.
bool GlobMatches(std::string_view Glob, std::string_view Name);

// Cuts Plan down to the cells Filter selects: each test keeps the modes selected, in
// their order, and a test with none is left out. Returns why it cannot (Plan then
// unchanged): a term that names no mode, size or allocator of the plan, a term that
// names names of more than one kind, or a selection without a cell.
std::string FilterPlan(const TCellFilter& Filter, std::vector<TRunTest>& Plan);

// A cell by what names it in any run's plan: the allocator, the mode's switch, the
// picture's size and frames.
struct TPlanCell {
  std::string FAllocator;
  std::string FMode;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  int64_t FCount = 0;
  auto operator<=>(const TPlanCell&) const = default;
};

// Cuts Plan down to the cells of Cells (each test keeps those of its modes, in their
// order; a test with none is left out) and returns the cells it left out, in plan
// order; Plan is empty when none of its cells is in Cells.
std::vector<TPlanCell> KeepCells(const std::vector<TPlanCell>& Cells, std::vector<TRunTest>& Plan);

// Why Pattern cannot select cells of the plan (the full one or the fixed one), or
// empty when it can: what a caller checks before any child starts.
std::string CellFilterError(std::string_view Pattern, bool FullPlan);

// Whether the cells Pattern selects from the plan hold tests of both allocators, so
// that the allocator comparison has pairs to judge; false for a pattern in error.
bool KeepsBothAllocators(std::string_view Pattern, bool FullPlan);
