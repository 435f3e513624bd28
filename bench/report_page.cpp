// report_page: one real run of the plan with the children next to this program,
// written out as the HTML report page. Used to make the README's picture of a report.
//   report_page [REPEAT] > report.html
#include <cstdio>
#include <exception>
#include <string>

#include <sys/utsname.h>
#include <unistd.h>

#include "bench_run.h"
#include "html_report.h"
#include "process_runner.h"
#include "processor_name.h"

namespace {

// The first line a child prints for "--version"; empty when it prints none.
std::string ChildVersion(const std::string& Dir, const std::string& Program) {
  TStringList Output, Errors;
  const TChildOutcome Outcome = RunChild({Dir + Program, {"--version"}}, Output, Errors);
  return Outcome.FStarted && Output.Count() > 0 ? Output.Lines()[0] : std::string();
}

void FillMachineFacts(TRunRecord& Record) {
  Record.FMachine.FToolVersion = QVX_VERSION;
  utsname Name{};
  if (::uname(&Name) == 0) Record.FMachine.FKernelRelease = Name.release;
  Record.FMachine.FCoreCount = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  for (const char* Program : {"bench_std.exe", "bench_fmm.exe"})
    Record.FMachine.FAllocators.emplace_back(Program, ChildVersion(Record.FProgramDir, Program));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TBenchRun Run;
    Run.FProgramDir = ProgramDirectory();
    Run.FOptions.FRepeat = argc > 1 ? std::stoi(argv[1]) : 3;
    Run.CreateRunState(GetProcessorName());
    TStringList Memo;
    Run.Run(Memo);
    FillMachineFacts(Run.FRecord);
    std::string Table;
    for (const std::string& Line : Memo.Lines()) Table += Line + "\n";
    const std::string Page = RenderHtmlReport(Run.FRecord, Table, nullptr);
    std::fwrite(Page.data(), 1, Page.size(), stdout);
    return 0;
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "report_page: %s\n", Error.what());
    return 1;
  }
}
