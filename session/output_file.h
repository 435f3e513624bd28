// The result files ("--output FILE" and the exports): checked before the first child
// starts, so that a run of minutes is not lost to a wrong path, and written once the
// run is over.
//
// What is at the path decides how it is written:
// - a regular file, or nothing yet: the results go to a new file beside it that has no
//   name until it is complete (an unnamed temporary file where the file system has
//   them, otherwise a hidden one), which then takes the name; a run killed meanwhile
//   leaves the old file as it was and, with an unnamed temporary file, nothing else.
//   An existing file keeps its permission bits, owner and group.
// - a file with more than one name (hard links), or one whose owner or group this
//   program could not give a new file: written in place, so that every name shows the
//   results and the owner stays; the old content is then not kept if the write fails.
// - a symbolic link: followed; the file it names is written as above, the link stays.
// - anything else (a device such as /dev/null or a terminal, a FIFO, standard output
//   named as /dev/stdout or /dev/fd/1): opened and written in place, never replaced.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Names the path and the problem in one line.
class TOutputFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Throws TOutputFileError when the results could not be written to Path as said
// above: no name, a missing directory, a directory, a name too long, no right to
// write the file or to create one in its directory.
void CheckOutputFile(const std::string& Path);

// How a replacement's temporary file is made: unnamed where the file system allows,
// or named (the fallback, which tests choose to exercise it).
enum class TTemporaryFile { Unnamed, Named };

// Writes Content to Path as said above; throws TOutputFileError when it could not.
void WriteOutputFile(const std::string& Path, const std::string& Content,
                     TTemporaryFile Temporary = TTemporaryFile::Unnamed);

// A result file checked before the run and written after it through what was checked:
// the directory the file is in is held open from the check on, and the file is written
// there by name relative to it, never through a link. At the write the name must still
// lead to what was checked (the same file, or still nothing): a name replaced meanwhile,
// by another file or by a link to one, is refused and nothing is written.
class TCheckedOutput {
public:
  // Checks as CheckOutputFile does; throws TOutputFileError.
  explicit TCheckedOutput(const std::string& Path);
  ~TCheckedOutput();
  TCheckedOutput(const TCheckedOutput&) = delete;
  TCheckedOutput& operator=(const TCheckedOutput&) = delete;

  // Writes Content as WriteOutputFile does; throws TOutputFileError.
  void Write(const std::string& Content, TTemporaryFile Temporary = TTemporaryFile::Unnamed) const;

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// A file the run reads, which no result may be written over, and what it is to the
// run ("it is the baseline this run is compared with").
struct TReadFile {
  std::string FPath;
  std::string FWhat;
};

// The file Path leads to, as an absolute path: its directories resolved and its links
// followed one after another, a dangling one to the file it would create; empty when
// the chain is longer than the system would follow.
std::string ResolvedFile(const std::string& Path);

// What stands in the way of writing each of Paths, checked before a run so that an
// hour's figures are not lost at the end: whatever CheckOutputFile refuses, a file the
// run reads (Read), a file of the saved baselines (anything in BaselinesDir, when not
// empty, or linked to it) or a file named twice. Files are compared as what they lead
// to, through links, dangling ones included. One message per problem, naming the
// file; none when all can be written.
std::vector<std::string> OutputTargetProblems(const std::vector<std::string>& Paths, const std::vector<TReadFile>& Read,
                                              const std::string& BaselinesDir);
