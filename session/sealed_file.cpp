// Sealed in-memory copies: memfd_create, the copy, the seals that freeze it, and the
// fingerprint taken from the frozen bytes.
#include "sealed_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "process_runner.h"
#include "sha256.h"

namespace {

[[noreturn]] void Fail(const std::string& What, int Error) { throw std::runtime_error(What + ": " + std::strerror(Error)); }

// A memory file that may be sealed and run; a kernel that does not know the flag asking
// for a runnable one makes such files runnable anyway.
int NewMemoryFile(const std::string& Name) {
  unsigned Flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
#ifdef MFD_EXEC
  const int Fd = ::memfd_create(Name.c_str(), Flags | MFD_EXEC);
  if (Fd >= 0 || errno != EINVAL) return Fd;
#endif
  return ::memfd_create(Name.c_str(), Flags);
}

}  // namespace

TSealedFile::TSealedFile(int Source, const std::string& Name, off_t Largest) {
  FFd = NewMemoryFile(Name);
  if (FFd < 0) Fail("cannot hold a copy in memory", errno);
  try {
    char Buffer[64 * 1024];
    off_t Total = 0;
    for (;;) {
      const ssize_t Got = ::read(Source, Buffer, sizeof Buffer);
      if (Got < 0) {
        if (errno == EINTR) continue;
        Fail("cannot read it", errno);
      }
      if (Got == 0) break;
      Total += Got;
      if (Total > Largest) throw std::runtime_error("larger than such a file can be");
      for (ssize_t Done = 0; Done < Got;) {
        const ssize_t Put = ::write(FFd, Buffer + Done, static_cast<std::size_t>(Got - Done));
        if (Put < 0) {
          if (errno == EINTR) continue;
          Fail("cannot copy it", errno);
        }
        Done += Put;
      }
    }
    // No writer is left once sealed: not this program, not another through /proc.
    if (::fcntl(FFd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
      Fail("cannot seal its copy", errno);
    TSha256 Hash;
    ForEachPiece([&](const char* Data, std::size_t Count) { Hash.Update(Data, Count); });
    FSha256 = HexDigest(Hash.Final());
  } catch (...) {
    ::close(FFd);
    throw;
  }
}

TSealedFile::~TSealedFile() {
  if (!FRunAs.empty()) ForgetProgramFile(FRunAs);
  ::close(FFd);
}

template <typename TTake>
void TSealedFile::ForEachPiece(TTake&& Take) const {
  char Buffer[64 * 1024];
  for (off_t Offset = 0;;) {
    const ssize_t Got = ::pread(FFd, Buffer, sizeof Buffer, Offset);
    if (Got < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read its copy", errno);
    }
    if (Got == 0) return;
    Take(Buffer, static_cast<std::size_t>(Got));
    Offset += Got;
  }
}

std::string TSealedFile::Bytes() const {
  std::string Text;
  ForEachPiece([&](const char* Data, std::size_t Count) { Text.append(Data, Count); });
  return Text;
}

void TSealedFile::WriteTo(int Target) const {
  ForEachPiece([&](const char* Data, std::size_t Count) {
    while (Count > 0) {
      const ssize_t Put = ::write(Target, Data, Count);
      if (Put < 0) {
        if (errno == EINTR) continue;
        Fail("cannot copy it", errno);
      }
      Data += Put;
      Count -= static_cast<std::size_t>(Put);
    }
  });
}

void TSealedFile::RunAs(const std::string& Path) {
  if (!FRunAs.empty()) ForgetProgramFile(FRunAs);
  FRunAs = Path;
  RunProgramFrom(Path, FFd);
}
