// Reading back a result file written by "--format json", the one way every saved run
// comes in (--from, --compare FILE, a saved baseline's run): a regular file of bounded
// size, JSON of bounded depth, a layout version this version reads, and every field
// checked for its type and its range before anything uses it. A file that fails is
// refused in one line that names it and the field.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "baseline.h"
#include "run_record.h"

// A result file that cannot serve: missing, unreadable, no regular file, larger than a
// result file can be, not JSON or nested too deep, of a layout version this version does
// not read, or a field missing, of the wrong type or out of its range. The text is one
// line: the file's name as given, then the problem.
class TResultFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The same, for a file read as the baseline of a comparison.
class TBaselineError : public TResultFileError {
public:
  using TResultFileError::TResultFileError;
};

// A result file is a few hundred kilobytes even for a long repeated run.
inline constexpr long long MaxResultFileBytes = 64LL * 1024 * 1024;
// The deepest nesting of objects and arrays a result file has, with room to spare.
inline constexpr int MaxResultFileDepth = 16;
// The most values (numbers, texts, objects, ...) it has: a full plan repeated 1000 times
// holds about a million.
inline constexpr std::size_t MaxResultFileValues = 4000000;

struct TResultFile {
  TRunRecord FRecord;
  // The saved run this run was compared with, when it was.
  std::optional<TSavedRun> FBaseline;
  // The smallest difference that mattered to the run's verdicts, and the clock its
  // comparisons read; for a file written before runs recorded them, those of then.
  double FMinEffect = DefaultMinEffect;
  TClock FClock = TClock::Wall;
};

// Reads the file at Path; Name is how messages call it ("run file 'r.json'").
// Throws TResultFileError.
TResultFile ReadResultFile(const std::string& Path, const std::string& Name);
// The same, from the file's bytes already read (and, say, fingerprinted).
TResultFile ReadResultText(const std::string& Text, const std::string& Name);

// A result file as the baseline of a comparison; its messages call it "baseline
// 'PATH'". Throws TBaselineError.
TSavedRun ReadBaseline(const std::string& Path);
// A saved run read from a file, by the name the user gave it.
TSavedRun ReadBaselineText(const std::string& Text, const std::string& Path);
