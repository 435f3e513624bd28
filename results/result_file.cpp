// The guarded reader of result files: the file's kind and size, then its bytes a piece
// at a time to the codec, which checks the JSON's depth and size as it parses and reads
// the layout version and every field by type and range.
#include "result_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_codec.h"
#include "saved_run.h"

namespace {

// A regular file of at most MaxResultFileBytes, open for reading, and its size then.
// A device, a FIFO, a socket or a directory is refused before a byte is read, so that
// /dev/zero cannot grow memory and a FIFO without a writer cannot hang the run.
class TGuardedFile {
public:
  TGuardedFile(const std::string& Path, const std::string& Name) : FName(Name) {
    // Non-blocking, so that opening a FIFO returns at once; the check below refuses it.
    FFd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (FFd < 0) throw TResultFileError(Name + ": cannot read it: " + std::strerror(errno));
    struct stat Info {};
    if (::fstat(FFd, &Info) != 0) Refuse(std::string("cannot read it: ") + std::strerror(errno));
    if (!S_ISREG(Info.st_mode)) {
      const char* Kind = S_ISDIR(Info.st_mode)    ? "a directory"
                         : S_ISFIFO(Info.st_mode) ? "a FIFO"
                         : S_ISCHR(Info.st_mode)  ? "a character device"
                         : S_ISBLK(Info.st_mode)  ? "a block device"
                                                  : "a socket";
      Refuse(std::string(Kind) + ", not a regular file");
    }
    if (Info.st_size > MaxResultFileBytes) Refuse(std::to_string(Info.st_size) + " bytes; " + Limit());
    FSize = static_cast<std::size_t>(Info.st_size);
  }
  ~TGuardedFile() { ::close(FFd); }
  TGuardedFile(const TGuardedFile&) = delete;
  TGuardedFile& operator=(const TGuardedFile&) = delete;

  // The file's bytes a piece at a time, as the codec reads them. The file may grow
  // while it is read: a byte beyond the limit tells.
  TResultBytes Bytes() {
    return {[this](char* Buffer, std::size_t Size) {
              for (;;) {
                const ssize_t Count = ::read(FFd, Buffer, Size);
                if (Count < 0 && errno == EINTR) continue;
                if (Count < 0) throw TResultFileError(FName + ": cannot read it: " + std::strerror(errno));
                FRead += static_cast<std::size_t>(Count);
                if (FRead > static_cast<std::size_t>(MaxResultFileBytes))
                  throw TResultFileError(FName + ": it grew while it was read; " + Limit());
                return static_cast<std::size_t>(Count);
              }
            },
            FSize};
  }

private:
  [[noreturn]] void Refuse(const std::string& Problem) const {
    ::close(FFd);
    throw TResultFileError(FName + ": " + Problem);
  }
  static std::string Limit() {
    return "a result file has at most " + std::to_string(MaxResultFileBytes / (1024 * 1024)) + " MiB";
  }

  std::string FName;
  int FFd = -1;
  std::size_t FSize = 0;
  std::size_t FRead = 0;
};

// A file's bytes already read, handed over as the codec reads a file.
TResultBytes TextBytes(const std::string& Text, std::size_t& At) {
  return {[&Text, &At](char* Buffer, std::size_t Size) {
            const std::size_t Count = std::min(Size, Text.size() - At);
            std::memcpy(Buffer, Text.data() + At, Count);
            At += Count;
            return Count;
          },
          Text.size()};
}

}  // namespace

TResultFile ReadResultText(const std::string& Text, const std::string& Name) {
  std::size_t At = 0;
  return DecodeRun(TextBytes(Text, At), Name);
}

TResultFile ReadResultFile(const std::string& Path, const std::string& Name) {
  // Read as it is parsed: the file's text is never held whole.
  TGuardedFile File(Path, Name);
  return DecodeRun(File.Bytes(), Name);
}

namespace {

std::string BaselineName(const std::string& Path) { return "baseline '" + Path + "'"; }

}  // namespace

TSavedRun ReadBaselineText(const std::string& Text, const std::string& Path) {
  try {
    return SavedRunOf(ReadResultText(Text, BaselineName(Path)).FRecord, Path);
  } catch (const TResultFileError& Error) {
    throw TBaselineError(Error.what());
  }
}

TSavedRun ReadBaseline(const std::string& Path) {
  try {
    return SavedRunOf(ReadResultFile(Path, BaselineName(Path)).FRecord, Path);
  } catch (const TResultFileError& Error) {
    throw TBaselineError(Error.what());
  }
}
