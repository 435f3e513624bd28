// The stop request: an eventfd that becomes readable at the first request and stays so.
#include "stop_request.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

TStopped::TStopped() : std::runtime_error("the run was stopped") {}

TStopRequest::TStopRequest() : FFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // A program started without descriptors 0-2 would get the eventfd there, and what
  // it writes to standard output would go into it.
  if (FFd >= 0 && FFd <= 2) {
    const int Moved = ::fcntl(FFd, F_DUPFD_CLOEXEC, 3);
    ::close(FFd);
    FFd = Moved;
  }
}

TStopRequest::~TStopRequest() {
  if (FFd >= 0) ::close(FFd);
}

void TStopRequest::Request() {
  FRequested = true;
  if (FFd < 0) return;
  const std::uint64_t One = 1;
  // A counter at its limit is no loss: it is readable already.
  [[maybe_unused]] const ssize_t Written = ::write(FFd, &One, sizeof One);
}

bool TStopRequest::Requested() const { return FRequested || StopRequestedOn(FFd); }

bool StopRequestedOn(int Fd) {
  if (Fd < 0) return false;
  pollfd Watch = {Fd, POLLIN, 0};
  int Ready;
  do Ready = ::poll(&Watch, 1, 0);
  while (Ready < 0 && errno == EINTR);
  return Ready > 0 && (Watch.revents & POLLIN) != 0;
}
