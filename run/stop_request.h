// A stop asked for by a front end (the window's Stop button, its closing), as opposed
// to an interrupt signal: something the child runner can wait on beside the child's
// outputs, so that the child in progress is ended at once, and the run ends keeping
// what it measured.
#pragma once

#include <stdexcept>

// Raised by the child runner, and by the engine between starts, once a stop was asked
// for; the child's session has been ended and reaped by then.
class TStopped : public std::runtime_error {
public:
  TStopped();
};

// One stop for one run: any thread may ask for it, once or many times; it stays asked
// for. Not copyable: the runner polls its descriptor.
class TStopRequest {
public:
  TStopRequest();
  ~TStopRequest();
  TStopRequest(const TStopRequest&) = delete;
  TStopRequest& operator=(const TStopRequest&) = delete;

  // Asks for the stop; safe from any thread and from a signal handler.
  void Request();
  bool Requested() const;
  // Readable once the stop was asked for; -1 when no descriptor could be had (the
  // stop is then seen between starts only).
  int Fd() const { return FFd; }

private:
  int FFd = -1;
  volatile bool FRequested = false;
};

// Whether the descriptor Fd (a TStopRequest's, or -1 for none) says stop.
bool StopRequestedOn(int Fd);
