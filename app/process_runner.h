// Runs one child program to its end and captures its standard output and standard
// error as line lists. The only place where the system starts another program.
#pragma once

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

// Starts the child with an empty environment, /dev/null as standard input, a session
// of its own and only descriptors 0-2; drains both outputs concurrently; waits for its
// end. When the child started, Output and Errors are replaced by its two outputs;
// when it could not be started, both lists are left exactly as they were.
void RunAndCapture(const TChildCommand& Command, TStringList& Output, TStringList& Errors);
