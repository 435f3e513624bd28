// Writes a result file whole or not at all.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void WriteFileAtomically(const std::string& Path, const std::string& Content) {
  const std::size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? "." : Path.substr(0, Slash == 0 ? 1 : Slash);
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  if (Name.empty()) throw std::runtime_error("cannot write '" + Path + "': it names a directory");
  std::string Temporary = Dir + "/." + Name + ".XXXXXX";
  const int Fd = ::mkstemp(Temporary.data());
  if (Fd < 0) throw std::runtime_error("cannot write '" + Path + "': " + std::strerror(errno));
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
    Written += static_cast<std::size_t>(Count);
  }
  if (::fsync(Fd) != 0) Fail(errno);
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
