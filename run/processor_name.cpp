// Reads and tidies the processor's display name.
#include "processor_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Turns a table of keyed lines into one short display name. GetProcessorName drives the rest:
// ReadProcessorName loads the table whole and picks the value, then SqueezeSpaces cleans it in
// place, and the cap comes last so that dropped blanks do not count against it. A missing name
// travels as an empty string and a failed read as an exception; both end as the default.
constexpr std::size_t NameCap = 54;

// Without the cast, bytes from 128 up would be negative where char is signed and count as blanks.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

std::string ReadWholeFile(const std::string& Path, bool& Opened) {
  Opened = false;
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return std::string();
  Opened = true;
  std::string Bytes;
  char Buffer[4096];
  for (;;) {
    const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
    if (Got < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int Saved = errno;
      ::close(Fd);
      throw std::runtime_error("cannot read " + Path + ": " + std::strerror(Saved));
    }
    if (Got == 0) break;
    Bytes.append(Buffer, static_cast<std::size_t>(Got));
  }
  ::close(Fd);
  return Bytes;
}

// Key of a "key : value" line, without the blanks around it.
std::string LineKey(const std::string& Line, std::size_t Colon) {
  std::size_t End = Colon;
  while (End > 0 && (Line[End - 1] == ' ' || Line[End - 1] == '\t')) --End;
  return Line.substr(0, End);
}

}  // namespace

std::string ReadProcessorName(const std::string& TablePath) {
  bool Opened = false;
  const std::string Bytes = ReadWholeFile(TablePath, Opened);
  if (!Opened) return std::string();
  // The first processor's block ends at the first empty line.
  std::size_t Pos = 0;
  while (Pos < Bytes.size()) {
    std::size_t End = Bytes.find('\n', Pos);
    // A last line without a newline ends at the text's end; Pos then passes the size and the loop
    // stops.
    if (End == std::string::npos) End = Bytes.size();
    const std::string Line = Bytes.substr(Pos, End - Pos);
    Pos = End + 1;
    if (Line.empty()) break;
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos || LineKey(Line, Colon) != "model name") continue;
    std::string Value = Line.substr(Colon + 1);
    const std::size_t Zero = Value.find('\0');
    if (Zero != std::string::npos) Value.resize(Zero);
    return Value;
  }
  return std::string();
}

void SqueezeSpaces(std::string& S) {
  std::size_t Last = S.size();
  while (Last > 0 && IsBlank(S[Last - 1])) --Last;
  if (Last == 0) {
    S.clear();
    return;
  }
  std::string Result;
  Result.reserve(Last);
  std::size_t I = 0;
  while (I < Last) {
    while (I < Last && IsBlank(S[I])) ++I;
    while (I < Last && !IsBlank(S[I])) Result += S[I++];
    // The byte at Last - 1 is not blank, so a space is added only when another word follows: "  a
    // b " has Last = 6 and becomes "a b".
    if (I < Last) Result += ' ';
  }
  S = Result;
}

std::string GetProcessorName(const std::string& TablePath) {
  // "unknow" (six letters) is the record's fixed default name, which tables and their
  // readers compare against; it is no typo to correct.
  std::string Result = "unknow";
  try {
    std::string Name = ReadProcessorName(TablePath);
    SqueezeSpaces(Name);
    Result = Name;
    if (Result.empty()) {
      Result = "unknow";
    } else if (Result.size() > NameCap) {
      Result.resize(NameCap);
    }
  } catch (...) {
    Result = "unknow";
  }
  return Result;
}
