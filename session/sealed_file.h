// A file's bytes kept in a sealed in-memory file: read once from the disk, after which
// neither this program nor any other can change them. What is fingerprinted from it is
// what runs from it (see RunProgramFrom in process_runner.h) and what is saved from it,
// whatever happens to the file on the disk meanwhile.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

class TSealedFile {
public:
  // Copies the open file Source, at most Largest bytes of it, into a new sealed
  // in-memory file named Name (a name for the system's listings only). Throws
  // std::runtime_error with the reason (a copy over Largest, no memory, a file size
  // limit).
  TSealedFile(int Source, const std::string& Name, off_t Largest);
  ~TSealedFile();
  TSealedFile(const TSealedFile&) = delete;
  TSealedFile& operator=(const TSealedFile&) = delete;

  // The SHA-256 (hex) of the sealed bytes, read back from the sealed file.
  const std::string& Sha256() const { return FSha256; }
  // The sealed bytes.
  std::string Bytes() const;
  // Writes the sealed bytes to the open file Target; throws std::runtime_error with
  // the reason.
  void WriteTo(int Target) const;
  // Every start of the program Path runs these bytes from now on, until this goes.
  void RunAs(const std::string& Path);
  int Fd() const { return FFd; }

private:
  // Hands each piece of the sealed bytes to Take.
  template <typename TTake>
  void ForEachPiece(TTake&& Take) const;

  int FFd = -1;
  std::string FSha256;
  std::string FRunAs;
};
