// The Run command and the run state the window owns: the processor name, the result
// table, the error lines and the total, filled from the record of each run. The run
// itself is the run engine's; the memo's text is the plain table's.
#pragma once

#include <memory>
#include <string>

#include "report.h"
#include "run_engine.h"
#include "run_summary.h"
#include "string_list.h"

// The program's own directory, ending in "/". Set once at start-up; a run is handed
// it and never reads this global itself.
extern std::string AppDir;

class TBenchRun : public TRunEngine {
public:
  // Creates the run state: the processor name, an empty report and error list, total 0.
  void CreateRunState(const std::string& CpuName);

  // The Run command: fills Memo with the progress lines, then replaces them with the
  // rendered table, the allocator comparison of repeated runs and the error lines.
  // Raises TConvertError when a seconds text cannot be read: the run then ends at
  // once, Memo keeps its progress lines and the run state shows what was read. Raises
  // TRunError before starting anything (Memo untouched) when there is no program
  // directory.
  void Run(TLineSink& Memo);

  std::unique_ptr<TSReport> FReport;
  std::unique_ptr<TStringList> FErrors;
  double FTotalTime = 0.0;
  // The summary of the last run.
  TRunSummary FSummary;

private:
  void TakeRunState();
};
