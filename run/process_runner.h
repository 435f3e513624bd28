// Runs one child program to its end and captures its standard output and standard
// error as line lists. The only place where the system starts another program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "string_list.h"

// A child start: the program path and its arguments, handed to the system as a list
// (no shell ever sees them).
struct TChildCommand {
  std::string FProgram;
  std::vector<std::string> FArguments;

  // The command-line text: the program path in double quotes, then each argument
  // after one space. What a message quotes; never parsed or run by a shell.
  std::string CommandLine() const;
};

// Limits on one child. A child that outlives FTimeoutSeconds, or writes more than
// FMaxStreamBytes to either output, is ended with everything it started: SIGTERM, then
// SIGKILL when FGraceSeconds have passed. Processes it leaves behind holding its
// outputs get FGraceSeconds after its end before they are ended the same way; any
// other process it leaves running is ended (SIGKILL) once the start is over.
// The lines read from each output are kept while they hold at most FMaxListBytes of
// memory, each line counted as TStringList::HeldBytes (a megabyte of line breaks would
// otherwise be a million strings); the lines past it are only counted.
struct TChildLimits {
  double FTimeoutSeconds = 600.0;
  std::size_t FMaxStreamBytes = std::size_t{1} << 20;
  double FGraceSeconds = 0.5;
  std::size_t FMaxListBytes = std::size_t{2} << 20;
  // A stop request's descriptor (stop_request.h), or -1: once it is readable the child
  // is ended as at an interrupt and TStopped is raised.
  int FStopFd = -1;
};

// How one start went.
struct TChildOutcome {
  // False when the program could not be started; FStartError then says why
  // ("not found", "not executable", ...).
  bool FStarted = false;
  std::string FStartError;
  // The child's end, as wait4 told it: an exit status, or the signal that ended it.
  bool FExited = false;
  int FExitStatus = 0;
  int FSignal = 0;
  // The launcher ended it: past its deadline, or past the output bound.
  bool FTimedOut = false;
  bool FOutputCut = false;
  // The child ended, but processes it left kept its outputs open and were ended.
  bool FDescendantsEnded = false;
  // Processes it left running (in its session or not) that were ended once the start
  // was over; those a deadline, the output bound or the grace above ended already
  // are not counted again.
  int FLeftRunningEnded = 0;
  // Lines of each output left out of its list by FMaxListBytes.
  std::size_t FOutputLinesLeftOut = 0;
  std::size_t FErrorLinesLeftOut = 0;
  // The child's own resource use (wait4's rusage) and the wall time from start to end.
  double FUserSeconds = 0.0;
  double FSystemSeconds = 0.0;
  long FInvoluntarySwitches = 0;
  double FWallSeconds = 0.0;
};

// Runs the child as RunAndCapture does and tells how it went. Each output keeps at
// most Limits.FMaxStreamBytes. An interrupt (see interrupt_watch.h) that arrives
// before or during the run ends the child's session, reaps it and raises
// TInterrupted; a stop asked for through Limits.FStopFd does the same and raises
// TStopped.
TChildOutcome RunChild(const TChildCommand& Command, TStringList& Output, TStringList& Errors,
                       const TChildLimits& Limits = TChildLimits());

// Starts the child with an empty environment, /dev/null as standard input, a session
// of its own, only descriptors 0-2 and SIGKILL as its parent-death signal (it ends
// when the launching thread dies, even as a shell script); drains both outputs
// concurrently; waits for its end and ends whatever it left running. The launcher
// becomes the reaper of its descendants for this (PR_SET_CHILD_SUBREAPER): processes
// that were its children before the call are left alone. When the child started,
// Output and Errors are replaced by its two outputs; when it could not be started,
// both lists are left exactly as they were.
void RunAndCapture(const TChildCommand& Command, TStringList& Output, TStringList& Errors);

// From now on every start of the program Path runs the file open as Fd instead (a
// sealed in-memory copy of the bytes that were checked), Path staying what the child
// and every message are told; until ForgetProgramFile(Path). The descriptor must stay
// open meanwhile, and close-on-exec: the child gets it only as its program.
void RunProgramFrom(const std::string& Path, int Fd);
void ForgetProgramFile(const std::string& Path);
