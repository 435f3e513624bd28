// The run's errors worded from their codes and facts.
#include "run_error_text.h"

#include <cstdio>

namespace {

// A time limit as the user may have given it: "0.1", "300".
std::string FormatLimit(double Seconds) {
  char Text[32];
  // The %g form drops trailing zeros and keeps six significant digits, so 0.1 gives "0.1" and 300
  // gives "300", while 1000000 turns into "1e+06".
  std::snprintf(Text, sizeof Text, "%g", Seconds);
  return Text;
}

}  // namespace

// Every case returns its own text except FirstRoundTooLong, which leaves the switch for the
// sentence built below it. There is no default, so a new code without a case would come out worded
// as a first round that is too long.
std::string RunErrorText(const TRunErrorFacts& Facts, TAudience Audience) {
  const bool Console = Audience == TAudience::ConsoleRunner;
  switch (Facts.FCode) {
    case TRunErrorCode::NoProgramDir: return "The program's own directory is unknown; no benchmark was started";
    case TRunErrorCode::Filter:
      return (Console ? "--filter: " : "The cells chosen cannot be run: ") + Facts.FFilterProblem;
    case TRunErrorCode::ProcessorNotAllowed:
      return "Processor " + std::to_string(Facts.FCpu) + " is not available to this program";
    case TRunErrorCode::ProcessorNotKept: return "Cannot keep this program on processor " + std::to_string(Facts.FCpu);
    case TRunErrorCode::NoSuchTest: return "No test of the plan runs " + Facts.FProgram + " at " + Facts.FSize;
    case TRunErrorCode::NoComparedCell: return "No cell of the plan is among the cells of the saved run compared with";
    case TRunErrorCode::FirstRoundTooLong: break;
  }
  // This part is common to both audiences and stops after "more than ", so each ending below must
  // complete the sentence. One cell reads "of each of 1 cell", two read "of each of 2 cells".
  const std::string Round = "The first round (" + std::to_string(Facts.FPairs) + " pairs of each of " +
                            std::to_string(Facts.FCells) + (Facts.FCells == 1 ? " cell" : " cells") +
                            ") needs about " + std::to_string(Facts.FSecondsNeeded) + " s, more than ";
  if (Console)
    return Round + "--max-time " + FormatLimit(Facts.FLimitSeconds) +
           " gives: allow that much, or fewer cells with --filter";
  return Round + "the time limit of " + FormatLimit(Facts.FLimitSeconds) + " s gives";
}
