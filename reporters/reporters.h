// The registry of output formats: each format's name, its line of help and the
// function that writes a run in it. The console runner's --format takes its accepted
// values, its help and its dispatch from here; a new format is one unit and one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_record.h"
#include "run_summary.h"

// Where a reporter's text goes, piece by piece, so that a long table need not be
// held whole before it is written.
class TTextSink {
public:
  virtual ~TTextSink() = default;
  virtual void Write(std::string_view Text) = 0;
};

// Collects the text.
class TStringSink final : public TTextSink {
public:
  void Write(std::string_view Text) override { FText += Text; }
  std::string FText;
};

struct TReporter {
  const char* FName;
  // What the format is, for --help: "GitHub Markdown".
  const char* FHelp;
  void (*FWrite)(const TRunRecord& Record, const TRunSummary& Summary, TTextSink& Sink);
};

// Every format; the first is the default.
const std::vector<TReporter>& Reporters();
// The format of that name, or null.
const TReporter* FindReporter(std::string_view Name);
// The names, for --help and messages: "table, markdown, csv, json or html".
std::string ReporterNames();
