// The fate lines of one child start.
#include "child_fate.h"

#include <cstdio>
#include <cstring>

// Puts a child's outcome into lines of text, each opened by the caption made from its command.
// ChildFateLines tells why the child ended and then what it left behind, while OutputCutLine tells
// of output dropped because of the run's bound. Nothing is printed or stored here; the lines go
// back to the caller.
std::string ChildCaption(const TChildCommand& Command) {
  const std::size_t Slash = Command.FProgram.rfind('/');
  std::string Caption = Slash == std::string::npos ? Command.FProgram : Command.FProgram.substr(Slash + 1);
  for (const std::string& Argument : Command.FArguments) {
    Caption += ' ';
    Caption += Argument;
  }
  return Caption;
}

std::string ByteCountText(std::size_t Bytes) {
  constexpr std::size_t KiB = 1024;
  constexpr std::size_t MiB = KiB * KiB;
  // A larger unit is used only for exact multiples, so nothing is rounded: 65536 gives "64 KiB",
  // 1536 stays "1536 bytes". Zero divides evenly too and is kept out, or it would read "0 MiB".
  if (Bytes != 0 && Bytes % MiB == 0) return std::to_string(Bytes / MiB) + " MiB";
  if (Bytes != 0 && Bytes % KiB == 0) return std::to_string(Bytes / KiB) + " KiB";
  return std::to_string(Bytes) + " bytes";
}

std::string SecondsText(double Seconds) {
  char Buffer[32];
  // %g keeps six significant digits, so 1234567 would read "1.23457e+06".
  std::snprintf(Buffer, sizeof Buffer, "%g", Seconds);
  return Buffer;
}

std::vector<std::string> ChildFateLines(const TChildCommand& Command, const TChildOutcome& Outcome,
                                        const TChildLimits& Limits) {
  // A failed start has its reason in FStartError and no fate to tell.
  if (!Outcome.FStarted) return {};
  const std::string Prefix = ChildCaption(Command) + ": ";
  std::vector<std::string> Lines;
  // When the launcher ended the child, the signal or status it ended with is the
  // launcher's doing, not news about the child: the reason alone is told.
  if (Outcome.FTimedOut) {
    Lines.push_back(Prefix + "no end after " + SecondsText(Limits.FTimeoutSeconds) + " s, ended");
  } else if (Outcome.FOutputCut) {
    Lines.push_back(Prefix + "output cut at " + ByteCountText(Limits.FMaxStreamBytes) + ", ended");
  } else {
    if (Outcome.FSignal != 0) {
      const char* Name = ::strsignal(Outcome.FSignal);
      Lines.push_back(Prefix + "ended by signal " + std::to_string(Outcome.FSignal) + " (" +
                      (Name != nullptr ? Name : "unknown") + ")");
    } else if (Outcome.FExited && Outcome.FExitStatus != 0) {
      Lines.push_back(Prefix + "exit status " + std::to_string(Outcome.FExitStatus));
    }
    // This may follow a signal or status line, since it concerns other processes than the child.
    if (Outcome.FDescendantsEnded) Lines.push_back(Prefix + "processes it left held its output open, ended");
  }
  // Outside the chain above, so it is told after a timeout or a cut as well.
  if (Outcome.FLeftRunningEnded > 0)
    Lines.push_back(Prefix + std::to_string(Outcome.FLeftRunningEnded) +
                    (Outcome.FLeftRunningEnded == 1 ? " process" : " processes") + " it left running, ended");
  return Lines;
}

std::string OutputCutLine(const TChildCommand& Command, std::size_t LinesLeftOut, std::size_t RunBytes) {
  std::string Line = ChildCaption(Command) + ": output cut";
  if (LinesLeftOut > 0)
    Line += ", " + std::to_string(LinesLeftOut) + (LinesLeftOut == 1 ? " line" : " lines") + " left out";
  return Line + " (a run keeps at most " + ByteCountText(RunBytes) + " of its children's output)";
}
