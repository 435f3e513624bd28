// Writes a result file whole or not at all.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Puts a result file in place by filling a temporary file and renaming it over the target, so a
// reader finds the old content or the new, not a part. WriteFileAtomically works in the order
// create, permissions, write, sync, close, rename; a failure after creation removes the temporary
// and throws. The temporary lies in the target's own directory because rename cannot cross file
// systems. OutputTargetProblems looks for foreseeable obstacles beforehand and returns them as
// messages instead of throwing; it creates nothing.
void WriteFileAtomically(const std::string& Path, const std::string& Content) {
  const std::size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? "." : Path.substr(0, Slash == 0 ? 1 : Slash);
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  if (Name.empty()) throw std::runtime_error("cannot write '" + Path + "': it names a directory");
  std::string Temporary = Dir + "/." + Name + ".XXXXXX";
  const int Fd = ::mkstemp(Temporary.data());
  if (Fd < 0) throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(errno));
  // Takes the error number by value, before close and unlink can change errno. Only for use while
  // Fd is still open.
  const auto Fail = [&](int Error) {
    ::close(Fd);
    ::unlink(Temporary.c_str());
    throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(Error));
  };
  // mkstemp makes the file private; the result gets the permissions any new file would.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  if (::fchmod(Fd, 0666 & ~Mask) != 0) Fail(errno);
  std::size_t Written = 0;
  while (Written < Content.size()) {
    const ssize_t Count = ::write(Fd, Content.data() + Written, Content.size() - Written);
    if (Count < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    // write may take fewer bytes than offered; the next pass goes on from there.
    Written += static_cast<std::size_t>(Count);
  }
  if (::fsync(Fd) != 0) Fail(errno);
  // Fail would close the descriptor a second time, so from here on the cleanup is written out.
  if (::close(Fd) != 0) {
    const int Error = errno;
    ::unlink(Temporary.c_str());
    throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(Error));
  }
  if (::rename(Temporary.c_str(), Path.c_str()) != 0) {
    const int Error = errno;
    ::unlink(Temporary.c_str());
    throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(Error));
  }
}

namespace {

// The directory a new file at Path would be created in.
std::string DirectoryOf(const std::string& Path) {
  // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? "." : Path.substr(0, Slash == 0 ? 1 : Slash);
}

// Both names lead to one file: the same inode, or, for files not yet made, the same
// path once the directories are resolved.
bool SameFile(const std::string& A, const std::string& B) {
  struct stat First {}, Second {};
  // stat follows symbolic links, so a link and its target count as one file. If either is missing,
  // the resolved paths decide.
  if (::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0)
    return First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
  std::error_code Error;
  const std::filesystem::path CanonicalA = std::filesystem::weakly_canonical(A, Error);
  if (Error) return A == B;
  const std::filesystem::path CanonicalB = std::filesystem::weakly_canonical(B, Error);
  return !Error && CanonicalA == CanonicalB;
}

}  // namespace

std::vector<std::string> OutputTargetProblems(const std::vector<std::string>& Paths, const std::string& Protected) {
  std::vector<std::string> Problems;
  for (std::size_t I = 0; I < Paths.size(); ++I) {
    const std::string& Path = Paths[I];
    const std::string Name = "cannot write '" + Path + "': ";
    struct stat Status {};
    if (Path.empty() || Path.back() == '/' || (::stat(Path.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode))) {
      Problems.push_back(Name + "it names a directory");
      continue;
    }
    const std::string Dir = DirectoryOf(Path);
    if (::stat(Dir.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode)) {
      Problems.push_back(Name + "no directory '" + Dir + "'");
      continue;
    }
    // Creating and renaming need write and search permission on the directory, not on an existing
    // file at Path.
    if (::access(Dir.c_str(), W_OK | X_OK) != 0) {
      Problems.push_back(Name + "directory '" + Dir + "': " + std::strerror(errno));
      continue;
    }
    if (!Protected.empty() && SameFile(Path, Protected)) {
      Problems.push_back(Name + "it is the baseline this run is compared with");
      continue;
    }
    // Looks only at earlier paths, so a pair is reported once, at its later name.
    for (std::size_t J = 0; J < I; ++J)
      if (SameFile(Path, Paths[J])) {
        Problems.push_back(Name + "it is named for two outputs");
        break;
      }
  }
  return Problems;
}
